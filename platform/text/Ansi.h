#pragma once
// The system's ANSI code page, Windows-1252: one byte a character. Texts stay bytes
// everywhere in the program; these conversions are for the places where a text meets
// Unicode (the screen, the XML parser).
#include <optional>
#include <string>
#include <string_view>

namespace relaydesk::text {

// The character of one byte. The five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become the control characters of the same number, as Windows maps
// them, so that every byte survives the way there and back.
char32_t AnsiToUnicode(unsigned char byte);

// The byte of a character, or nothing when the code page has none for it.
std::optional<unsigned char> UnicodeToAnsi(char32_t character);

// The characters of a UTF-8 text. A byte that does not belong to a well-formed
// sequence becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view utf8);

std::string EncodeUtf8(std::u32string_view characters);

// The ANSI bytes of a UTF-8 text, or nothing when it holds a character that the code
// page has no byte for (or is not well-formed UTF-8).
std::optional<std::string> Utf8ToAnsiExactly(std::string_view utf8);

// A character with no byte in the code page becomes this one.
inline constexpr char kReplacementByte = '?';

}  // namespace relaydesk::text
