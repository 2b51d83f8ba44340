#include "platform/text/AnsiQt.h"

#include <QList>

#include "platform/text/Ansi.h"

namespace relaydesk::text {

QString AnsiToQString(std::string_view ansi) {
    QString out;
    out.reserve(static_cast<qsizetype>(ansi.size()));
    for (char byte : ansi) {
        // Every character of the code page lies in the Basic Multilingual Plane.
        out += QChar(static_cast<char16_t>(AnsiToUnicode(static_cast<unsigned char>(byte))));
    }
    return out;
}

std::string QStringToAnsi(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (char32_t c : text.toUcs4()) {
        auto byte = UnicodeToAnsi(c);
        out += byte ? static_cast<char>(*byte) : kReplacementByte;
    }
    return out;
}

}  // namespace relaydesk::text
