// Signed list replies on libsodium (stand-in until the signing unit moves libraries).
#include <sodium.h>

#include <ctime>

#include "platform/error/RuntimeError.h"
#include "platform/signing/Signing.h"

namespace relaydesk::signing {
namespace {

// Canonical Base64 only, and exactly `size` decoded bytes; anything else gives nothing.
std::optional<Bytes> exactly(std::string_view text, std::size_t size) {
    std::optional<Bytes> bytes = FromBase64(text);
    if (!bytes || bytes->size() != size) return std::nullopt;
    return bytes;
}

// Starts libsodium on every call. sodium_init returns 1 when it has already started, so only a
// negative result is a failure.
std::string SignBytes(std::string_view secretKey, const std::string& message) {
    if (sodium_init() < 0) throw RuntimeError(51, "The cryptography library could not start", "Signing");
    std::optional<Bytes> secret = exactly(secretKey, kSecretKeySize);
    if (!secret) throw RuntimeError(5, "The secret key is not a key of 64 bytes in Base64", "Sign");
    std::uint8_t signature[kSignatureSize];
    // libsodium's 64-byte secret key is the seed followed by its public key, the same layout
    // relaydesk-sign writes. The detached form writes just the 64 signature bytes.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const std::uint8_t*>(message.data()), message.size(),
                         secret->data());
    return ToBase64(signature, sizeof signature);
}

bool VerifyBytes(const std::uint8_t* key, const std::uint8_t* signature, const std::string& message) {
    // libsodium returns 0 only when the signature verifies.
    return crypto_sign_verify_detached(signature, reinterpret_cast<const std::uint8_t*>(message.data()),
                                       message.size(), key) == 0;
}

constexpr std::size_t kDateSize = 10;
// The tag includes its 0 byte, so a certificate message is 7+32+1+10 = 50 bytes.
constexpr std::string_view kCertificateTag("RDKEY1\0", 7);
constexpr std::size_t kCertificateSize = kCertificateTag.size() + kPublicKeySize + 1 + kDateSize;

bool IsDate(std::string_view text) {
    if (text.size() != kDateSize || text[4] != '-' || text[7] != '-') return false;
    // Digits are checked at every position but the dashes, so stoi below sees only four digits.
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9') return false;
    const int month = (text[5] - '0') * 10 + (text[6] - '0');
    const int day = (text[8] - '0') * 10 + (text[9] - '0');
    const int year = std::stoi(std::string(text.substr(0, 4)));
    if (month < 1 || month > 12 || day < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: 2000 is a leap year and 1900 is not. So 2000-02-29 passes and
    // 1900-02-29 fails.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace

// Hexadecimal is written inline, high half then low. A byte of 165 gives "a5", so 16 bytes give 32
// digits.
std::string MakeNonce() {
    if (sodium_init() < 0) throw RuntimeError(51, "The cryptography library could not start", "Signing");
    std::uint8_t bytes[kNonceSize];
    randombytes_buf(bytes, sizeof bytes);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// The tag constant already holds the first 0 byte, so only the second is added. The result is tag,
// 0, key, 0, date.
std::string CertificateMessage(const Bytes& replyPublicKey, std::string_view expiry) {
    std::string message(kCertificateTag);
    message.append(replyPublicKey.begin(), replyPublicKey.end());
    message += '\0';
    message.append(expiry);
    return message;
}

// The reply key and expiry are checked before the root key is read; SignBytes then reports a bad
// root key with its own message.
std::string Certify(std::string_view rootSecretKey, std::string_view replyPublicKey, std::string_view expiry) {
    std::optional<Bytes> key = exactly(replyPublicKey, kPublicKeySize);
    if (!key || !IsDate(expiry)) throw RuntimeError(5, "Invalid procedure call or argument", "Certify");
    const std::string message = CertificateMessage(*key, expiry);
    // SignBytes returns Base64 or throws, so decoding its text gives the 64 raw bytes to append.
    std::optional<Bytes> signature = FromBase64(SignBytes(rootSecretKey, message));
    std::string whole = message;
    whole.append(signature->begin(), signature->end());
    return ToBase64(reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size());
}

std::string ReplyMessage(std::string_view nonce, std::string_view body) {
    std::string message("RDREPLY1\0", 9);
    message.append(nonce);
    message += '\0';
    message.append(body);
    return message;
}

std::string SignReply(std::string_view replySecretKey, std::string_view nonce, std::string_view body) {
    return SignBytes(replySecretKey, ReplyMessage(nonce, body));
}

ReplyCheck VerifyReply(const std::vector<std::string>& rootPublicKeys, std::string_view keyHeader,
                       std::string_view signatureHeader, std::string_view nonce, std::string_view body,
                       std::string_view todayUtc) {
    if (keyHeader.empty() || signatureHeader.empty()) return ReplyCheck::kUnsigned;
    // 114 bytes: 50 of message, then 64 of root signature.
    std::optional<Bytes> certificate = exactly(keyHeader, kCertificateSize + kSignatureSize);
    if (!certificate) return ReplyCheck::kBadCertificate;
    const std::string message(certificate->begin(), certificate->begin() + kCertificateSize);
    // The expiry is the last 10 message bytes, starting at offset 40.
    const std::string_view expiry = std::string_view(message).substr(kCertificateSize - kDateSize);
    // The tag comparison covers its own 0 byte; the second 0 byte sits at 7+32 = 39.
    if (std::string_view(message).substr(0, kCertificateTag.size()) != kCertificateTag ||
        message[kCertificateTag.size() + kPublicKeySize] != '\0' || !IsDate(expiry))
        return ReplyCheck::kBadCertificate;
    // A library that cannot start counts as a bad certificate instead of raising an error.
    if (sodium_init() < 0) return ReplyCheck::kBadCertificate;
    bool certified = false;
    // Every root key is tried, even after one verifies. A root text that is not 32 bytes of Base64
    // is skipped.
    for (const std::string& root : rootPublicKeys) {
        std::optional<Bytes> rootKey = exactly(root, kPublicKeySize);
        if (rootKey && VerifyBytes(rootKey->data(), certificate->data() + kCertificateSize, message)) certified = true;
    }
    if (!certified) return ReplyCheck::kUnknownRoot;
    // Both dates are "YYYY-MM-DD", so text order is day order, and the expiry day itself still
    // passes.
    if (todayUtc > expiry) return ReplyCheck::kExpired;
    std::optional<Bytes> signature = exactly(signatureHeader, kSignatureSize);
    // The reply key is the 32 bytes right after the tag, at offset 7.
    const std::uint8_t* replyKey = certificate->data() + kCertificateTag.size();
    if (!signature || !VerifyBytes(replyKey, signature->data(), ReplyMessage(nonce, body)))
        return ReplyCheck::kBadSignature;
    return ReplyCheck::kGood;
}

std::string TodayUtc() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r fills the broken-down UTC time into a local struct.
    gmtime_r(&now, &utc);
    char text[16];
    // "%Y-%m-%d" writes 10 characters for a four-digit year, well inside the 16-byte buffer.
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

}  // namespace relaydesk::signing
