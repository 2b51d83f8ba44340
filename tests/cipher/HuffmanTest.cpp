// The HE3 coder: exact bytes, round trips, and every kind of damaged input.
#include <gtest/gtest.h>

#include "cipher/Huffman.h"
#include "cipher/ResultCodes.h"
#include "platform/error/RuntimeError.h"
#include "tests/cipher/ReferenceModels.h"
#include "tests/cipher/TestData.h"

namespace relaydesk::cipher {
namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// The outcome of decoding, in the terms of the reference model.
reference::Decoded Decode(std::string_view data) {
    std::int16_t error = 0;
    try {
        std::string out = HuffmanDecode(data, error);
        return {error == kChecksumError ? reference::Decoded::kChecksumError : reference::Decoded::kBytes, out};
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), kIdentificationError);
        EXPECT_EQ(e.source(), "HuffmanDecode()");
        EXPECT_EQ(e.description(), kIdentificationDescription);
        return {reference::Decoded::kRefused, {}};
    }
}

void ExpectSameAsModel(std::string_view data) {
    const reference::Decoded want = reference::DecodeHE3(data);
    const reference::Decoded got = Decode(data);
    ASSERT_EQ(got.outcome, want.outcome);
    if (want.outcome == reference::Decoded::kBytes) {
        ASSERT_EQ(got.bytes, want.bytes);
    }
}

TEST(Huffman, KnownEncodings) {
    const struct {
        const char* name;
        std::string input;
        std::string encoded;
    } cases[] = {
        {"abc", "abc", Bytes({0x48, 0x45, 0x33, 0x0D, 0x60, 0x03, 0, 0, 0, 0x03, 0, 0x61, 0x02, 0x62, 0x02, 0x63,
                              0x01, 0x0D, 0x0D})},
        {"empty", "", Bytes({0x48, 0x45, 0x30, 0x0D})},
        {"one value", "zzzzzz", "HE0\rzzzzzz"},
        {"two values", "aab",
         Bytes({0x48, 0x45, 0x33, 0x0D, 0x62, 0x03, 0, 0, 0, 0x02, 0, 0x61, 0x01, 0x62, 0x01, 0x02, 0x04})},
        // Ties: the scan takes the later of two equal lightest nodes as bit-0 child (c before b).
        {"ties", "aaabcd",
         Bytes({0x48, 0x45, 0x33, 0x0D, 0x04, 0x06, 0, 0, 0, 0x04, 0, 0x61, 0x01, 0x62, 0x03, 0x63, 0x03, 0x64,
                0x02, 0x9A, 0x01, 0x68, 0x06})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HuffmanEncode(c.input), c.encoded) << c.name;
        std::int16_t error = 0;
        EXPECT_EQ(HuffmanDecode(c.encoded, error), c.input) << c.name;
        EXPECT_EQ(error, 0) << c.name;
    }
}

TEST(Huffman, TwoDistinctBytesAlwaysGive17Bytes) {
    EXPECT_EQ(HuffmanEncode("xy").size(), 17u);
    EXPECT_EQ(HuffmanEncode("\x01\xff\x01\x01\xff").size(), 17u);
}

TEST(Huffman, RoundTripsSeededData) {
    for (std::uint32_t seed = 0; seed < 12; ++seed) {
        const std::size_t size = std::size_t{1} << seed * 17 % 18;
        for (const std::string& data : {testdata::EnglishText(size, seed), testdata::RandomBytes(size, seed)}) {
            const std::string encoded = HuffmanEncode(data);
            std::int16_t error = 0;
            ASSERT_EQ(HuffmanDecode(encoded, error), data) << size;
            EXPECT_EQ(error, 0);
            ExpectSameAsModel(encoded);
        }
    }
}

TEST(Huffman, LongCodesRoundTrip) {
    // Fibonacci counts make the deepest possible tree: codes far longer than a table lookup.
    std::string data;
    std::uint64_t a = 1, b = 1;
    for (int v = 0; v < 26; ++v) {
        data.append(a, static_cast<char>('A' + v));
        const std::uint64_t next = a + b;
        a = b;
        b = next;
    }
    const std::string encoded = HuffmanEncode(data);
    ASSERT_EQ(encoded[2], '3');
    std::int16_t error = 0;
    EXPECT_EQ(HuffmanDecode(encoded, error), data);
    EXPECT_EQ(error, 0);
    ExpectSameAsModel(encoded);
}

TEST(Huffman, EveryTruncationIsRefusedOrFailsTheChecksum) {
    const std::string encoded = HuffmanEncode(testdata::EnglishText(300, 1));
    for (std::size_t size = 0; size < encoded.size(); ++size) {
        const reference::Decoded got = Decode(encoded.substr(0, size));
        EXPECT_NE(got.outcome, reference::Decoded::kBytes) << size;
        ExpectSameAsModel(encoded.substr(0, size));
    }
}

TEST(Huffman, EveryFlippedBitMatchesTheModel) {
    const std::string encoded = HuffmanEncode(testdata::EnglishText(120, 2));
    for (std::size_t bit = 0; bit < encoded.size() * 8; ++bit) {
        std::string damaged = encoded;
        damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << bit % 8));
        ExpectSameAsModel(damaged);
    }
}

