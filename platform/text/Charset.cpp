#include "platform/text/Charset.h"

#include <cerrno>
#include <iconv.h>
#include <initializer_list>

#include "platform/text/Ansi.h"
#include "platform/text/AsciiCase.h"

namespace relaydesk::text {
namespace {

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (std::string_view known : names) {
        if (EqualIgnoringAsciiCase(name, known)) return true;
    }
    return false;
}

// Any other encoding, through the C library's converters.
std::optional<std::string> convertWithIconv(std::string_view bytes, std::string_view encoding) {
    const std::string from(encoding);
    iconv_t converter = ::iconv_open("UTF-8", from.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    std::string input(bytes);
    char* in = input.data();
    size_t inLeft = input.size();
    char buffer[4096];
    bool ok = true;
    while (inLeft > 0) {
        char* next = buffer;
        size_t outLeft = sizeof buffer;
        const size_t done = ::iconv(converter, &in, &inLeft, &next, &outLeft);
        out.append(buffer, static_cast<size_t>(next - buffer));
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    ::iconv_close(converter);
    if (!ok) return std::nullopt;
    return out;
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
    return convertWithIconv(bytes, encoding);
}

}  // namespace relaydesk::text
