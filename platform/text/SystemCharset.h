#pragma once
// The system's converters behind DecodeToUtf8 for the encodings it does not read
// itself: iconv on Linux (SystemCharsetIconv.cpp), the code-page calls on Windows
// (SystemCharsetWindows.cpp).
#include <optional>
#include <string>
#include <string_view>

namespace relaydesk::text {

// The bytes, read in the named encoding, as UTF-8; nothing when the name is not an
// encoding the system knows or the bytes are not text in it.
std::optional<std::string> SystemDecodeToUtf8(std::string_view bytes, std::string_view encoding);

}  // namespace relaydesk::text