TEST(Huffman, MalformedHeadersAreRefused) {
    const std::string abc = HuffmanEncode("abc");
    auto with = [&](std::size_t at, std::initializer_list<int> values) {
        std::string s = abc;
        for (int v : values) s[at++] = static_cast<char>(v);
        return s;
    };
    const struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"other third byte", "HE4\r" + abc.substr(4)},
        {"no carriage return", "HE3\n" + abc.substr(4)},
        {"lower case", "he3\r" + abc.substr(4)},
        {"shorter than 4", "HE3"},
        {"nothing", ""},
        {"length 0", with(5, {0, 0, 0, 0})},
        {"negative length", with(5, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"N 0", with(9, {0, 0})},
        {"N 257", with(9, {0x01, 0x01})},
        // The table is long enough for N = 257 and the codes are those of abc, so only
        // the check of N itself refuses it.
        {"N 257 with its whole table", abc.substr(0, 9) + std::string("\x01\x01", 2) + abc.substr(11, 6) +
                                           std::string(2 * 254, '\0') + abc.substr(17)},
        {"N beyond the data", with(9, {0x40, 0})},
        {"not a prefix code", with(11, {0x61, 0x02, 0x62, 0x02, 0x63, 0x01, 0x0C})},  // c = 0 and a = 00
        {"same code twice", with(11, {0x61, 0x01, 0x62, 0x01, 0x63, 0x01, 0x00})},
        {"no code at all", with(11, {0x61, 0x00, 0x62, 0x00, 0x63, 0x00})},
        {"code bits cut short", with(11, {0x61, 0xFF})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decode(c.data).outcome, reference::Decoded::kRefused) << c.name;
        ExpectSameAsModel(c.data);
    }
}

TEST(Huffman, MoreThan512TreeNodesAreRefused) {
    // 256 codes of length 8 fill a full tree of 511 nodes; one longer code needs more.
    std::string table;
    std::string codeBits;
    for (int v = 0; v < 256; ++v) table += {static_cast<char>(v), static_cast<char>(v == 255 ? 10 : 8)};
    for (int v = 0; v < 255; ++v) codeBits += static_cast<char>(v);
    codeBits += std::string("\xff\x03", 2);  // 11111111 11: passes through the tree's deepest corner
    const std::string data = std::string("HE3\r\x00\x01\x00\x00\x00\x00\x01", 11) + table + codeBits + "\x00";
    EXPECT_EQ(Decode(data).outcome, reference::Decoded::kRefused);
    ExpectSameAsModel(data);
}

TEST(Huffman, DataBitsEndingEarlyOrLeavingTheTreeFailTheChecksum) {
    std::string abc = HuffmanEncode("abc");
    abc[5] = 4;  // claims 4 bytes; the data bits decode "abc" then zero bits make "c": 4 bytes
    EXPECT_EQ(Decode(abc).outcome, reference::Decoded::kChecksumError);
    abc[5] = 100;  // more bytes than the data bits can hold
    EXPECT_EQ(Decode(abc).outcome, reference::Decoded::kChecksumError);
    // The bits hold six bytes, "abcccc"; with a checksum made for those six and a stated
    // length of 7 the XOR matches, and the lost byte is still an error.
    abc[4] = 'a' ^ 'b' ^ 'c' ^ 'c' ^ 'c' ^ 'c';
    abc[5] = 7;
    const reference::Decoded shortOne = Decode(abc);
    EXPECT_EQ(shortOne.bytes, "abcccc");
    EXPECT_EQ(shortOne.outcome, reference::Decoded::kChecksumError);
    // A tree with one code ("a" = 0): a 1 bit leads nowhere.
    const std::string lopsided = Bytes({'H', 'E', '3', '\r', 'a', 2, 0, 0, 0, 1, 0, 'a', 1, 0x00, 0x02});
    EXPECT_EQ(Decode(lopsided).outcome, reference::Decoded::kChecksumError);
    ExpectSameAsModel(lopsided);
}

TEST(Huffman, FlippedDataBitFailsTheChecksum) {
    const std::string text = testdata::EnglishText(5000, 9);
    std::string encoded = HuffmanEncode(text);
    encoded[encoded.size() - 100] ^= 0x10;
    std::int16_t error = 0;
    const std::string out = HuffmanDecode(encoded, error);
    EXPECT_NE(out, text);
    EXPECT_EQ(error, kChecksumError);
}

TEST(Huffman, TextsAreBytes) {
    const std::string text = "Stra\xdf" "e \xe9t\xe9 \x80 \x01\x02";
    std::int16_t error = 0;
    EXPECT_EQ(DecompressText(CompressText(text), error), text);
    EXPECT_EQ(error, 0);
}

TEST(Huffman, YieldsWhileWorking) {
    int calls = 0;
    const std::string text = testdata::EnglishText(25000, 4);
    const std::string encoded = HuffmanEncode(text, [&] { ++calls; });
    EXPECT_GE(calls, 25 + 3);  // counting every 1000 bytes, writing every 10000
    calls = 0;
    std::int16_t error = 0;
    HuffmanDecode(encoded, error, [&] { ++calls; });
    EXPECT_GE(calls, 3 + 1);
}

}  // namespace
}  // namespace relaydesk::cipher
