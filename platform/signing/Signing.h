#pragma once
// What makes a downloaded file and a file list trustworthy: a file's SHA-256 digest,
// taken while the body streams in, and the vendor's Ed25519 signature over that digest
// bound to the file's name and version; a list reply's signature by a reply key that
// one of the vendor's root keys has certified.
//
// The signed message is "RDSIG1", a 0 byte, the file name (its ANSI bytes), a 0 byte,
// the version ("a.b.c"), a 0 byte, then the 32-byte SHA-256 of the file. Binding the
// name and version stops a signed older or other file from being passed off as this
// one. Keys and signatures travel as Base64 text (standard alphabet, with padding, no
// line breaks): a public key of 32 bytes, a secret key of 64 bytes (the 32-byte secret
// seed followed by its public key), a signature of 64.
//
// The vendor's root key (kept offline) signs files and reply-key certificates; the list
// server holds only a reply key, whose certificate it sends with every list reply.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace relaydesk::signing {

inline constexpr std::size_t kDigestSize = 32;
inline constexpr std::size_t kPublicKeySize = 32;
inline constexpr std::size_t kSecretKeySize = 64;
inline constexpr std::size_t kSignatureSize = 64;

using Digest = std::array<std::uint8_t, kDigestSize>;
using Bytes = std::vector<std::uint8_t>;

// SHA-256 over bytes that arrive piece by piece; no piece is kept.
class StreamingDigest {
public:
    StreamingDigest();
    ~StreamingDigest();
    StreamingDigest(const StreamingDigest&) = delete;
    StreamingDigest& operator=(const StreamingDigest&) = delete;

    void Update(const std::uint8_t* data, std::size_t size);
    // The digest of everything given so far; the object then starts afresh.
    Digest Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The SHA-256 of a whole file, read piece by piece. Raises RuntimeError 53 or 75 when
// the file cannot be read.
Digest DigestOfFile(const std::string& path);

// 64 lower-case hexadecimal digits.
std::string DigestToHex(const Digest& digest);
// 64 hexadecimal digits in either case, nothing else; otherwise nothing.
std::optional<Digest> DigestFromHex(std::string_view text);

// Base64 with the standard alphabet and padding, no line breaks.
std::string ToBase64(const std::uint8_t* data, std::size_t size);
// The bytes of such a text, or nothing when it is not one (wrong characters, padding,
// line breaks or blanks).
std::optional<Bytes> FromBase64(std::string_view text);

// The bytes the vendor signs for a file.
std::string SignedMessage(std::string_view fileName, std::string_view version, const Digest& digest);

// The key in a key file of relaydesk-sign (one line of Base64), without its line
// break. Raises RuntimeError 53 or 75 when the file cannot be read.
std::string ReadKeyFile(const std::string& path);

struct KeyPair {
    std::string publicKey;  // Base64 of 32 bytes
    std::string secretKey;  // Base64 of 64 bytes
};
KeyPair MakeKeyPair();

// The SIGNATURE text of a file. Raises RuntimeError 5 when the secret key is no key.
std::string Sign(std::string_view secretKey, std::string_view fileName, std::string_view version,
                 const Digest& digest);

// True only when `signature` is the Base64 of a signature that `publicKey` (Base64)
// verifies over the message of this name, version and digest.
bool Verify(std::string_view publicKey, std::string_view signature, std::string_view fileName,
            std::string_view version, const Digest& digest);
// The same, true when any of the keys verifies it (a vendor moving to a new root key
// has both known for a while).
bool VerifyWithAny(const std::vector<std::string>& publicKeys, std::string_view signature,
                   std::string_view fileName, std::string_view version, const Digest& digest);

// What the file list and the configuration say a download must be. Empty texts are
// absent ones.
struct Expectation {
    std::vector<std::string> publicKeys;  // the vendor's root keys; none when none is known
    std::string sha256;                   // the SHA256 child of the file's entry
    std::string signature;                // the SIGNATURE child
    std::string fileName;
    std::string version;
};

// Whether a body with this digest is the file the vendor published: with public keys
// the signature must be there and one of them must verify it (and a SHA256 that is
// given must match too); without any, a SHA256 that is given must match. With neither,
// any body passes.
bool IsAsPublished(const Expectation& expected, const Digest& digest);

// Whether IsAsPublished looks at the digest at all: with neither a public key nor a
// SHA256 any body passes, so a download need not take its digest.
bool NeedsDigest(const Expectation& expected);

// ---- Signed list replies ----
//
// The list request carries a fresh nonce; the reply carries the reply key's
// certificate (header Relaydesk-Key) and the reply key's signature over the nonce and
// the body (header Relaydesk-Signature). A certificate is Base64 of its message
// (CertificateMessage) followed by the 64-byte root signature over that message.

inline constexpr std::size_t kNonceSize = 16;

// A fresh nonce: 32 lower-case hexadecimal digits (kNonceSize bytes from the system's
// random source).
std::string MakeNonce();

// "RDKEY1", 0, the reply key's 32 bytes, 0, the expiry date "YYYY-MM-DD" (UTC): the
// bytes a root key certifies. Takes the key and the date as they are.
std::string CertificateMessage(const Bytes& replyPublicKey, std::string_view expiry);

// The certificate text of a reply key (Base64) until `expiry` (the last day it is
// good, "YYYY-MM-DD", UTC), signed with a root secret key (Base64). Raises
// RuntimeError 5 when either key is no key or the expiry is no calendar date.
std::string Certify(std::string_view rootSecretKey, std::string_view replyPublicKey, std::string_view expiry);

// "RDREPLY1", 0, the nonce, 0, the body's bytes exactly: what a reply key signs.
std::string ReplyMessage(std::string_view nonce, std::string_view body);

// The Relaydesk-Signature text of a reply body for this nonce. Raises RuntimeError 5
// when the secret key is no key.
std::string SignReply(std::string_view replySecretKey, std::string_view nonce, std::string_view body);

enum class ReplyCheck {
    kGood,            // certified by a root key, not expired, signed for this nonce and body
    kUnsigned,        // a header is missing (empty)
    kBadCertificate,  // the key header is not a certificate
    kUnknownRoot,     // no root key has signed the certificate
    kExpired,         // today is after the certificate's expiry date
    kBadSignature,    // the reply key has not signed this nonce and body
};

// Checks a reply in that order: both headers there, the certificate's form, its root
// signature, its expiry against `todayUtc` ("YYYY-MM-DD"; the expiry day itself is
// still good, and a `todayUtc` that is no date counts as expired), the reply signature.
ReplyCheck VerifyReply(const std::vector<std::string>& rootPublicKeys, std::string_view keyHeader,
                       std::string_view signatureHeader, std::string_view nonce, std::string_view body,
                       std::string_view todayUtc);

// Today's date in UTC, "YYYY-MM-DD".
std::string TodayUtc();

}  // namespace relaydesk::signing
