// Base64 with a fixed line layout and a lenient decoder, both table-driven.
#include "cipher/Base64.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace relaydesk::cipher {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kPad = 64;
constexpr std::uint8_t kInvalid = 0xFF;
constexpr int kMinimumLineLength = 10;

// Two alphabet characters for every 12-bit value, as they lie in memory (the first
// character in the low byte).
struct PairTable {
    std::array<std::uint16_t, 4096> pairs{};
    constexpr PairTable() {
        for (int v = 0; v < 4096; ++v)
            pairs[static_cast<std::size_t>(v)] = static_cast<std::uint16_t>(
                static_cast<unsigned char>(kAlphabet[v >> 6]) | static_cast<unsigned char>(kAlphabet[v & 63]) << 8);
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
    const std::uint32_t chars = kPairs.pairs[v >> 12] | std::uint32_t{kPairs.pairs[v & 4095]} << 16;
    std::memcpy(out, &chars, 4);
    return out + 4;
}

// Two groups (6 bytes) at once; reads 8 bytes, so two more must follow the six.
char* encodeTwoGroups(char* out, const unsigned char* in) {
    std::uint64_t v;
    std::memcpy(&v, in, 8);
    v = __builtin_bswap64(v);  // the first byte is the most significant
    const std::uint64_t chars = std::uint64_t{kPairs.pairs[(v >> 52) & 4095]} |
                                std::uint64_t{kPairs.pairs[(v >> 40) & 4095]} << 16 |
                                std::uint64_t{kPairs.pairs[(v >> 28) & 4095]} << 32 |
                                std::uint64_t{kPairs.pairs[(v >> 16) & 4095]} << 48;
    std::memcpy(out, &chars, 8);
    return out + 8;
}

#if defined(__x86_64__)
// Four groups (12 bytes) at once with SSSE3 byte shuffles; reads 16 bytes, so four
// more must follow the twelve. Splits each 3 bytes into four 6-bit values, then maps
// the values to the alphabet by range (A-Z, a-z, 0-9, "+", "/").
__attribute__((target("ssse3"))) char* encodeFourGroups(char* out, const unsigned char* in) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    v = _mm_shuffle_epi8(v, _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
    const __m128i high = _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
    const __m128i low = _mm_mullo_epi16(_mm_and_si128(v, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
    const __m128i values = _mm_or_si128(high, low);
    // Range index: 0 for 0..25, 1 for 26..51, 2..11 for 52..61, 12 for 62, 13 for 63.
    __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
    range = _mm_sub_epi8(range, _mm_cmpgt_epi8(values, _mm_set1_epi8(25)));
    const __m128i offsets = _mm_setr_epi8('A', 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                          '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 0, 0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi8(_mm_shuffle_epi8(offsets, range), values));
    return out + 16;
}
const bool kHaveSsse3 = __builtin_cpu_supports("ssse3");

// The same as encodeFourGroups, for eight groups (24 bytes) at once with AVX2; reads
// 28 bytes, so four more must follow the twenty-four.
__attribute__((target("avx2"))) char* encodeEightGroups(char* out, const unsigned char* in) {
    const __m256i bytes = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12)), 1);
    const __m256i v = _mm256_shuffle_epi8(
        bytes, _mm256_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1, 10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3,
                               4, 1, 2, 0, 1));
    const __m256i high =
        _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0fc0fc00)), _mm256_set1_epi32(0x04000040));
    const __m256i low =
        _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003f03f0)), _mm256_set1_epi32(0x01000010));
    const __m256i values = _mm256_or_si256(high, low);
    __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
    range = _mm256_sub_epi8(range, _mm256_cmpgt_epi8(values, _mm256_set1_epi8(25)));
    const __m256i offsets = _mm256_setr_epi8(
        'A', 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
        '0' - 52, '+' - 62, '/' - 63, 0, 0, 'A', 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
        '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 0, 0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_add_epi8(_mm256_shuffle_epi8(offsets, range), values));
    return out + 32;
}
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

// Whole lines of `groups` groups each (at least 8), each followed by CR LF, in steps
// of eight groups. A line's last step is moved back to end with the line; the groups
// it writes again come out the same. Reads four bytes past the last line's bytes.
__attribute__((target("avx2"))) char* encodeLines(char* out, const unsigned char* in, std::size_t lines,
                                                  std::size_t groups) {
    for (std::size_t line = 0; line < lines; ++line) {
        std::size_t g = 0;
        for (; g + 8 <= groups; g += 8) encodeEightGroups(out + 4 * g, in + 3 * g);
        if (g < groups) encodeEightGroups(out + 4 * (groups - 8), in + 3 * (groups - 8));
        out += 4 * groups;
        *out++ = '\r';
        *out++ = '\n';
        in += 3 * groups;
    }
    return out;
}
#endif

// Output is gathered in a small buffer that stays in the cache and appended to the
// result a block at a time: the result's fresh memory is then written once only.
class BlockWriter {
public:
    explicit BlockWriter(std::string& out) : out_(out) {}
    ~BlockWriter() { Flush(); }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // Room for at least `bytes` more (bytes <= kBlockSize).
    unsigned char* Room(std::size_t bytes) {
        if (used_ + bytes > sizeof block_) Flush();
        return block_ + used_;
    }
    void Advance(unsigned char* to) { used_ = static_cast<std::size_t>(to - block_); }
    void Flush() {
        out_.append(reinterpret_cast<const char*>(block_), used_);
        used_ = 0;
    }
    static constexpr std::size_t kSlack = 64;
    static constexpr std::size_t kBlockSize = 16384;

private:
    std::string& out_;
    unsigned char block_[kBlockSize];
    std::size_t used_ = 0;
};

}  // namespace

