#pragma once
// The reason, in plain words, that the download window gives when a download stops
// before the file is whole: "the connection was lost.", "the server answered 404 Not
// Found.", ...
#include <string>

#include "platform/error/RuntimeError.h"

namespace relaydesk::wizard {

// Raised by the download window for a reply whose status is an error (400 and above).
inline constexpr std::int32_t kHttpError = 35757;
// Raised for a "Content-length" that cannot be read as a length.
inline constexpr std::int32_t kTypeMismatch = 13;
inline constexpr std::int32_t kInvalidValue = 380;
// Raised for a body whose digest or signature is not the vendor's.
inline constexpr std::int32_t kNotAsPublished = 35768;

// `status` and `statusText` describe the reply, for kHttpError.
std::string DownloadStopReason(const RuntimeError& failure, int status, const std::string& statusText);

// The whole line the window shows: "The download stopped: REASON Press Cancel."
std::string DownloadStoppedLine(const std::string& reason);

}  // namespace relaydesk::wizard
