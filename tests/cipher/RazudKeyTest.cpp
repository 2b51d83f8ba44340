// The entry points: key and trimming rules, result codes, EncDec and the file calls.
#include <gtest/gtest.h>

#include "cipher/Armour.h"
#include "cipher/Huffman.h"
#include "cipher/RazudKey.h"
#include "cipher/ResultCodes.h"
#include "cipher/TextRules.h"
#include "platform/error/RuntimeError.h"
#include "platform/files/Files.h"
#include "tests/cipher/CipherFixture.h"
#include "tests/cipher/TestData.h"
#include "tests/support/TempDir.h"

namespace relaydesk::cipher {
namespace {

const std::string kNoTextMessage = "Cannot continue without text (Error 1)";
const std::string kBadKeyMessage = "Key too small/is repeating (Error 3)";
const std::string kDecodeFailedMessage = "Failed decoding the text (Error 33)";

// The key rule word for word: every period up to half the length, pieces compared in turn.
bool KeyRuleByDefinition(const std::string& key) {
    const std::size_t length = key.size();
    if (length < 5) return false;
    for (std::size_t period = 1; period <= length / 2; ++period) {
        bool allEqual = true;
        for (std::size_t start = period; start < length && allEqual; start += period)
            allEqual = key.compare(start, period, key, 0, period) == 0 && start + period <= length;
        if (allEqual) return false;
    }
    return true;
}

TEST(KeyRule, Examples) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},          {"abcd", false},     {"aaaaa", false},    {"ababab", false},
        {"abcabc", false},    {"ababa", true},     {"abcabcab", true},  {"abcde", true},
        {"Elephant", true},   {"AbAbAB", true},    {"abab ", true},     {"xyzxyzxyzxyz", false},
    };
    for (auto [key, valid] : cases) EXPECT_EQ(IsKeyValid(key), valid) << key;
}

TEST(KeyRule, AgreesWithTheDefinitionOnEveryShortKey) {
    for (std::size_t length = 0; length <= 12; ++length) {
        for (std::uint32_t bits = 0; bits < (1u << length); ++bits) {
            std::string key;
            for (std::size_t x = 0; x < length; ++x) key += (bits >> x & 1) ? 'b' : 'a';
            ASSERT_EQ(IsKeyValid(key), KeyRuleByDefinition(key)) << key;
        }
    }
    const std::string longRepeat = std::string(1000, 'q') + "Q";
    EXPECT_TRUE(IsKeyValid(longRepeat));
    EXPECT_FALSE(IsKeyValid(longRepeat + longRepeat + longRepeat));
}

TEST(TrimText, DropsOnlyBlanksTabsAndLineBreaksAtTheEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {" \t\r\n text \r\n", "text"},
        {"a b\r\nc", "a b\r\nc"},
        {"\v text \f", "\v text \f"},
        {std::string("\0 x \0", 5), std::string("\0 x \0", 5)},
        {" \t\r\n", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TrimText(in), out);
}

TEST(ResultCodes, Messages) {
    const std::pair<std::int16_t, std::string> cases[] = {
        {0, ""},
        {1, "Cannot continue without text (Error 1)"},
        {2, "Cannot continue without key (Error 2)"},
        {3, "Key too small/is repeating (Error 3)"},
        {4, "Source file not found (Error 4)"},
        {5, "Compression checksum error (Error 5)"},
        {6, "Cannot process empty file (Error 6)"},
        {10, "Crypto version unknown/contains errors (Error 10)"},
        {11, "Encoding has been aborted by user"},
        {12, "File error: disk (Error 12)"},
        {20, "Crypto file version unknown/contains errors (Error 20)"},
        {21, "Decoding has been aborted by user"},
        {22, "File error: disk (Error 22)"},
        {23, "Failed decoding the file (Error 23)"},
        {30, "Crypto header or footer format incomplete/contains errors (Error 30)"},
        {33, "Failed decoding the text (Error 33)"},
    };
    for (const auto& [code, message] : cases) EXPECT_EQ(MessageForCode(code, "disk"), message) << code;
    EXPECT_FALSE(MessageForCode(7, ""));

    RazudKey library;
    library.SetErrorNumber(5);
    library.SetErrorMessage();
    library.SetErrorNumber(99);
    library.SetErrorMessage();
    EXPECT_EQ(library.ErrorMessage(), "Compression checksum error (Error 5)");
}

