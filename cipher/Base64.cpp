// Base64 with a fixed line layout and a lenient decoder, both table-driven.
#include "cipher/Base64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace relaydesk::cipher {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kPad = 64;
constexpr std::uint8_t kInvalid = 0xFF;
constexpr int kMinimumLineLength = 10;

// Two alphabet characters for every 12-bit value.
struct PairTable {
    std::array<char, 2 * 4096> chars{};
    constexpr PairTable() {
        for (int v = 0; v < 4096; ++v) {
            chars[static_cast<std::size_t>(2 * v)] = kAlphabet[v >> 6];
            chars[static_cast<std::size_t>(2 * v + 1)] = kAlphabet[v & 63];
        }
    }
};
constexpr PairTable kPairs;

struct DecodeTable {
    std::array<std::uint8_t, 256> values{};
    constexpr DecodeTable() {
        for (auto& v : values) v = kInvalid;
        for (int x = 0; x < 64; ++x) values[static_cast<unsigned char>(kAlphabet[x])] = static_cast<std::uint8_t>(x);
        values['='] = kPad;
    }
};
constexpr DecodeTable kDecode;

char* encodeGroup(char* out, std::uint32_t b0, std::uint32_t b1, std::uint32_t b2) {
    const std::uint32_t v = b0 << 16 | b1 << 8 | b2;
    std::memcpy(out, &kPairs.chars[2 * (v >> 12)], 2);
    std::memcpy(out + 2, &kPairs.chars[2 * (v & 4095)], 2);
    return out + 4;
}

}  // namespace

void AppendBase64(std::string& out, std::string_view data, int lineLength) {
    if (lineLength < kMinimumLineLength) lineLength = kMinimumLineLength;
    const std::size_t groups = data.size() / 3;
    const std::size_t remainder = data.size() % 3;
    // The line counter grows by 4 a group, so a line holds this many groups.
    const std::size_t groupsPerLine = (static_cast<std::size_t>(lineLength) + 3) / 4;
    const std::size_t breaks = groups / groupsPerLine;
    const std::size_t start = out.size();
    out.resize(start + 4 * groups + 2 * breaks + (remainder ? 4 : 0));

    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    char* o = out.data() + start;
    std::size_t left = groups;
    while (left > 0) {
        const std::size_t inLine = left < groupsPerLine ? left : groupsPerLine;
        for (std::size_t g = 0; g < inLine; ++g, in += 3) o = encodeGroup(o, in[0], in[1], in[2]);
        left -= inLine;
        if (inLine == groupsPerLine) {
            *o++ = '\r';
            *o++ = '\n';
        }
    }
    if (remainder == 1) {
        o = encodeGroup(o, in[0], 0, 0);
        o[-2] = '=';
        o[-1] = '=';
    } else if (remainder == 2) {
        o = encodeGroup(o, in[0], in[1], 0);
        o[-1] = '=';
    }
}

std::string Base64Encode(std::string_view data, int lineLength) {
    std::string out;
    AppendBase64(out, data, lineLength);
    return out;
}

std::string Base64Decode(std::string_view text) {
    if (text.size() < 4) return {};
    std::string out(text.size() / 4 * 3 + 3, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const auto& table = kDecode.values;

    std::uint32_t q[4];
    int have = 0;
    std::size_t x = 0;
    while (x < size) {
        if (have == 0) {
            // Whole groups of four plain alphabet characters (no "=", nothing skipped).
            while (x + 4 <= size) {
                const std::uint32_t a = table[in[x]], b = table[in[x + 1]], c = table[in[x + 2]],
                                    d = table[in[x + 3]];
                if ((a | b | c | d) & 0xC0) break;
                const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
                o[0] = static_cast<unsigned char>(v >> 16);
                o[1] = static_cast<unsigned char>(v >> 8);
                o[2] = static_cast<unsigned char>(v);
                o += 3;
                x += 4;
            }
            if (x >= size) break;
        }
        const std::uint8_t value = table[in[x++]];
        if (value == kInvalid) continue;
        q[have++] = value;
        if (have < 4) continue;
        have = 0;
        o[0] = static_cast<unsigned char>((q[0] % 64) * 4 + (q[1] / 16) % 4);
        o[1] = static_cast<unsigned char>((q[1] % 16) * 16 + (q[2] / 4) % 16);
        o[2] = static_cast<unsigned char>((q[2] % 4) * 64 + q[3]);
        o += 3 - (q[3] == kPad) - (q[2] == kPad);
    }
    out.resize(static_cast<std::size_t>(o - reinterpret_cast<unsigned char*>(out.data())));
    return out;
}

}  // namespace relaydesk::cipher