void AppendBase64(std::string& out, std::string_view data, int lineLength) {
    if (lineLength < kMinimumLineLength) lineLength = kMinimumLineLength;
    const std::size_t groups = data.size() / 3;
    const std::size_t remainder = data.size() % 3;
    // The line counter grows by 4 a group, so a line holds this many groups.
    const std::size_t groupsPerLine = (static_cast<std::size_t>(lineLength) + 3) / 4;
    const std::size_t breaks = groups / groupsPerLine;
    out.reserve(out.size() + 4 * groups + 2 * breaks + (remainder ? 4 : 0));

    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    const auto* end = in + data.size();
    BlockWriter writer(out);
    std::size_t left = groups;
#if defined(__x86_64__)
    // Whole lines a block at a time while the lines' bytes and the four that the wide
    // steps read past them are there.
    const std::size_t lineBytes = 3 * groupsPerLine;
    const std::size_t linesPerBlock = BlockWriter::kBlockSize / (4 * groupsPerLine + 2);
    if (kHaveAvx2 && groupsPerLine >= 8 && linesPerBlock > 0) {
        while (left >= groupsPerLine && static_cast<std::size_t>(end - in) >= lineBytes + 4) {
            const std::size_t readable = (static_cast<std::size_t>(end - in) - 4) / lineBytes;
            const std::size_t lines = std::min({linesPerBlock, left / groupsPerLine, readable});
            char* o = reinterpret_cast<char*>(writer.Room(lines * (4 * groupsPerLine + 2)));
            writer.Advance(reinterpret_cast<unsigned char*>(encodeLines(o, in, lines, groupsPerLine)));
            in += lines * lineBytes;
            left -= lines * groupsPerLine;
        }
    }
#endif
    std::size_t inLine = 0;  // groups written on the current line
    while (left > 0) {
        char* o = reinterpret_cast<char*>(writer.Room(BlockWriter::kSlack));
        // Up to 12 groups in three rounds: at most 48 characters and three line breaks.
        for (int round = 0; round < 3 && left > 0; ++round) {
#if defined(__x86_64__)
            if (kHaveSsse3 && left >= 4 && groupsPerLine - inLine >= 4 && end - in >= 16) {
                o = encodeFourGroups(o, in);
                in += 12;
                left -= 4;
                inLine += 4;
            } else
#endif
            if (left >= 2 && groupsPerLine - inLine >= 2 && end - in >= 8) {
                o = encodeTwoGroups(o, in);
                in += 6;
                left -= 2;
                inLine += 2;
            } else {
                o = encodeGroup(o, in[0], in[1], in[2]);
                in += 3;
                left -= 1;
                inLine += 1;
            }
            if (inLine == groupsPerLine) {
                *o++ = '\r';
                *o++ = '\n';
                inLine = 0;
            }
        }
        writer.Advance(reinterpret_cast<unsigned char*>(o));
    }
    char* o = reinterpret_cast<char*>(writer.Room(BlockWriter::kSlack));
    if (remainder == 1) {
        o = encodeGroup(o, in[0], 0, 0);
        o[-2] = '=';
        o[-1] = '=';
    } else if (remainder == 2) {
        o = encodeGroup(o, in[0], in[1], 0);
        o[-1] = '=';
    }
    writer.Advance(reinterpret_cast<unsigned char*>(o));
}

std::string Base64Encode(std::string_view data, int lineLength) {
    std::string out;
    AppendBase64(out, data, lineLength);
    return out;
}

std::string Base64Decode(std::string_view text) {
    std::string out;
    if (text.size() < 4) return out;
    out.reserve(text.size() / 4 * 3);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    const auto& table = kDecode.values;
    BlockWriter writer(out);

    std::uint32_t q[4];
    int have = 0;
    std::size_t x = 0;
    while (x < size) {
        unsigned char* o = writer.Room(BlockWriter::kSlack);
        if (have == 0) {
            // Whole groups of four plain alphabet characters (no "=", nothing skipped).
            for (int round = 0; round < 16 && x + 4 <= size; ++round) {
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
        }
        // Then one character the lenient way (or none when the fast path went to the end).
        if (x < size) {
            const std::uint8_t value = table[in[x++]];
            if (value != kInvalid) {
                q[have++] = value;
                if (have == 4) {
                    have = 0;
                    o[0] = static_cast<unsigned char>((q[0] % 64) * 4 + (q[1] / 16) % 4);
                    o[1] = static_cast<unsigned char>((q[1] % 16) * 16 + (q[2] / 4) % 16);
                    o[2] = static_cast<unsigned char>((q[2] % 4) * 64 + q[3]);
                    o += 3 - (q[3] == kPad) - (q[2] == kPad);
                }
            }
        }
        writer.Advance(o);
    }
    writer.Flush();
    return out;
}

}  // namespace relaydesk::cipher
