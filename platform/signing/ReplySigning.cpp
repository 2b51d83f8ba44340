// Signed list replies: nonces, reply-key certificates and reply signatures.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/signing/KeyText.h"
#include "platform/signing/Signing.h"

namespace relaydesk::signing {
namespace {

// Each signed message starts with its own tag and then a 0 byte. So "RDKEY1", "RDREPLY1" and the
// file tag "RDSIG1" keep a certificate's bytes from ever equalling a reply's or a file's signed
// bytes.
constexpr std::string_view kCertificateTag = "RDKEY1";
constexpr std::string_view kReplyTag = "RDREPLY1";
constexpr std::size_t kDateSize = 10;  // YYYY-MM-DD
// Tag, 0, key, 0, date.
constexpr std::size_t kCertificateMessageSize = kCertificateTag.size() + 1 + kPublicKeySize + 1 + kDateSize;

// Reads decimal digits with no check of its own. IsCalendarDate calls it only on at most four
// characters already checked to be digits, so the value cannot overflow.
int Digits(std::string_view text) {
    int value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return value;
}

// "YYYY-MM-DD" naming a day of the calendar.
bool IsCalendarDate(std::string_view text) {
    // The dashes and digit positions are checked before any digit is read.
    if (text.size() != kDateSize || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    // year_month_day::ok refuses impossible days. For example, 2023-02-29 fails because February
    // has 28 days that year, while 2024-02-29 passes; month 00 or 13 and day 00 fail too.
    const std::chrono::year_month_day day{std::chrono::year{Digits(text.substr(0, 4))},
                                          std::chrono::month{static_cast<unsigned>(Digits(text.substr(5, 2)))},
                                          std::chrono::day{static_cast<unsigned>(Digits(text.substr(8, 2)))}};
    return day.ok();
}

// The parts of a certificate, read from its text when it has exactly the form of one.
struct Certificate {
    Bytes message;  // the certified bytes
    ed25519::PublicKey replyKey{};
    // Kept as text, because VerifyReply compares it with today's date as text.
    std::string expiry;
    // The 64 bytes after the certified message.
    Bytes rootSignature;
};

// Takes only Base64 of exactly 6+1+32+1+10 = 50 message bytes plus a 64-byte root signature, 114
// in all. A wrong length, tag, separator or date, or an unusable reply key, gives nothing. The
// root signature itself is not checked here.
std::optional<Certificate> ReadCertificate(std::string_view text) {
    std::optional<Bytes> bytes = FromBase64(text);
    if (!bytes || bytes->size() != kCertificateMessageSize + kSignatureSize) return std::nullopt;
    const std::string_view all(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // keyAt is 7, after the tag and its 0 byte. dateAt is 7+32+1 = 40.
    const std::size_t keyAt = kCertificateTag.size() + 1;
    const std::size_t dateAt = keyAt + kPublicKeySize + 1;
    if (all.substr(0, kCertificateTag.size()) != kCertificateTag || all[keyAt - 1] != '\0' ||
        all[dateAt - 1] != '\0')
        return std::nullopt;
    Certificate certificate;
    certificate.expiry = all.substr(dateAt, kDateSize);
    if (!IsCalendarDate(certificate.expiry) || !ed25519::IsUsablePublicKey(bytes->data() + keyAt))
        return std::nullopt;
    std::copy_n(bytes->begin() + keyAt, kPublicKeySize, certificate.replyKey.begin());
    certificate.message.assign(bytes->begin(), bytes->begin() + kCertificateMessageSize);
    certificate.rootSignature.assign(bytes->begin() + kCertificateMessageSize, bytes->end());
    return certificate;
}

// A root key text that is no usable key is skipped rather than failing the check. The search stops
// at the first root whose signature verifies.
bool IsCertifiedByAny(const std::vector<std::string>& rootPublicKeys, const Certificate& certificate) {
    const std::string_view message(reinterpret_cast<const char*>(certificate.message.data()),
                                   certificate.message.size());
    return std::any_of(rootPublicKeys.begin(), rootPublicKeys.end(), [&](const std::string& text) {
        std::optional<ed25519::PublicKey> root = ReadPublicKey(text);
        return root && ed25519::Verify(root->data(), certificate.rootSignature.data(), message);
    });
}

}  // namespace

// The 16 random bytes become 32 hexadecimal digits.
std::string MakeNonce() {
    std::uint8_t bytes[kNonceSize];
    ed25519::RandomBytes(bytes, sizeof bytes);
    return ToHex(bytes, sizeof bytes);
}

// The key bytes go in unchecked. A key of another length gives a message that ReadCertificate
// would refuse.
std::string CertificateMessage(const Bytes& replyPublicKey, std::string_view expiry) {
    return TaggedMessage(kCertificateTag,
                         {{reinterpret_cast<const char*>(replyPublicKey.data()), replyPublicKey.size()}, expiry});
}

// The root key is read first, so a bad root key is reported before a bad reply key or expiry.
std::string Certify(std::string_view rootSecretKey, std::string_view replyPublicKey, std::string_view expiry) {
    SecretKey root;
    ReadSecretKey(rootSecretKey, "Certify", root);
    std::optional<ed25519::PublicKey> reply = ReadPublicKey(replyPublicKey);
    if (!reply) RefuseArgument("The reply key is not a public key of 32 bytes in Base64", "Certify");
    if (!IsCalendarDate(expiry)) RefuseArgument("The expiry is not a date YYYY-MM-DD", "Certify");
    std::string certificate = CertificateMessage(Bytes(reply->begin(), reply->end()), expiry);
    const ed25519::Signature signature = ed25519::Sign(root.seed, root.publicKey, certificate);
    // The raw signature follows the message before encoding, giving the 114-byte layout
    // ReadCertificate splits.
    certificate.append(signature.begin(), signature.end());
    return ToBase64(reinterpret_cast<const std::uint8_t*>(certificate.data()), certificate.size());
}

std::string ReplyMessage(std::string_view nonce, std::string_view body) {
    return TaggedMessage(kReplyTag, {nonce, body});
}

std::string SignReply(std::string_view replySecretKey, std::string_view nonce, std::string_view body) {
    SecretKey key;
    ReadSecretKey(replySecretKey, "SignReply", key);
    return SignToText(key, ReplyMessage(nonce, body));
}

ReplyCheck VerifyReply(const std::vector<std::string>& rootPublicKeys, std::string_view keyHeader,
                       std::string_view signatureHeader, std::string_view nonce, std::string_view body,
                       std::string_view todayUtc) {
    // Either header being empty means unsigned, and nothing is decoded.
    if (keyHeader.empty() || signatureHeader.empty()) return ReplyCheck::kUnsigned;
    const std::optional<Certificate> certificate = ReadCertificate(keyHeader);
    if (!certificate) return ReplyCheck::kBadCertificate;
    if (!IsCertifiedByAny(rootPublicKeys, *certificate)) return ReplyCheck::kUnknownRoot;
    // Both are "YYYY-MM-DD", so their order as texts is the order of the days.
    if (!IsCalendarDate(todayUtc) || todayUtc > certificate->expiry) return ReplyCheck::kExpired;
    // The reply signature is checked only with the certified key, after the certificate's form,
    // root and expiry have all passed.
    if (!VerifyText(certificate->replyKey, signatureHeader, ReplyMessage(nonce, body)))
        return ReplyCheck::kBadSignature;
    return ReplyCheck::kGood;
}

std::string TodayUtc() {
    // system_clock counts from the UTC epoch, so flooring to days gives the UTC day.
    const std::chrono::year_month_day today{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
    // 16 bytes hold the 10 characters and the terminator, and snprintf truncates rather than
    // overruns.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(today.year()),
                  static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day()));
    return text;
}

}  // namespace relaydesk::signing
