#pragma once
// Text conversions of the viewer: help files and the engine's arguments are ANSI
// (Windows-1252) bytes; the screen wants Unicode.
#include <QString>
#include <string>

namespace relaydesk::helpengine {

QString FromAnsi(const std::string& bytes);
// Characters outside Windows-1252 become "?".
std::string ToAnsi(const QString& text);
// A stored page as text: UTF-8 when the page declares it, else Windows-1252.
QString PageText(const std::string& bytes);

}  // namespace relaydesk::helpengine
