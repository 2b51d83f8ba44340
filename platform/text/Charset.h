#pragma once
// Texts that arrive in an encoding of their own (a server's reply), turned into UTF-8
// for the XML parser and the screen.
#include <optional>
#include <string>
#include <string_view>

namespace relaydesk::text {

// True when the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view bytes);

// Windows-1252 bytes as UTF-8; every byte has a character.
std::string AnsiToUtf8(std::string_view ansi);

// The bytes, read in the encoding named as an XML declaration or a charset names it
// (any case: "UTF-8", "windows-1251", "ISO-8859-1", "UTF-16LE", ...), as UTF-8.
// "ISO-8859-1" and "US-ASCII" are read as Windows-1252, as browsers do; malformed
// UTF-8 gives U+FFFD for each bad byte. Nothing when the name is not an encoding known
// here or the bytes are not text in it.
std::optional<std::string> DecodeToUtf8(std::string_view bytes, std::string_view encoding);

}  // namespace relaydesk::text
