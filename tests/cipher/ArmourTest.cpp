// The armoured message: detection, building, opening and the salt.
#include <gtest/gtest.h>

#include <set>

#include "cipher/Armour.h"
#include "cipher/Base64.h"
#include "cipher/Huffman.h"
#include "cipher/ResultCodes.h"
#include "platform/error/RuntimeError.h"
#include "tests/cipher/CipherFixture.h"
#include "tests/cipher/TestData.h"

namespace relaydesk::cipher {
namespace {

const std::string kHeader(kArmourHeader), kVersion(kArmourVersion), kFooter(kArmourFooter);

TEST(Armour, Detection) {
    const struct {
        const char* name;
        std::string text;
        std::int16_t kind;
    } cases[] = {
        {"plain", "hello", kPlainText},
        {"empty", "", kPlainText},
        {"armoured", kHeader + kVersion + "QUJD" + kFooter, kArmoured},
        {"armoured with blanks around", " \r\n\t" + kHeader + kVersion + "QUJD" + kFooter + "\r\n ", kArmoured},
        {"other version line", kHeader + ",\r\n" + "QUJD" + kFooter, kOtherVersion},
        {"header without footer", kHeader + kVersion + "QUJD", kBrokenArmourLines},
        {"footer without header", "QUJD" + kFooter, kBrokenArmourLines},
        {"header and other last line", kHeader + kVersion + "QUJD\r\n--- END ---", kBrokenArmourLines},
        {"header, version and footer sharing a line break (48 characters)", kHeader + kVersion + kFooter.substr(2),
         kPlainText},
        {"header, version and footer (50 characters)", kHeader + kVersion + kFooter, kPlainText},
        {"header, version, footer with one character", kHeader + kVersion + "Q" + kFooter, kArmoured},
        {"header line alone (trimmed: no line break)", kHeader, kPlainText},
        {"header in lower case", "--- begin message ---\r\n.\r\nQUJD" + kFooter, kBrokenArmourLines},
    };
    for (const auto& c : cases) EXPECT_EQ(DetectArmour(c.text), c.kind) << c.name;
}

class ArmourMessages : public ::testing::Test {
protected:
    std::string Decode(const std::string& message, const std::string& key = "Elephant") {
        state.ErrorNumber = 0;
        return DecodeText(state, message, key, "");
    }
    LibraryState state;
};

TEST_F(ArmourMessages, EncodedMessageHasTheLayoutAndDecodes) {
    const std::string text = testdata::EnglishText(2000, 1);
    const std::string message = EncodeText(state, text, "Elephant", "");
    ASSERT_EQ(message.substr(0, 26), kHeader + kVersion);
    ASSERT_EQ(message.substr(message.size() - 24), kFooter);
    const std::string body = message.substr(26, message.size() - 50);
    for (std::size_t from = 0, at; from < body.size(); from = at + 2) {
        at = body.find("\r\n", from);
        if (at == std::string::npos) {
            EXPECT_LE(body.size() - from, 60u);
            break;
        }
        EXPECT_EQ(at - from, 60u);
    }
    EXPECT_EQ(DetectArmour(message), kArmoured);
    EXPECT_EQ(Decode(message), text);
    EXPECT_EQ(state.ErrorNumber, 0);
}

TEST_F(ArmourMessages, SameTextTwiceGivesDifferentMessages) {
    const std::string a = EncodeText(state, "connection string", "Elephant", "");
    const std::string b = EncodeText(state, "connection string", "Elephant", "");
    EXPECT_NE(a, b);
    EXPECT_EQ(Decode(a), "connection string");
    EXPECT_EQ(Decode(b), "connection string");
}

TEST_F(ArmourMessages, RewrappedBodyStillDecodes) {
    const std::string text = testdata::EnglishText(500, 2);
    const std::string message = EncodeText(state, text, "Elephant", "");
    std::string body = message.substr(26, message.size() - 50);
    std::string rewrapped;
    for (char c : body) {
        if (c == '\r' || c == '\n') continue;
        rewrapped += c;
        if (rewrapped.size() % 17 == 0) rewrapped += " \r\n\r\n\t";
    }
    EXPECT_EQ(Decode(kHeader + kVersion + rewrapped + kFooter), text);
    EXPECT_EQ(state.ErrorNumber, 0);
}

TEST_F(ArmourMessages, PayloadOfWholeLinesLeavesAnEmptyLineBeforeTheFooter) {
    const std::string compressed = HuffmanEncode("abc");  // 19 bytes
    const std::string message = testing::ArmourPayload(testing::Payload(69, compressed), "Elephant");  // 90 bytes
    EXPECT_NE(message.find("\r\n\r\n--- END OF MESSAGE ---"), std::string::npos);
    EXPECT_EQ(Decode(message), "abc");
    EXPECT_EQ(state.ErrorNumber, 0);
}

TEST_F(ArmourMessages, DamagedPayloadsFailWithCode33) {
    const std::string compressed = HuffmanEncode("abc");
    std::string wrongCheck = testing::Payload(40, compressed);
    wrongCheck.back() ^= 1;
    std::string wrongSecondCheck = testing::Payload(40, compressed);
    wrongSecondCheck[wrongSecondCheck.size() - 2] ^= 1;
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"salt length 0", testing::ArmourPayload(std::string(1, '\0') + compressed + "xy", "Elephant")},
        {"salt length 1", testing::ArmourPayload("\x01" + compressed + "\x01\x01", "Elephant")},
        {"salt longer than the payload", testing::ArmourPayload(testing::Payload(40, compressed).substr(0, 41), "Elephant")},
        {"wrong last check byte", testing::ArmourPayload(wrongCheck, "Elephant")},
        {"wrong second-to-last check byte", testing::ArmourPayload(wrongSecondCheck, "Elephant")},
        {"wrong key", testing::ArmourPayload(testing::Payload(40, compressed), "Other key")},
        {"empty body", kHeader + kVersion + "!" + kFooter},
        {"body of three characters", kHeader + kVersion + "QUJ" + kFooter},
        {"shorter than the armour", kHeader},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decode(c.message), "") << c.name;
        EXPECT_EQ(state.ErrorNumber, kDecodeFailed) << c.name;
    }
}

