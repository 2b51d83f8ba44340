#pragma once
// The texts of a help file as the viewer reads them. A help file is written in the
// code page of its language (the LCID its compiler stored); a page may name a charset
// of its own. Inside the viewer every text is UTF-8; the C library's iconv does the
// conversions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace relaydesk::viewer {

// The Windows code page of a language, as an iconv name ("CP1251" for Russian,
// "CP932" for Japanese); "CP1252" for a language it does not know and for 0.
std::string CodePageOfLanguage(std::uint32_t lcid);

// The bytes in the encoding (an iconv name or a charset name such as "windows-1251"
// or "shift_jis") as UTF-8. A byte sequence that the encoding does not define gives
// U+FFFD; an encoding iconv does not know is read as Windows-1252.
std::string DecodeToUtf8(std::string_view bytes, const std::string& encoding);

// The UTF-8 text in the encoding; nothing when a character has no place in it.
std::optional<std::string> EncodeFromUtf8(std::string_view utf8, const std::string& encoding);

bool IsUtf8(std::string_view bytes);

// The charset a page declares in its <meta> (or XML) head; empty when none.
std::string DeclaredCharset(std::string_view html);

// A page or site map as UTF-8: in the charset it declares, else in the help file's.
std::string PageToUtf8(std::string_view html, const std::string& fileEncoding);

// A text that came in as ANSI (Windows-1252) from a caller, as UTF-8. A text that is
// already well-formed UTF-8 with characters beyond ASCII (a command line, a path on
// this system) is kept as it is.
std::string ArgumentToUtf8(std::string_view text);

// The code point as UTF-8; a code point that is not a character gives U+FFFD.
std::string Utf8Of(char32_t codePoint);

}  // namespace relaydesk::viewer
