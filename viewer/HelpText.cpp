/*
 * Turns a help page's raw bytes into a QString, decoding them as UTF-8 when the page declares that
 * charset and through FromAnsi otherwise.
 */
#include "viewer/HelpText.h"

#include <QRegularExpression>
#include <algorithm>

namespace relaydesk::viewer {

QString PageText(const std::string& bytes) {
    static const QRegularExpression utf8Declared(QStringLiteral("charset\\s*=\\s*[\"']?utf-?8"),
                                                 QRegularExpression::CaseInsensitiveOption);
    // Only the first 1024 bytes are scanned for the declaration, read as Latin-1 so that every
    // byte maps to exactly one character.
    QString head = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(std::min<std::size_t>(bytes.size(), 1024)));
    if (utf8Declared.match(head).hasMatch()) {
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return FromAnsi(bytes);
}

}  // namespace relaydesk::viewer
