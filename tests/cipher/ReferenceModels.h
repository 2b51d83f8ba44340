#pragma once
// Plain, step-by-step models of the cipher and of the HE3 decoder, written for
// checking the library's faster code against: the same keys and data must give the
// same bytes and the same outcome.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace relaydesk::cipher::reference {

class Cipher {
public:
    void Init(std::string_view key, std::string_view secondKey) {
        int j = 0;
        for (int x = 0; x < 463; ++x) t1[x] = static_cast<std::int16_t>(x);
        for (int x = 0; x < 463; ++x) {
            j = (j + t1[x] + static_cast<unsigned char>(key[x % key.size()])) % 463;
            std::swap(t1[x], t1[j]);
        }
        std::array<std::uint8_t, 17> a17{};
        for (int x = 0; x < 463; ++x) a17[x % 17] ^= static_cast<std::uint8_t>(t1[x] % 256);
        for (int x = 0; x < 251; ++x) t2[x] = static_cast<std::int16_t>(x);
        for (int x = 0; x < 251; ++x) {
            j = (j + t2[x] + a17[x % 17]) % 251;
            std::swap(t2[x], t2[j]);
        }
        std::array<std::uint8_t, 23> a23{};
        for (int x = 0; x < 251; ++x) a23[x % 23] ^= static_cast<std::uint8_t>(t2[x]);
        if (!secondKey.empty())
            for (int x = 0; x < 23; ++x) a23[x] ^= static_cast<unsigned char>(secondKey[x % secondKey.size()]);
        for (int x = 0; x < 181; ++x) t3[x] = static_cast<std::int16_t>(x);
        for (int x = 0; x < 181; ++x) {
            j = (j + t3[x] + a23[x % 23]) % 181;
            std::swap(t3[x], t3[j]);
        }
        i1 = j1 = i2 = j2 = i3 = j3 = 0;
        feedback = 0;
    }
    int Next(int f) {
        i1 = (i1 + 1) % 463;
        j1 = (j1 + t1[i1] + f) % 463;
        std::swap(t1[i1], t1[j1]);
        const int k1 = t1[(t1[i1] + t1[j1]) % 463] % 256;
        i2 = (i2 + 1) % 251;
        j2 = (j2 + t2[i2] + k1) % 251;
        std::swap(t2[i2], t2[j2]);
        const int k2 = t2[(t2[i2] + t2[j2]) % 251];
        i3 = (i3 + 1) % 181;
        j3 = (j3 + t3[i3] + k2) % 181;
        std::swap(t3[i3], t3[j3]);
        const int k3 = t3[(t3[i3] + t3[j3]) % 181];
        return (k1 + k2 + k3) % 256;
    }
    std::string Encrypt(std::string data) {
        for (char& c : data) {
            c = static_cast<char>(static_cast<unsigned char>(c) ^ Next(feedback));
            feedback = static_cast<unsigned char>(c);
        }
        return data;
    }

private:
    std::array<std::int16_t, 463> t1{};
    std::array<std::int16_t, 251> t2{};
    std::array<std::int16_t, 181> t3{};
    int i1 = 0, j1 = 0, i2 = 0, j2 = 0, i3 = 0, j3 = 0, feedback = 0;
};

// Outcome of decoding HE3 data bit by bit with a tree walk.
struct Decoded {
    enum Outcome { kBytes, kChecksumError, kRefused } outcome;
    std::string bytes;
};

// The HE3 decoder walked bit by bit. Refused: no identification, or a header, table
// or code bits that are cut short or do not form a prefix code within 512 nodes.
// Checksum error: the bytes differ in XOR or in number from what the header says, or
// the data bits lead off the tree.
inline Decoded DecodeHE3(std::string_view data) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(data[at]); };
    if (data.size() >= 4 && data.substr(0, 4) == std::string_view("HE0\r", 4))
        return {Decoded::kBytes, std::string(data.substr(4))};
    if (data.size() < 11 || data.substr(0, 4) != std::string_view("HE3\r", 4)) return {Decoded::kRefused, {}};
    const int checksum = byte(4);
    const std::int32_t length =
        static_cast<std::int32_t>(byte(5) | byte(6) << 8 | byte(7) << 16 | static_cast<std::uint32_t>(byte(8)) << 24);
    const std::int16_t n = static_cast<std::int16_t>(byte(9) | byte(10) << 8);
    if (length <= 0 || n < 1 || n > 256 || data.size() < 11 + 2u * n) return {Decoded::kRefused, {}};
    std::array<int, 256> lengths{};
    for (int k = 0; k < n; ++k) lengths[byte(11 + 2 * k)] = byte(12 + 2 * k);
    std::size_t bit = (11 + 2u * n) * 8;
    auto readBit = [&](std::size_t at) { return (byte(at / 8) >> (at % 8)) & 1; };
    struct Node { int zero = -1, one = -1, value = -1; };
    std::vector<Node> tree(1);
    bool any = false;
    for (int v = 0; v < 256; ++v) {
        if (lengths[v] == 0) continue;
        any = true;
        if ((bit + lengths[v] + 7) / 8 > data.size()) return {Decoded::kRefused, {}};
        int node = 0;
        for (int k = 0; k < lengths[v]; ++k) {
            if (tree[node].value >= 0) return {Decoded::kRefused, {}};
            const bool one = readBit(bit++);
            int child = one ? tree[node].one : tree[node].zero;
            if (child < 0) {
                if (tree.size() >= 512) return {Decoded::kRefused, {}};
                child = static_cast<int>(tree.size());
                tree.emplace_back();
                (one ? tree[node].one : tree[node].zero) = child;
            }
            node = child;
        }
        if (tree[node].value >= 0 || tree[node].zero >= 0 || tree[node].one >= 0) return {Decoded::kRefused, {}};
        tree[node].value = v;
    }
    if (!any) return {Decoded::kRefused, {}};
    std::string out;
    int node = 0;
    bool offTree = false;
    for (std::size_t at = (bit + 7) / 8 * 8; at < data.size() * 8 && out.size() < static_cast<std::size_t>(length); ++at) {
        node = readBit(at) ? tree[node].one : tree[node].zero;
        if (node < 0) { offTree = true; break; }
        if (tree[node].value >= 0) {
            out += static_cast<char>(tree[node].value);
            node = 0;
        }
    }
    int sum = 0;
    for (char c : out) sum ^= static_cast<unsigned char>(c);
    const bool bad = offTree || out.size() != static_cast<std::size_t>(length) || sum != checksum;
    return {bad ? Decoded::kChecksumError : Decoded::kBytes, out};
}

}  // namespace relaydesk::cipher::reference
