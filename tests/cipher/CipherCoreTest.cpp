// The stream cipher against its step-by-step model, and its chaining properties.
#include <gtest/gtest.h>

#include "cipher/CipherCore.h"
#include "tests/cipher/ReferenceModels.h"
#include "tests/cipher/TestData.h"

namespace relaydesk::cipher {
namespace {

std::string Encrypt(std::string_view key, std::string_view secondKey, std::string data) {
    CipherCore core;
    core.InitCipher(key, secondKey);
    core.EncryptBytes(data);
    return data;
}

std::string Decrypt(std::string_view key, std::string_view secondKey, std::string data) {
    CipherCore core;
    core.InitCipher(key, secondKey);
    core.DecryptBytes(data);
    return data;
}

TEST(CipherCore, MatchesStepByStepModelForManyKeys) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        const std::string key = testdata::RandomBytes(1 + seed * 13 % 600, seed);
        const std::string secondKey = seed % 3 == 0 ? testdata::RandomBytes(seed % 30 + 1, seed + 99) : "";
        const std::string data = testdata::RandomBytes(3000, seed + 7);
        reference::Cipher model;
        model.Init(key, secondKey);
        ASSERT_EQ(Encrypt(key, secondKey, data), model.Encrypt(data)) << "seed " << seed;
    }
}

TEST(CipherCore, KnownKeystreamOfAZeroMessage) {
    // Pinned bytes: enciphering zeros under "Quillmark" with no second key.
    const std::string cipher = Encrypt("Quillmark", "", std::string(8, '\0'));
    reference::Cipher model;
    model.Init("Quillmark", "");
    EXPECT_EQ(cipher, model.Encrypt(std::string(8, '\0')));
    EXPECT_EQ(cipher, std::string("\x25\x3b\x03\xf3\xd0\x05\xce\x90", 8));
}

TEST(CipherCore, SingleBytesAndBuffersAgree) {
    const std::string data = testdata::EnglishText(777, 3);
    CipherCore core;
    core.InitCipher("Elephant", "");
    std::string oneByOne;
    for (char c : data) oneByOne += static_cast<char>(core.EncryptByte(static_cast<std::uint8_t>(c)));
    EXPECT_EQ(core.FeedbackByte(), static_cast<std::uint8_t>(oneByOne.back()));
    EXPECT_EQ(oneByOne, Encrypt("Elephant", "", data));

    core.InitCipher("Elephant", "");
    EXPECT_EQ(core.FeedbackByte(), 0);
    std::string back;
    for (char c : oneByOne) back += static_cast<char>(core.DecryptByte(static_cast<std::uint8_t>(c)));
    EXPECT_EQ(back, data);
}

TEST(CipherCore, RoundTripsAnyBytes) {
    for (std::uint32_t seed = 0; seed < 10; ++seed) {
        const std::string key = testdata::RandomBytes(5 + seed, seed);
        const std::string data = testdata::RandomBytes(seed * 1000, seed + 1);
        EXPECT_EQ(Decrypt(key, "", Encrypt(key, "", data)), data);
    }
    EXPECT_EQ(Encrypt("Elephant", "", ""), "");
}

TEST(CipherCore, ChangedPlainByteChangesEverythingAfterIt) {
    const std::string data = testdata::EnglishText(400, 5);
    std::string changed = data;
    changed[100] ^= 0x20;
    const std::string a = Encrypt("Elephant", "", data), b = Encrypt("Elephant", "", changed);
    EXPECT_EQ(a.substr(0, 100), b.substr(0, 100));
    EXPECT_NE(a[100], b[100]);
    int equalAfter = 0;
    for (std::size_t x = 101; x < a.size(); ++x) equalAfter += a[x] == b[x];
    EXPECT_LT(equalAfter, 20);  // about 300/256 by chance
}

TEST(CipherCore, ChangedCipherByteSpoilsTheRestOnDeciphering) {
    const std::string data = testdata::EnglishText(400, 6);
    std::string cipher = Encrypt("Elephant", "", data);
    cipher[50] ^= 1;
    const std::string back = Decrypt("Elephant", "", cipher);
    EXPECT_EQ(back.substr(0, 50), data.substr(0, 50));
    EXPECT_NE(back[50], data[50]);
    EXPECT_NE(back.substr(51), data.substr(51));
}

TEST(CipherCore, KeyBytesBeyond463AreNotUsed) {
    const std::string base = testdata::RandomBytes(463, 11);
    const std::string data = testdata::RandomBytes(200, 12);
    EXPECT_EQ(Encrypt(base + "tail one", "", data), Encrypt(base + "other tail", "", data));
    EXPECT_NE(Encrypt(base.substr(0, 462) + "x", "", data), Encrypt(base.substr(0, 462) + "y", "", data));
}

TEST(CipherCore, SecondKeyChangesTheKeystreamOnlyWhenNotEmpty) {
    const std::string data = testdata::RandomBytes(200, 13);
    EXPECT_NE(Encrypt("Elephant", "second", data), Encrypt("Elephant", "", data));
    EXPECT_EQ(Encrypt("aaaaa", "", data), Encrypt(std::string(1, 'a'), "", data));  // repeated keys are just keys
}

TEST(CipherCore, YieldsOnceEvery5000Bytes) {
    const std::pair<std::size_t, int> cases[] = {{0, 0}, {1, 1}, {5000, 1}, {5001, 2}, {12345, 3}};
    for (auto [size, yields] : cases) {
        int calls = 0;
        std::string data(size, 'x');
        CipherCore core;
        core.InitCipher("Elephant", "");
        core.EncryptBytes(data, [&] { ++calls; });
        EXPECT_EQ(calls, yields) << size;
    }
}

}  // namespace
}  // namespace relaydesk::cipher
