#pragma once
// The library's numbered result codes. A call that fails this way is not an error:
// the entry point hands back the code's message in place of the result.
#include <cstdint>
#include <optional>
#include <string>

namespace relaydesk::cipher {

inline constexpr std::int16_t kSuccess = 0;
inline constexpr std::int16_t kNoText = 1;
inline constexpr std::int16_t kNoKey = 2;                // kept for its message; never set
inline constexpr std::int16_t kBadKey = 3;
inline constexpr std::int16_t kSourceNotFound = 4;       // kept for its message; never set
inline constexpr std::int16_t kChecksumError = 5;
inline constexpr std::int16_t kEmptyFile = 6;            // kept for its message; never set
inline constexpr std::int16_t kUnknownVersion = 10;
inline constexpr std::int16_t kEncodingAborted = 11;     // kept for its message; never set
inline constexpr std::int16_t kEncodeFileError = 12;     // kept for its message; never set
inline constexpr std::int16_t kUnknownFileVersion = 20;  // kept for its message; never set
inline constexpr std::int16_t kDecodingAborted = 21;     // kept for its message; never set
inline constexpr std::int16_t kDecodeFileError = 22;     // kept for its message; never set
inline constexpr std::int16_t kFileDecodeFailed = 23;    // kept for its message; never set
inline constexpr std::int16_t kBrokenArmour = 30;
inline constexpr std::int16_t kDecodeFailed = 33;

// The fixed message of a result code (codes 12 and 22 carry `fileErrorDetail`), or
// nothing for a code that has none.
std::optional<std::string> MessageForCode(std::int16_t code, const std::string& fileErrorDetail);

}  // namespace relaydesk::cipher
