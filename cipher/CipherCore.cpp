// Key set-up and the whole-buffer loops of the stream cipher.
#include "cipher/CipherCore.h"

namespace relaydesk::cipher {

void CipherCore::InitCipher(std::string_view key, std::string_view secondKey) {
    // Every caller passes a key of at least one character; an empty one adds nothing.
    const auto keyByte = [](std::string_view k, std::size_t x) -> std::uint32_t {
        return k.empty() ? 0 : static_cast<unsigned char>(k[x % k.size()]);
    };
    // One accumulator runs through all three mixes without being reset.
    std::uint32_t j = 0;

    stage1_.Reset();
    for (int x = 0; x < 463; ++x) {
        j = (j + stage1_.At(x) + keyByte(key, static_cast<std::size_t>(x))) % 463;
        stage1_.Swap(x, static_cast<int>(j));
    }
    std::array<std::uint8_t, 17> fold17{};
    for (int x = 0; x < 463; ++x) fold17[x % 17] ^= static_cast<std::uint8_t>(stage1_.At(x));

    stage2_.Reset();
    for (int x = 0; x < 251; ++x) {
        j = (j + stage2_.At(x) + fold17[x % 17]) % 251;
        stage2_.Swap(x, static_cast<int>(j));
    }
    std::array<std::uint8_t, 23> fold23{};
    for (int x = 0; x < 251; ++x) fold23[x % 23] ^= static_cast<std::uint8_t>(stage2_.At(x));
    if (!secondKey.empty()) {
        for (std::size_t x = 0; x < 23; ++x) fold23[x] ^= static_cast<std::uint8_t>(keyByte(secondKey, x));
    }

    stage3_.Reset();
    for (int x = 0; x < 181; ++x) {
        j = (j + stage3_.At(x) + fold23[x % 23]) % 181;
        stage3_.Swap(x, static_cast<int>(j));
    }

    stage1_.ResetIndices();
    stage2_.ResetIndices();
    stage3_.ResetIndices();
    feedback_ = 0;
}

void CipherCore::EncryptBytes(std::span<char> data, const YieldHook& yield) {
    for (std::size_t start = 0; start < data.size(); start += kYieldInterval) {
        if (yield) yield();
        const std::size_t end = std::min(data.size(), start + kYieldInterval);
        std::uint8_t feedback = feedback_;
        for (std::size_t x = start; x < end; ++x) {
            feedback = static_cast<std::uint8_t>(static_cast<std::uint8_t>(data[x]) ^ NextKeyByte(feedback));
            data[x] = static_cast<char>(feedback);
        }
        feedback_ = feedback;
    }
}

void CipherCore::DecryptBytes(std::span<char> data, const YieldHook& yield) {
    for (std::size_t start = 0; start < data.size(); start += kYieldInterval) {
        if (yield) yield();
        const std::size_t end = std::min(data.size(), start + kYieldInterval);
        std::uint8_t feedback = feedback_;
        for (std::size_t x = start; x < end; ++x) {
            const std::uint8_t cipherByte = static_cast<std::uint8_t>(data[x]);
            data[x] = static_cast<char>(cipherByte ^ NextKeyByte(feedback));
            feedback = cipherByte;
        }
        feedback_ = feedback;
    }
}

}  // namespace relaydesk::cipher
