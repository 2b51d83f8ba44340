#include "platform/text/Charset.h"

#include <gtest/gtest.h>

namespace relaydesk::text {
namespace {

TEST(Charset, NamedEncodingsReadAsUtf8) {
    struct Case {
        const char* encoding;
        std::string bytes;
        std::optional<std::string> utf8;
    };
    const Case cases[] = {
        {"UTF-8", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"utf8", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},  // a bad byte is U+FFFD
        {"windows-1252", "\x80\xE9\x81", "\xE2\x82\xAC\xC3\xA9\xC2\x81"},
        {"ISO-8859-1", "\x80", "\xE2\x82\xAC"},  // read as Windows-1252, as browsers do
        {"US-ASCII", "\x9F", "\xC5\xB8"},
        {"windows-1251", "\xC8\xEC\xEF\xEE\xF0\xF2", "Импорт"},
        {"CP1251", "\xC8", "И"},
        {"koi8-r", "\xE9", "И"},
        {"Shift_JIS", "\x93\xFA\x96\x7B", "日本"},
        {"ISO-8859-5", "\xB8", "И"},
        {"UTF-16LE", std::string("A\0\x18\x04", 4), "AИ"},
        {"UTF-16BE", std::string("\0A\x04\x18", 4), "AИ"},
        {"UTF-16LE", std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80"},  // a surrogate pair
        {"windows-1251", "", ""},
        // Not text in the encoding.
        {"UTF-16LE", "abc", std::nullopt},
        {"UTF-16LE", std::string("\x3D\xD8" "A\0", 4), std::nullopt},  // a high surrogate alone
        {"Shift_JIS", "\x93", std::nullopt},
        // No such encoding.
        {"no-such-encoding", "abc", std::nullopt},
        {"windows-99999", "abc", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeToUtf8(c.bytes, c.encoding), c.utf8) << c.encoding << " " << c.bytes;
    }
}

TEST(Charset, Utf8IsRecognised) {
    EXPECT_TRUE(IsUtf8("caf\xC3\xA9"));
    EXPECT_TRUE(IsUtf8(""));
    EXPECT_FALSE(IsUtf8("caf\xE9"));
    EXPECT_FALSE(IsUtf8("\xC0\x80"));  // an overlong form
    EXPECT_EQ(AnsiToUtf8("\xE9\x9D"), "\xC3\xA9\xC2\x9D");
}

}  // namespace
}  // namespace relaydesk::text
