// The signing unit's texts (Base64, hexadecimal, key files) and the file signatures.
#include "platform/signing/Signing.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>

#include "cipher/Base64.h"
#include "platform/error/RuntimeError.h"
#include "platform/files/Files.h"
#include "platform/signing/KeyText.h"

namespace relaydesk::signing {
namespace {

constexpr const char* kMessageTag = "RDSIG1";
// The error number behind RefuseArgument, the RuntimeError 5 that bad keys and arguments raise.
constexpr std::int32_t kInvalidArgument = 5;

// The bytes when the text is Base64 of exactly `size` bytes.
std::optional<Bytes> Exactly(std::string_view text, std::size_t size) {
    std::optional<Bytes> bytes = FromBase64(text);
    if (!bytes || bytes->size() != size) return std::nullopt;
    return bytes;
}

// Returns -1 for any character that is not a hexadecimal digit. Digits in both cases are accepted.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void RefuseArgument(const std::string& description, const char* source) {
    throw RuntimeError(kInvalidArgument, description, source);
}

// The seed is copied into `key` before the halves are compared. On refusal, `key` may already hold
// decoded bytes, and its destructor wipes the seed.
void ReadSecretKey(std::string_view text, const char* source, SecretKey& key) {
    std::optional<Bytes> bytes = Exactly(text, kSecretKeySize);
    if (bytes) {
        std::memcpy(key.seed.data(), bytes->data(), key.seed.size());
        std::memcpy(key.publicKey.data(), bytes->data() + key.seed.size(), key.publicKey.size());
        // The decoded copy is wiped whether or not the halves match.
        ed25519::Wipe(bytes->data(), bytes->size());
        // A key whose halves do not belong together would sign what nothing verifies.
        if (ed25519::PublicKeyOf(key.seed) == key.publicKey) return;
    }
    // Reached both for text that is not 64 bytes of Base64 and for halves that do not match, with
    // one message for both.
    RefuseArgument("The secret key is not a key of 64 bytes in Base64", source);
}

// IsUsablePublicKey refuses non-canonical and small-order points, so every key returned here is
// one ed25519::Verify takes.
std::optional<ed25519::PublicKey> ReadPublicKey(std::string_view text) {
    std::optional<Bytes> bytes = Exactly(text, kPublicKeySize);
    if (!bytes || !ed25519::IsUsablePublicKey(bytes->data())) return std::nullopt;
    ed25519::PublicKey key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

std::string SignToText(const SecretKey& key, std::string_view message) {
    const ed25519::Signature signature = ed25519::Sign(key.seed, key.publicKey, message);
    return ToBase64(signature.data(), signature.size());
}

// A signature text that is not canonical Base64 of 64 bytes gives false, not an error.
bool VerifyText(const ed25519::PublicKey& publicKey, std::string_view signature, std::string_view message) {
    std::optional<Bytes> bytes = Exactly(signature, kSignatureSize);
    return bytes && ed25519::Verify(publicKey.data(), bytes->data(), message);
}

Digest DigestOfFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw RuntimeError(files::kFileNotFound, "File not found: " + path, "DigestOfFile");
    StreamingDigest digest;
    std::vector<char> buffer(256 * 1024);
    // The last read returns fewer bytes and sets eof. gcount still gives their count, so that
    // final piece is hashed, and a read of zero bytes adds nothing.
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        digest.Update(reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<std::size_t>(file.gcount()));
    }
    // The loop also ends on a read error. Only reaching eof shows that the whole file was read.
    if (!file.eof()) throw RuntimeError(files::kAccessError, "Path/File access error: " + path, "DigestOfFile");
    return digest.Finish();
}

std::string ToHex(const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // Two digits per byte, so a 32-byte digest gives 64 characters.
    text.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 15];
    }
    return text;
}

std::string DigestToHex(const Digest& digest) { return ToHex(digest.data(), digest.size()); }

