#pragma once
// Failure numbers that start-up raises itself. File failures keep the numbers of the
// file layer (53, 61, 75, 76); the cipher library's failures keep theirs.
#include <cstdint>

namespace relaydesk {

// A configuration or reply element, or a child of a FILE element, that is not there.
inline constexpr std::int32_t kObjectNotSet = 91;
// A PORT text that does not read as a number.
inline constexpr std::int32_t kTypeMismatch = 13;
// A PORT number outside -32768 to 32767.
inline constexpr std::int32_t kOverflow = 6;
// A file name that would leave the program's directory.
inline constexpr std::int32_t kBadFileName = 52;
// Any other failure that is not one of the system's own (out of memory, for example).
inline constexpr std::int32_t kInternalError = 51;

}  // namespace relaydesk
