#pragma once
// Text conversions of the viewer: help files and the engine's arguments are ANSI
// (Windows-1252) bytes; the screen wants Unicode.
#include <QString>
#include <string>

#include "platform/text/AnsiQt.h"

namespace relaydesk::viewer {

inline QString FromAnsi(const std::string& bytes) { return text::AnsiToQString(bytes); }
inline std::string ToAnsi(const QString& text) { return text::QStringToAnsi(text); }

// A stored page as text: UTF-8 when the page declares it, else Windows-1252.
QString PageText(const std::string& bytes);

}  // namespace relaydesk::viewer