class EncDecTest : public ::testing::Test {
protected:
    RazudKey library;
};

TEST_F(EncDecTest, LibraryLevelFailuresReturnTheirMessage) {
    const std::string header(kArmourHeader), version(kArmourVersion), footer(kArmourFooter);
    const struct {
        const char* name;
        std::string text;
        std::string key;
        std::string result;
    } cases[] = {
        {"empty text", "", "Elephant", kNoTextMessage},
        {"blank text, bad key", " \t\r\n ", "", kNoTextMessage},
        {"empty key", "text", "", kBadKeyMessage},
        {"repeating key", "text", "abcabc", kBadKeyMessage},
        {"header without footer", "\r\n" + header + version + "QUJD\r\n", "Elephant",
         "Crypto header or footer format incomplete/contains errors (Error 30)"},
        {"other version line", header + "2\r\n" + "QUJD" + footer, "Elephant",
         "Crypto version unknown/contains errors (Error 10)"},
        {"unreadable body", header + version + "!!" + footer, "Elephant", kDecodeFailedMessage},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(library.EncDec(c.text, c.key), c.result) << c.name;
        EXPECT_NE(library.ErrorNumber(), 0) << c.name;
        EXPECT_EQ(library.ProcessText(c.text, c.key, ""), c.text) << c.name;  // the untrimmed input
    }
}

TEST_F(EncDecTest, TwiceGivesTheTrimmedTextBack) {
    for (const std::string& text : {std::string("  Provider=SQLOLEDB;Data Source=srv \r\n"), testdata::EnglishText(100000, 1),
                                    testdata::RandomBytes(3000, 2) + "x"}) {
        const std::string message = library.EncDec(text, "Elephant");
        EXPECT_EQ(DetectArmour(message), kArmoured);
        EXPECT_EQ(library.ErrorNumber(), 0);
        EXPECT_EQ(library.ErrorMessage(), "");
        EXPECT_EQ(library.EncDec("\r\n" + message + "  ", "Elephant"), TrimText(text));
        EXPECT_EQ(library.ErrorNumber(), 0);
    }
}

TEST_F(EncDecTest, WrongKeyIsRefused) {
    const std::string message = library.EncDec("Data Source=server", "Elephant");
    for (const char* key : {"Elephans", "elephant", "Giraffe1"}) {
        try {
            const std::string result = library.EncDec(message, key);
            // Almost always code 33; with odds of about 1 in 65536 the check bytes
            // match by chance and the decompression fails instead.
            EXPECT_TRUE(result == kDecodeFailedMessage || result == "Compression checksum error (Error 5)") << result;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), kIdentificationError);
        }
    }
}

TEST_F(EncDecTest, RuntimeErrorsAreRaisedAgainAsRazudKeyEncDec) {
    const std::string badData = testing::ArmourPayload(testing::Payload(50, "not compressed"), "Elephant");
    try {
        library.EncDec(badData, "Elephant");
        FAIL() << "no error raised";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), -2147221504);
        EXPECT_EQ(e.source(), "RazudKey.EncDec");
        EXPECT_EQ(e.description(),
                  "The data either was not compressed with HE3 or is corrupt (identification string not found)");
    }
}

TEST_F(EncDecTest, ChecksumErrorReturnsItsMessage) {
    std::string compressed = HuffmanEncode(testdata::EnglishText(1000, 3));
    compressed[compressed.size() - 10] ^= 4;
    const std::string message = testing::ArmourPayload(testing::Payload(60, compressed), "Elephant");
    EXPECT_EQ(library.EncDec(message, "Elephant"), "Compression checksum error (Error 5)");
    EXPECT_EQ(library.ErrorNumber(), kChecksumError);
}

