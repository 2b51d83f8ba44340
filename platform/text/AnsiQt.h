#pragma once
// ANSI (Windows-1252) byte strings to and from Qt's Unicode strings, for texts shown
// on screen and read back from controls.
#include <QString>
#include <string>
#include <string_view>

namespace relaydesk::text {

QString AnsiToQString(std::string_view ansi);

// A character the code page has no byte for becomes '?'.
std::string QStringToAnsi(const QString& text);

}  // namespace relaydesk::text
