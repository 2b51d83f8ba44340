#pragma once
// The failures the transfer control raises, in its own words.
#include <cstdint>
#include <string>

#include "platform/error/RuntimeError.h"
#include "platform/transfer/HttpSession.h"

namespace relaydesk::transfer {

inline constexpr const char* kTransferSource = "InternetTransfer";

// The failure `number` (InternetTransfer.h) with its description around `why`.
RuntimeError TransferFailure(std::int32_t number, const std::string& why);

inline RuntimeError TransferFailure(const HttpFailure& failure) {
    return TransferFailure(failure.number, failure.detail);
}

}  // namespace relaydesk::transfer
