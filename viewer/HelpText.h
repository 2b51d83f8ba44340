#pragma once
// The viewer's texts are UTF-8 (TextDecoding.h); the screen wants QString.
#include <QString>
#include <string>

namespace relaydesk::viewer {

inline QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }
inline std::string ToUtf8(const QString& text) { return text.toStdString(); }

}  // namespace relaydesk::viewer
