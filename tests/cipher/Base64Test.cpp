// Base64 with the body's line layout, and the lenient decoder.
#include <gtest/gtest.h>

#include "cipher/Base64.h"
#include "tests/cipher/TestData.h"

namespace relaydesk::cipher {
namespace {

TEST(Base64, StandardVectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\x00\xff\xfe", 3), "AP/+"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Base64Encode(plain, 60), encoded) << encoded;
        EXPECT_EQ(Base64Decode(encoded), plain) << encoded;
    }
}

TEST(Base64, LineLayout) {
    const std::string line(60, 'A');
    const struct {
        const char* name;
        std::size_t bytes;
        int lineLength;
        std::string expected;
    } cases[] = {
        {"one full line ends with a break", 45, 60, line + "\r\n"},
        {"two full lines", 90, 60, line + "\r\n" + line + "\r\n"},
        {"one byte over: ==, no break after it", 46, 60, line + "\r\nAA=="},
        {"two bytes over: =", 47, 60, line + "\r\nAAA="},
        {"a whole group over", 48, 60, line + "\r\nAAAA"},
        {"short lines are raised to 10 (3 groups)", 12, 4, "AAAAAAAAAAAA\r\nAAAA"},
        {"a length that is no multiple of 4 rounds the line up", 9, 10, "AAAAAAAAAAAA\r\n"},
        {"line length 0", 9, 0, "AAAAAAAAAAAA\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Encode(std::string(c.bytes, '\0'), c.lineLength), c.expected) << c.name;
    }
}

TEST(Base64, LenientDecoding) {
    const struct {
        const char* name;
        std::string text;
        std::string bytes;
    } cases[] = {
        {"shorter than four", "Zg=", ""},
        {"line breaks and blanks anywhere", " Zm9v\r\n Ym\tFy\r\n\r\n", "foobar"},
        {"any other character skipped", "Z!m-9*v~Y\xff" "mFy", "foobar"},
        {"decoding goes on after padding", "Zg==Zm8=Zm9v", "ffofoo"},
        {"left-over characters ignored", "Zm9vYm", "foo"},
        {"= first counts as 0", "=AAA", std::string(3, '\0')},
        {"= second counts as 0", "A=AA", std::string(3, '\0')},
        {"= third alone drops the last byte", "AB=C", std::string("\x00\x10", 2)},
        {"= third and fourth drop two", "QQ==", "A"},
        {"nothing but padding leaves one zero byte", "====", std::string(1, '\0')},
    };
    for (const auto& c : cases) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.name;
}

// The layout group by group, for checking the encoder's wider steps against.
std::string ModelEncode(const std::string& data, int lineLength) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    lineLength = std::max(lineLength, 10);
    std::string out;
    int counter = 0;
    std::size_t x = 0;
    for (; x + 3 <= data.size(); x += 3) {
        const unsigned v = static_cast<unsigned char>(data[x]) << 16 | static_cast<unsigned char>(data[x + 1]) << 8 |
                           static_cast<unsigned char>(data[x + 2]);
        for (int shift : {18, 12, 6, 0}) out += alphabet[(v >> shift) & 63];
        if ((counter += 4) >= lineLength) {
            out += "\r\n";
            counter = 0;
        }
    }
    if (x < data.size()) {
        const unsigned v = static_cast<unsigned char>(data[x]) << 16 |
                           (x + 1 < data.size() ? static_cast<unsigned char>(data[x + 1]) << 8 : 0);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += x + 1 < data.size() ? std::string(1, alphabet[(v >> 6) & 63]) + "=" : "==";
    }
    return out;
}

TEST(Base64, EncoderMatchesTheGroupByGroupLayout) {
    for (std::uint32_t seed = 0; seed < 60; ++seed) {
        const std::string data = testdata::RandomBytes(seed * 53 % 700, seed);
        for (int lineLength : {0, 10, 13, 16, 20, 29, 32, 60, 64, 76, 1000}) {
            ASSERT_EQ(Base64Encode(data, lineLength), ModelEncode(data, lineLength)) << seed << " " << lineLength;
        }
    }
}

// Lines longer than the encoder's output block, and many whole lines in a row.
TEST(Base64, EncoderMatchesTheGroupByGroupLayoutOnLongInput) {
    const std::string data = testdata::RandomBytes(100'003, 7);
    for (int lineLength : {20, 60, 76, 20'000}) {
        ASSERT_EQ(Base64Encode(data, lineLength), ModelEncode(data, lineLength)) << lineLength;
    }
}

TEST(Base64, RoundTripsAnyBytesAtAnyLineLength) {
    for (std::uint32_t seed = 0; seed < 30; ++seed) {
        const std::string data = testdata::RandomBytes(seed * 37, seed);
        const int lineLength = static_cast<int>(seed % 7) * 13;
        const std::string encoded = Base64Encode(data, lineLength);
        EXPECT_EQ(Base64Decode(encoded), data) << seed;
        for (std::size_t from = 0, at; (at = encoded.find("\r\n", from)) != std::string::npos; from = at + 2) {
            EXPECT_EQ((at - from) % 4, 0u);
            EXPECT_GE(static_cast<int>(at - from), std::max(lineLength, 10));
        }
    }
}

}  // namespace
}  // namespace relaydesk::cipher
