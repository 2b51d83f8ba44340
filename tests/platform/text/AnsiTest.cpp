#include "platform/text/Ansi.h"

#include <gtest/gtest.h>

#include "platform/text/AnsiQt.h"

namespace relaydesk::text {
namespace {

TEST(Ansi, CodePageTable) {
    struct Case {
        unsigned char byte;
        char32_t character;
    };
    const Case cases[] = {
        {0x41, U'A'},     {0x00, 0x0000},   {0x7F, 0x007F},   {0x80, 0x20AC}, {0x8A, 0x0160},
        {0x99, 0x2122},   {0x9F, 0x0178},   {0xA0, 0x00A0},   {0xE9, 0x00E9}, {0xFF, 0x00FF},
        // Undefined in the code page: the control character of the same number.
        {0x81, 0x0081},   {0x8D, 0x008D},   {0x8F, 0x008F},   {0x90, 0x0090}, {0x9D, 0x009D},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiToUnicode(c.byte), c.character) << std::hex << int(c.byte);
        EXPECT_EQ(UnicodeToAnsi(c.character), c.byte) << std::hex << int(c.byte);
    }
}

TEST(Ansi, EveryByteSurvivesTheWayThereAndBack) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(QStringToAnsi(AnsiToQString(all)), all);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(UnicodeToAnsi(AnsiToUnicode(static_cast<unsigned char>(b))), b);
    }
}

TEST(Ansi, CharactersWithoutAByteBecomeQuestionMarks) {
    // U+0080 is not in the code page (its byte 0x80 is the euro sign).
    EXPECT_EQ(UnicodeToAnsi(0x0080), std::nullopt);
    EXPECT_EQ(UnicodeToAnsi(0x4E2D), std::nullopt);
    EXPECT_EQ(QStringToAnsi(QString::fromUtf8("a\u20ACb\u4E2Dc\U0001F600d")), "a\x80" "b?c?d");
    EXPECT_EQ(AnsiToQString("\x80\x9F\xE9"), QString::fromUtf8("\u20AC\u0178\u00E9"));
}

TEST(Ansi, Utf8DecodingRefusesMalformedSequences) {
    EXPECT_EQ(DecodeUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), (std::u32string{U'a', 0xE9, 0x20AC, 0x1F600}));
    EXPECT_EQ(DecodeUtf8("\xC0\xAF"), (std::u32string{0xFFFD, 0xFFFD})) << "overlong";
    EXPECT_EQ(DecodeUtf8("\xED\xA0\x80"), (std::u32string{0xFFFD, 0xFFFD, 0xFFFD})) << "surrogate";
    EXPECT_EQ(DecodeUtf8("x\xE2\x82"), (std::u32string{U'x', 0xFFFD, 0xFFFD})) << "cut short";
    std::u32string round = {U'a', 0xE9, 0x20AC, 0x1F600};
    EXPECT_EQ(DecodeUtf8(EncodeUtf8(round)), round);
}

}  // namespace
}  // namespace relaydesk::text