std::optional<Digest> DigestFromHex(std::string_view text) {
    // Anything but exactly 64 characters is refused. Each pair is high half then low, so "ff"
    // gives 255.
    if (text.size() != kDigestSize * 2) return std::nullopt;
    Digest digest{};
    for (std::size_t i = 0; i < kDigestSize; ++i) {
        const int high = HexValue(text[2 * i]), low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return digest;
}

std::string ToBase64(const std::uint8_t* data, std::size_t size) {
    return cipher::Base64Encode(std::string_view(reinterpret_cast<const char*>(data), size), INT_MAX);
}

std::optional<Bytes> FromBase64(std::string_view text) {
    const std::string decoded = cipher::Base64Decode(text);
    // The decoder skips what is not Base64; only the one canonical spelling of the
    // bytes counts here.
    if (ToBase64(reinterpret_cast<const std::uint8_t*>(decoded.data()), decoded.size()) != text) return std::nullopt;
    // Re-encoding the decoded bytes and comparing them with the input refuses blanks, line breaks
    // and non-canonical padding.
    return Bytes(decoded.begin(), decoded.end());
}

// Each part is preceded, not followed, by a 0 byte. For example, tag "T" with parts "a" and "b"
// gives T, 0, a, 0, b, with no trailing 0.
std::string TaggedMessage(std::string_view tag, std::initializer_list<std::string_view> parts) {
    std::string message(tag);
    for (std::string_view part : parts) {
        message += '\0';
        message += part;
    }
    return message;
}

std::string SignedMessage(std::string_view fileName, std::string_view version, const Digest& digest) {
    // The digest goes in as its 32 raw bytes, not as hexadecimal.
    return TaggedMessage(kMessageTag,
                         {fileName, version, {reinterpret_cast<const char*>(digest.data()), digest.size()}});
}

std::string ReadKeyFile(const std::string& path) {
    // Trailing CR and LF are stripped, so Windows and Unix line endings read the same. Any other
    // blank stays, and FromBase64 later refuses it.
    std::string text = files::ReadAllText(path);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The seed comes from the random source and its public key is derived from it, so the two halves
// belong together. The 64-byte secret is wiped once encoded, and SecretKey's destructor wipes the
// seed.
KeyPair MakeKeyPair() {
    SecretKey key;
    ed25519::RandomBytes(key.seed.data(), key.seed.size());
    key.publicKey = ed25519::PublicKeyOf(key.seed);
    std::uint8_t secret[kSecretKeySize];
    std::memcpy(secret, key.seed.data(), key.seed.size());
    std::memcpy(secret + key.seed.size(), key.publicKey.data(), key.publicKey.size());
    KeyPair pair{ToBase64(key.publicKey.data(), key.publicKey.size()), ToBase64(secret, sizeof secret)};
    ed25519::Wipe(secret, sizeof secret);
    return pair;
}

std::string Sign(std::string_view secretKey, std::string_view fileName, std::string_view version,
                 const Digest& digest) {
    SecretKey key;
    ReadSecretKey(secretKey, "Sign", key);
    return SignToText(key, SignedMessage(fileName, version, digest));
}

bool Verify(std::string_view publicKey, std::string_view signature, std::string_view fileName,
            std::string_view version, const Digest& digest) {
    // A public key text that is no usable key gives false before the signature is looked at.
    std::optional<ed25519::PublicKey> key = ReadPublicKey(publicKey);
    return key && VerifyText(*key, signature, SignedMessage(fileName, version, digest));
}

bool VerifyWithAny(const std::vector<std::string>& publicKeys, std::string_view signature,
                   std::string_view fileName, std::string_view version, const Digest& digest) {
    // True as soon as one key verifies, which lets an old and a new root key both be accepted.
    return std::any_of(publicKeys.begin(), publicKeys.end(), [&](const std::string& key) {
        return Verify(key, signature, fileName, version, digest);
    });
}

bool IsAsPublished(const Expectation& expected, const Digest& digest) {
    // A malformed SHA256 text gives nothing, which never equals a digest, so the body fails.
    if (!expected.sha256.empty() && DigestFromHex(expected.sha256) != digest) return false;
    // Without public keys, the signature text is not looked at.
    if (expected.publicKeys.empty()) return true;
    return VerifyWithAny(expected.publicKeys, expected.signature, expected.fileName, expected.version, digest);
}

// True exactly when one of the two checks in IsAsPublished reads the digest.
bool NeedsDigest(const Expectation& expected) { return !expected.publicKeys.empty() || !expected.sha256.empty(); }

}  // namespace relaydesk::signing