TEST_F(EncDecTest, HooksAreCalled) {
    std::vector<bool> pointer;
    int yields = 0;
    library.hooks().showBusyPointer = [&](bool busy) { pointer.push_back(busy); };
    library.hooks().yieldToEventLoop = [&] { ++yields; };
    const std::string message = library.EncDec(testdata::EnglishText(50000, 4), "Elephant");
    EXPECT_EQ(pointer, (std::vector<bool>{true, false}));
    EXPECT_GE(yields, 50 + 5);
    library.EncDec("", "Elephant");
    EXPECT_EQ(pointer.size(), 2u);  // nothing to encipher: no busy pointer
}

class CipherFileTest : public EncDecTest {
protected:
    relaydesk::testing::TempDir dir;
};

TEST_F(CipherFileTest, WrittenFileReadsBack) {
    const std::string path = dir.file("Key.qmk");
    library.WriteCipherFile(path, "Elephant", "  Provider=SQLOLEDB;Initial Catalog=QM \r\n");
    const std::string written = files::ReadAllText(path);
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
    EXPECT_EQ(DetectArmour(written), kArmoured);
    EXPECT_EQ(written.substr(written.size() - 26, 24), std::string(kArmourFooter));
    EXPECT_EQ(library.ReadCipherFile(path, "Elephant"), "Provider=SQLOLEDB;Initial Catalog=QM");
}

TEST_F(CipherFileTest, FailuresAreWrittenAndReadAsMessages) {
    const std::string path = dir.file("RmtSvr.qmk");
    library.WriteCipherFile(path, "abab", "text");
    EXPECT_EQ(files::ReadAllText(path), kBadKeyMessage + "\r\n");

    library.WriteCipherFile(path, "Elephant", "secret");
    EXPECT_EQ(library.ReadCipherFile(path, "Other key"), kDecodeFailedMessage);
}

TEST_F(CipherFileTest, PlainFileReadsAsItsMessage) {
    const std::string path = dir.file("RDCfg.qmk");
    files::ReplaceFileContents(path, "<config/>\r\n");
    const std::string message = library.ReadCipherFile(path, "Elephant");
    EXPECT_EQ(DetectArmour(message), kArmoured);
    EXPECT_EQ(library.EncDec(message, "Elephant"), "<config/>");
}

TEST_F(CipherFileTest, EmptyDecipheredTextReadsAsInvalid) {
    const std::string path = dir.file("Empty.qmk");
    files::ReplaceFileContents(path, testing::ArmourPayload(testing::Payload(40, HuffmanEncode("")), "Elephant"));
    EXPECT_EQ(library.ReadCipherFile(path, "Elephant"), "Invalid");
}

TEST_F(CipherFileTest, FailuresAreRaisedAgainAsSetConnectionString) {
    auto sourceOf = [](auto&& call) -> std::string {
        try {
            call();
        } catch (const RuntimeError& e) {
            return e.source();
        }
        return "nothing raised";
    };
    EXPECT_EQ(sourceOf([&] { library.ReadCipherFile(dir.file("missing.qmk"), "Elephant"); }),
              "modConnection.SetConnectionString");
    EXPECT_EQ(sourceOf([&] { library.WriteCipherFile(dir.file("no/such/folder.qmk"), "Elephant", "x"); }),
              "modConnection.SetConnectionString");

    const std::string path = dir.file("Key.qmk");
    files::ReplaceFileContents(path, testing::ArmourPayload(testing::Payload(50, "not compressed"), "Elephant"));
    EXPECT_EQ(sourceOf([&] { library.ReadCipherFile(path, "Elephant"); }), "modConnection.SetConnectionString");

    // A write whose text cannot be processed leaves the old file as it was.
    const std::string before = files::ReadAllText(path);
    EXPECT_EQ(sourceOf([&] { library.WriteCipherFile(path, "Elephant", before); }),
              "modConnection.SetConnectionString");
    EXPECT_EQ(files::ReadAllText(path), before);
}

}  // namespace
}  // namespace relaydesk::cipher
