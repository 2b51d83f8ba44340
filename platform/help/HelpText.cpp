#include "platform/help/HelpText.h"

#include <QRegularExpression>

namespace relaydesk::helpengine {
namespace {

// Windows-1252 characters 0x80 to 0x9F; 0 where the code page has none.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

QString FromAnsi(const std::string& bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        char16_t mapped = (byte >= 0x80 && byte < 0xA0) ? kHighControls[byte - 0x80] : byte;
        text.append(QChar(mapped != 0 ? mapped : byte));
    }
    return text;
}

std::string ToAnsi(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (QChar ch : text) {
        char16_t code = ch.unicode();
        if (code < 0x80 || (code >= 0xA0 && code < 0x100)) {
            bytes += static_cast<char>(code);
            continue;
        }
        char replacement = '?';
        for (int i = 0; i < 32; ++i) {
            if (kHighControls[i] == code && code != 0) replacement = static_cast<char>(0x80 + i);
        }
        bytes += replacement;
    }
    return bytes;
}

QString PageText(const std::string& bytes) {
    static const QRegularExpression utf8Declared(QStringLiteral("charset\\s*=\\s*[\"']?utf-?8"),
                                                 QRegularExpression::CaseInsensitiveOption);
    QString head = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(std::min<std::size_t>(bytes.size(), 1024)));
    if (utf8Declared.match(head).hasMatch()) {
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return FromAnsi(bytes);
}

}  // namespace relaydesk::helpengine
