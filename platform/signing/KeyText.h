#pragma once
// Keys and signatures as their Base64 texts, for the signing unit's two kinds of
// signature (files, and list replies with their key certificates).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/signing/Ed25519.h"

namespace relaydesk::signing {

// A secret key of relaydesk-sign: the 32-byte seed, then its 32-byte public key.
// Wiped when it goes.
struct SecretKey {
    ed25519::Seed seed{};
    ed25519::PublicKey publicKey{};
    SecretKey() = default;
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    ~SecretKey() { ed25519::Wipe(seed.data(), seed.size()); }
};

// The key of a text that is Base64 of 64 bytes whose second half is the public key of
// its first. Raises RuntimeError 5 (naming `source`) otherwise.
void ReadSecretKey(std::string_view text, const char* source, SecretKey& key);

// The public key of a text that is Base64 of 32 bytes that make a usable key.
std::optional<ed25519::PublicKey> ReadPublicKey(std::string_view text);

// Base64 of the signature of `message`.
std::string SignToText(const SecretKey& key, std::string_view message);

// Whether `signature` is Base64 of 64 bytes that `publicKey` verifies over `message`.
bool VerifyText(const ed25519::PublicKey& publicKey, std::string_view signature, std::string_view message);

// The bytes of a signed message: the tag, then each part after a 0 byte.
std::string TaggedMessage(std::string_view tag, std::initializer_list<std::string_view> parts);

// Lower-case hexadecimal digits, two a byte.
std::string ToHex(const std::uint8_t* data, std::size_t size);

// Raises RuntimeError 5 with this description and source.
[[noreturn]] void RefuseArgument(const std::string& description, const char* source);

}  // namespace relaydesk::signing
