// Key set-up and the whole-buffer loops of the stream cipher.
#include "cipher/CipherCore.h"

namespace relaydesk::cipher {

namespace {

// The identity permutation of n entries.
template <std::size_t N>
std::array<std::uint16_t, N> identity() {
    std::array<std::uint16_t, N> table{};
    for (std::size_t x = 0; x < N; ++x) table[x] = static_cast<std::uint16_t>(x);
    return table;
}

// RC4-style key scheduling over n entries with the shared accumulator j.
template <std::size_t N, typename KeyByte>
void mix(std::array<std::uint16_t, N>& table, std::uint32_t& j, KeyByte keyByte) {
    for (std::size_t x = 0; x < N; ++x) {
        j = (j + table[x] + keyByte(x)) % N;
        std::swap(table[x], table[j]);
    }
}

}  // namespace

void CipherCore::InitCipher(std::string_view key, std::string_view secondKey) {
    // Every caller passes a key of at least one character; an empty one adds nothing.
    const auto keyByte = [](std::string_view k, std::size_t x) -> std::uint32_t {
        return k.empty() ? 0 : static_cast<unsigned char>(k[x % k.size()]);
    };
    // One accumulator runs through all three mixes without being reset.
    std::uint32_t j = 0;

    auto t1 = identity<463>();
    mix(t1, j, [&](std::size_t x) { return keyByte(key, x); });
    std::array<std::uint8_t, 17> fold17{};
    for (std::size_t x = 0; x < t1.size(); ++x) fold17[x % 17] ^= static_cast<std::uint8_t>(t1[x]);

    auto t2 = identity<251>();
    mix(t2, j, [&](std::size_t x) { return std::uint32_t{fold17[x % 17]}; });
    std::array<std::uint8_t, 23> fold23{};
    for (std::size_t x = 0; x < t2.size(); ++x) fold23[x % 23] ^= static_cast<std::uint8_t>(t2[x]);
    if (!secondKey.empty()) {
        for (std::size_t x = 0; x < 23; ++x) fold23[x] ^= static_cast<std::uint8_t>(keyByte(secondKey, x));
    }

    auto t3 = identity<181>();
    mix(t3, j, [&](std::size_t x) { return std::uint32_t{fold23[x % 23]}; });

    stage1_.Load(t1);
    stage2_.Load(t2);
    stage3_.Load(t3);
    feedback_ = 0;
}

void CipherCore::EncryptBytes(std::span<char> data, const YieldHook& yield) {
    for (std::size_t start = 0; start < data.size(); start += kYieldInterval) {
        if (yield) yield();
        const std::size_t end = std::min(data.size(), start + kYieldInterval);
        Cursors at = cursors();
        std::uint32_t feedback = feedback_;
        for (std::size_t x = start; x < end; ++x) {
            feedback = static_cast<std::uint8_t>(static_cast<std::uint8_t>(data[x]) ^ NextKeyByte(at, feedback));
            data[x] = static_cast<char>(feedback);
        }
        setCursors(at);
        feedback_ = static_cast<std::uint8_t>(feedback);
    }
}

void CipherCore::DecryptBytes(std::span<char> data, const YieldHook& yield) {
    for (std::size_t start = 0; start < data.size(); start += kYieldInterval) {
        if (yield) yield();
        const std::size_t end = std::min(data.size(), start + kYieldInterval);
        Cursors at = cursors();
        std::uint32_t feedback = feedback_;
        for (std::size_t x = start; x < end; ++x) {
            const std::uint8_t cipherByte = static_cast<std::uint8_t>(data[x]);
            data[x] = static_cast<char>(cipherByte ^ NextKeyByte<true>(at, feedback));
            feedback = cipherByte;
        }
        setCursors(at);
        feedback_ = static_cast<std::uint8_t>(feedback);
    }
}

}  // namespace relaydesk::cipher