TEST_F(ArmourMessages, EveryTruncatedBodyIsRefused) {
    const std::string message = EncodeText(state, testdata::EnglishText(200, 3), "Elephant", "");
    const std::string body = message.substr(26, message.size() - 50);
    // A body whose payload fills its last line ends in a line break; cutting only that
    // break takes no data away, so the cuts stop at the last Base64 character.
    const std::size_t lastCharacter = body.find_last_not_of("\r\n");
    for (std::size_t size = 0; size <= lastCharacter; ++size) {
        const std::string cut = kHeader + kVersion + body.substr(0, size) + kFooter;
        try {
            const std::string decoded = Decode(cut);
            // The two check bytes may match by chance (about one cut in 65536); then the
            // cut compressed bytes fail their checksum instead.
            if (state.ErrorNumber == kChecksumError) continue;
            EXPECT_EQ(decoded, "") << size;
            EXPECT_EQ(state.ErrorNumber, kDecodeFailed) << size;
        } catch (const RuntimeError& e) {
            // The check bytes matched by chance and the identification was cut.
            EXPECT_EQ(e.number(), kIdentificationError);
        }
    }
}

TEST_F(ArmourMessages, EmptyCompressedPartAndBadCompressedData) {
    EXPECT_EQ(Decode(testing::ArmourPayload(testing::Payload(32, HuffmanEncode("")), "Elephant")), "");
    EXPECT_EQ(state.ErrorNumber, 0);
    EXPECT_THROW(Decode(testing::ArmourPayload(testing::Payload(32, "HE9\rxyz"), "Elephant")), RuntimeError);
    EXPECT_THROW(Decode(testing::ArmourPayload(testing::Payload(32, ""), "Elephant")), RuntimeError);
}

TEST_F(ArmourMessages, BusyPointerIsShownWhileEncipheringOrDeciphering) {
    std::vector<bool> pointer;
    state.hooks.showBusyPointer = [&](bool busy) { pointer.push_back(busy); };
    EncodeText(state, "text", "Elephant", "");
    EXPECT_EQ(pointer, (std::vector<bool>{true, false}));
    pointer.clear();
    EXPECT_THROW(Decode(testing::ArmourPayload(testing::Payload(32, "bad!"), "Elephant")), RuntimeError);
    EXPECT_EQ(pointer, (std::vector<bool>{true, false}));
}

TEST(Salt, LengthRangeAndFirstByte) {
    CipherCore core;
    std::set<std::size_t> lengths;
    for (int k = 0; k < 400; ++k) {
        const std::string salt = MakeSalt(core);
        ASSERT_GE(salt.size(), 32u);
        ASSERT_LE(salt.size(), 255u);
        ASSERT_EQ(static_cast<unsigned char>(salt[0]), salt.size());
        lengths.insert(salt.size());
    }
    EXPECT_GT(lengths.size(), 100u);
}

}  // namespace
}  // namespace relaydesk::cipher
