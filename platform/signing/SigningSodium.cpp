// The signing unit on libsodium: SHA-256 and pure Ed25519.
#include "platform/signing/Signing.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

#include "platform/error/RuntimeError.h"
#include "platform/files/Files.h"

namespace relaydesk::signing {
namespace {

constexpr const char* kMessageTag = "RDSIG1";
constexpr std::int32_t kInvalidArgument = 5;

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) throw RuntimeError(51, "The cryptography library could not start", "Signing");
    });
}

// The decoded bytes when the text is Base64 of exactly `size` bytes.
std::optional<Bytes> exactly(std::string_view text, std::size_t size) {
    std::optional<Bytes> bytes = FromBase64(text);
    if (!bytes || bytes->size() != size) return std::nullopt;
    return bytes;
}

}  // namespace

struct StreamingDigest::State {
    crypto_hash_sha256_state sha;
};

StreamingDigest::StreamingDigest() : state_(std::make_unique<State>()) {
    initialiseOnce();
    crypto_hash_sha256_init(&state_->sha);
}

StreamingDigest::~StreamingDigest() = default;

void StreamingDigest::Update(const std::uint8_t* data, std::size_t size) {
    crypto_hash_sha256_update(&state_->sha, data, size);
}

Digest StreamingDigest::Finish() {
    Digest digest{};
    crypto_hash_sha256_final(&state_->sha, digest.data());
    crypto_hash_sha256_init(&state_->sha);
    return digest;
}

Digest DigestOfFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw RuntimeError(files::kFileNotFound, "File not found: " + path, "DigestOfFile");
    StreamingDigest digest;
    std::vector<char> buffer(256 * 1024);
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        digest.Update(reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<std::size_t>(file.gcount()));
    }
    if (!file.eof()) throw RuntimeError(files::kAccessError, "Path/File access error: " + path, "DigestOfFile");
    return digest.Finish();
}

std::string DigestToHex(const Digest& digest) {
    char text[kDigestSize * 2 + 1];
    sodium_bin2hex(text, sizeof text, digest.data(), digest.size());
    return text;
}

std::optional<Digest> DigestFromHex(std::string_view text) {
    if (text.size() != kDigestSize * 2) return std::nullopt;
    Digest digest{};
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_hex2bin(digest.data(), digest.size(), text.data(), text.size(), nullptr, &length, &end) != 0 ||
        length != kDigestSize || end != text.data() + text.size())
        return std::nullopt;
    return digest;
}

std::string ToBase64(const std::uint8_t* data, std::size_t size) {
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::optional<Bytes> FromBase64(std::string_view text) {
    initialiseOnce();
    Bytes bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    // Only the one canonical spelling of these bytes counts.
    if (ToBase64(bytes.data(), bytes.size()) != text) return std::nullopt;
    return bytes;
}

std::string SignedMessage(std::string_view fileName, std::string_view version, const Digest& digest) {
    std::string message(kMessageTag);
    message += '\0';
    message += fileName;
    message += '\0';
    message += version;
    message += '\0';
    message.append(reinterpret_cast<const char*>(digest.data()), digest.size());
    return message;
}

std::string ReadKeyFile(const std::string& path) {
    std::string text = files::ReadAllText(path);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

KeyPair MakeKeyPair() {
    initialiseOnce();
    std::uint8_t publicKey[crypto_sign_PUBLICKEYBYTES];
    std::uint8_t secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    KeyPair pair{ToBase64(publicKey, sizeof publicKey), ToBase64(secretKey, sizeof secretKey)};
    sodium_memzero(secretKey, sizeof secretKey);
    return pair;
}

std::string Sign(std::string_view secretKey, std::string_view fileName, std::string_view version,
                 const Digest& digest) {
    initialiseOnce();
    std::optional<Bytes> secret = exactly(secretKey, crypto_sign_SECRETKEYBYTES);
    if (!secret) throw RuntimeError(kInvalidArgument, "The secret key is not a key of 64 bytes in Base64", "Sign");
    const std::string message = SignedMessage(fileName, version, digest);
    std::uint8_t signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const std::uint8_t*>(message.data()), message.size(),
                         secret->data());
    sodium_memzero(secret->data(), secret->size());
    return ToBase64(signature, sizeof signature);
}

bool Verify(std::string_view publicKey, std::string_view signature, std::string_view fileName,
            std::string_view version, const Digest& digest) {
    initialiseOnce();
    std::optional<Bytes> key = exactly(publicKey, crypto_sign_PUBLICKEYBYTES);
    std::optional<Bytes> sig = exactly(signature, crypto_sign_BYTES);
    if (!key || !sig) return false;
    const std::string message = SignedMessage(fileName, version, digest);
    return crypto_sign_verify_detached(sig->data(), reinterpret_cast<const std::uint8_t*>(message.data()),
                                       message.size(), key->data()) == 0;
}

bool IsAsPublished(const Expectation& expected, const Digest& digest) {
    if (!expected.sha256.empty()) {
        std::optional<Digest> published = DigestFromHex(expected.sha256);
        if (!published || sodium_memcmp(published->data(), digest.data(), kDigestSize) != 0) return false;
    }
    if (expected.publicKeys.empty()) return true;
    for (const std::string& key : expected.publicKeys) {
        if (Verify(key, expected.signature, expected.fileName, expected.version, digest)) return true;
    }
    return false;
}

bool NeedsDigest(const Expectation& expected) { return !expected.publicKeys.empty() || !expected.sha256.empty(); }

}  // namespace relaydesk::signing
