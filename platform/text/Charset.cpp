#include "platform/text/Charset.h"

#include <initializer_list>

#include "platform/text/Ansi.h"
#include "platform/text/AsciiCase.h"
#include "platform/text/SystemCharset.h"

namespace relaydesk::text {
namespace {

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (std::string_view known : names) {
        if (EqualIgnoringAsciiCase(name, known)) return true;
    }
    return false;
}

}  // namespace

bool IsUtf8(std::string_view bytes) {
    // A malformed byte decodes to U+FFFD, three bytes long: the way back differs.
    return EncodeUtf8(DecodeUtf8(bytes)) == bytes;
}

std::string AnsiToUtf8(std::string_view ansi) {
    std::u32string characters;
    characters.reserve(ansi.size());
    for (char byte : ansi) characters += AnsiToUnicode(static_cast<unsigned char>(byte));
    return EncodeUtf8(characters);
}

std::optional<std::string> DecodeToUtf8(std::string_view bytes, std::string_view encoding) {
    if (isOneOf(encoding, {"utf-8", "utf8"})) return EncodeUtf8(DecodeUtf8(bytes));
    if (isOneOf(encoding, {"windows-1252", "cp1252", "iso-8859-1", "iso8859-1", "latin1", "l1", "us-ascii",
                           "ascii"})) {
        return AnsiToUtf8(bytes);
    }
    return SystemDecodeToUtf8(bytes, encoding);
}

}  // namespace relaydesk::text
