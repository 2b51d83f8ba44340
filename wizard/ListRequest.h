#pragma once
// The file-list request of the first windows. When the vendor's keys are known the
// request carries a fresh nonce and the reply must be signed over it by a certified
// reply key; every reply is checked before anything of it is used.
#include <functional>
#include <optional>
#include <string>

#include "platform/transfer/InternetTransfer.h"
#include "startup/Application.h"

namespace relaydesk::wizard {

// Fetches the list at `address` (the page and its query, as composed from the
// settings) and returns the reply when it may be used. Otherwise one box has said what
// went wrong (the vendor key is damaged, the server answered with an HTTP error or not
// with a list, the list could not be verified) and nothing is returned; nothing was
// written. Raises what OpenURL raises when the server cannot be reached. While the
// request waits to try again, `showStatus` is given a line that says so.
std::optional<std::string> FetchList(Application& app, transfer::InternetTransfer& inet, const std::string& address,
                                     const std::function<void(const std::string&)>& showStatus);

}  // namespace relaydesk::wizard
