/*
 * Tests the signing layer end to end, from the SHA-256 digest and the Base64 and hex texts through
 * Ed25519 keys, signatures of a download's name, version and digest, and the certificates and
 * signed replies of the list service. Every public call's result is checked against a known
 * answer, a second route to the same bytes, or a table of cases with one field changed at a time.
 * The ReplySigning fixture makes fresh root, reply and other-vendor key pairs and a nonce for each
 * test, so no test depends on another's keys. Refusals of bad input show up either as false, as a
 * ReplyCheck outcome or as a thrown RuntimeError.
 */
#include "platform/signing/Signing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "platform/error/RuntimeError.h"
#include "platform/files/Files.h"
#include "platform/signing/Ed25519.h"
#include "platform/signing/KeyText.h"
#include "tests/support/TempDir.h"

namespace relaydesk::signing {
namespace {

// Hashes a whole text through a single Update and Finish; other tests compare their piecewise,
// reused or file-based digests against this one.
Digest digestOf(const std::string& text) {
    StreamingDigest digest;
    digest.Update(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return digest.Finish();
}

// Checks the two fixed answers first, then that feeding the same bytes in pieces, or from a file,
// gives the same digest as one call.
TEST(Digest, IsSha256WhetherGivenWholeOrInPiecesOrReadFromAFile) {
    EXPECT_EQ(DigestToHex(digestOf("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(DigestToHex(digestOf("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    std::string text(300000, '\0');
    // Fills the 300000 bytes with a varied pattern rather than zeros, so that a piece handled in
    // the wrong order or twice would change the digest.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7 + i / 977);
    StreamingDigest pieces;
    // 1021 is not a multiple of SHA-256's 64-byte block, so pieces straddle block edges: 300000
    // bytes give 294 pieces, the last of them 300000 - 293 * 1021 = 847 bytes.
    for (std::size_t at = 0; at < text.size(); at += 1021) {
        const std::size_t size = std::min<std::size_t>(1021, text.size() - at);
        pieces.Update(reinterpret_cast<const std::uint8_t*>(text.data() + at), size);
    }
    EXPECT_EQ(pieces.Finish(), digestOf(text));

    testing::TempDir dir;
    // Writes the text to a file in the temporary folder so that DigestOfFile reads real disk
    // bytes, not an in-memory copy.
    files::ReplaceFileContents(dir.file("f"), text);
    EXPECT_EQ(DigestOfFile(dir.file("f")), digestOf(text));
    // A file that does not exist must throw RuntimeError, not yield some digest.
    EXPECT_THROW(DigestOfFile(dir.file("missing")), RuntimeError);
}

TEST(Digest, HexReadsEitherCaseAndNothingElse) {
    const std::string lower = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::string upper = lower;
    // Upper-cases every hex letter; digits are left alone by toupper.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(DigestFromHex(lower));
    EXPECT_EQ(DigestFromHex(upper), DigestFromHex(lower));
    EXPECT_EQ(*DigestFromHex(lower), digestOf("abc"));
    // Each bad text breaks exactly one rule: 63 characters, 65 characters, a non-hex 'g', a
    // leading space in a 64-character text, and an empty text.
    for (const std::string& bad : {lower.substr(1), lower + "0", lower.substr(1) + "g", " " + lower.substr(1),
                                   std::string()}) {
        EXPECT_FALSE(DigestFromHex(bad)) << bad;
    }
}

TEST(Base64, OnlyTheCanonicalTextOfTheStandardAlphabetIsRead) {
    const std::uint8_t bytes[] = {0xfb, 0xff, 0x00, 0x41};
    EXPECT_EQ(ToBase64(bytes, 4), "+/8AQQ==");
    ASSERT_TRUE(FromBase64("+/8AQQ=="));
    EXPECT_EQ(*FromBase64("+/8AQQ=="), Bytes(bytes, bytes + 4));
    // Refused in turn: missing padding, the URL-safe alphabet, a line break inside, a trailing
    // space, and "QR==", whose unused low bits are not zero, so only one spelling per byte string
    // is accepted.
    for (const char* bad : {"+/8AQQ", "-_8AQQ==", "+/8A\nQQ==", "+/8AQQ== ", "+/8AQR=="}) {
        EXPECT_FALSE(FromBase64(bad)) << bad;
    }
}

TEST(Signature, TheMessageBindsNameVersionAndDigest) {
    const Digest digest = digestOf("abc");
    const std::string message = SignedMessage("Setup.exe", "3.0.1", digest);
    // The literal is split after each "\0" so that the next digit is not read into an octal
    // escape; 7 + 10 + 6 = 23 bytes of tag, name and version, each ended by a zero byte, then the
    // 32 digest bytes.
    EXPECT_EQ(message, std::string("RDSIG1\0Setup.exe\0" "3.0.1\0", 23) +
                           std::string(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

TEST(Signature, VerifiesOnlyForTheKeyNameVersionAndDigestItWasMadeFor) {
    const KeyPair vendor = MakeKeyPair();
    const KeyPair other = MakeKeyPair();
    // The key texts are Base64 and decode to the fixed sizes the library declares.
    EXPECT_EQ(FromBase64(vendor.publicKey)->size(), kPublicKeySize);
    EXPECT_EQ(FromBase64(vendor.secretKey)->size(), kSecretKeySize);
    const Digest digest = digestOf("installer bytes");
    const std::string signature = Sign(vendor.secretKey, "Setup.exe", "3.0.1", digest);
    EXPECT_EQ(FromBase64(signature)->size(), kSignatureSize);

    std::string damaged = signature;
    // Swaps one Base64 character for a different one whatever it was, so the signature is always
    // changed.
    damaged[5] = damaged[5] == 'A' ? 'B' : 'A';
    struct Case {
        const char* what;
        std::string key, signature, name, version;
        Digest digest;
        bool verifies;
    };
    // Each row changes one input from the good row, so a false result can only come from that
    // field.
    const Case cases[] = {
        {"good", vendor.publicKey, signature, "Setup.exe", "3.0.1", digest, true},
        {"damaged signature", vendor.publicKey, damaged, "Setup.exe", "3.0.1", digest, false},
        {"missing signature", vendor.publicKey, "", "Setup.exe", "3.0.1", digest, false},
        {"another key", other.publicKey, signature, "Setup.exe", "3.0.1", digest, false},
        {"another name", vendor.publicKey, signature, "Patch.exe", "3.0.1", digest, false},
        {"another version", vendor.publicKey, signature, "Setup.exe", "3.0.0", digest, false},
        {"another file", vendor.publicKey, signature, "Setup.exe", "3.0.1", digestOf("other bytes"), false},
        {"a key that is no key", "c2hvcnQ=", signature, "Setup.exe", "3.0.1", digest, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Verify(c.key, c.signature, c.name, c.version, c.digest), c.verifies) << c.what;
    }
    // Signing with a public key text in place of the secret key must throw rather than sign.
    EXPECT_THROW(Sign(vendor.publicKey, "Setup.exe", "3.0.1", digest), RuntimeError);
}

TEST(Signature, ADownloadIsAsPublishedByTheRulesOfKeyDigestAndSignature) {
    const KeyPair vendor = MakeKeyPair();
    const KeyPair next = MakeKeyPair();  // the key a vendor moves to
    const Digest digest = digestOf("installer bytes");
    const std::string hex = DigestToHex(digest);
    std::string upperHex = hex;
    for (char& c : upperHex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string otherHex = DigestToHex(digestOf("other"));
    const std::string signature = Sign(vendor.secretKey, "Setup.exe", "3.0.1", digest);
    const std::string byNext = Sign(next.secretKey, "Setup.exe", "3.0.1", digest);
    using Keys = std::vector<std::string>;
    struct Case {
        const char* what;
        Keys keys;
        std::string sha256, signature;
        bool passes;
        bool needsDigest;
    };
    // Rules shown by the rows: without keys the signature is never checked, the sha256 text is
    // compared in either case but must be valid hex, and once a key is given the signature must
    // verify under at least one listed key.
    const Case cases[] = {
        {"nothing asked", {}, "", "", true, false},
        {"digest matches, either case", {}, upperHex, "", true, true},
        {"digest differs", {}, otherHex, "", false, true},
        {"digest is no digest", {}, "xyz", "", false, true},
        {"signature without a key is not checked", {}, "", "garbage", true, false},
        {"key and good signature", {vendor.publicKey}, "", signature, true, true},
        {"key and good signature and digest", {vendor.publicKey}, hex, signature, true, true},
        {"key, good signature, wrong digest", {vendor.publicKey}, otherHex, signature, false, true},
        {"key without signature", {vendor.publicKey}, hex, "", false, true},
        {"key and bad signature", {vendor.publicKey}, hex, Sign(vendor.secretKey, "Setup.exe", "3.0.2", digest),
         false, true},
        {"two keys, signed with the old one", {vendor.publicKey, next.publicKey}, hex, signature, true, true},
        {"two keys, signed with the new one", {vendor.publicKey, next.publicKey}, hex, byNext, true, true},
        {"two keys, the first damaged", {"c2hvcnQ=", next.publicKey}, hex, byNext, true, true},
        {"the old key only, signed with the new one", {vendor.publicKey}, hex, byNext, false, true},
    };
    for (const Case& c : cases) {
        // The expectation is built as keys, sha256 text, signature, name, version; the digest
        // passed beside it is the download's own.
        const Expectation expected{c.keys, c.sha256, c.signature, "Setup.exe", "3.0.1"};
        EXPECT_EQ(IsAsPublished(expected, digest), c.passes) << c.what;
        // A digest that is not looked at need not be taken.
        EXPECT_EQ(NeedsDigest(expected), c.needsDigest) << c.what;
    }
}

// ---- Known answers and forms of keys and signatures ----

Bytes fromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string base64Of(const Bytes& bytes) { return ToBase64(bytes.data(), bytes.size()); }

// Lengths 55 and 56 sit on either side of the point where the padding and 8-byte length no longer
// fit in one 64-byte block, and 63, 64 and 65 around a full block, so each padding path is
// exercised.
TEST(Digest, Sha256KnownAnswersAcrossBlockBoundaries) {
    struct Case {
        std::string text;
        const char* sha256;
    };
    const Case cases[] = {
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
         "rstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    StreamingDigest reused;  // Finish starts it afresh for the next text
    for (const Case& c : cases) {
        EXPECT_EQ(DigestToHex(digestOf(c.text)), c.sha256) << c.text.size() << " bytes";
        // Reuses the same object after each Finish; a digest left from the previous text would
        // make this comparison fail while the fresh digestOf still passed.
        reused.Update(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size());
        EXPECT_EQ(DigestToHex(reused.Finish()), c.sha256) << c.text.size() << " bytes, reused";
    }
}

// The test vectors of RFC 8032, section 7.1: secret seed, public key, message,
// signature.
TEST(Ed25519, Rfc8032Vectors) {
    struct Case {
        const char *seed, *publicKey, *message, *signature;
    };
    const Case cases[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f059"
         "5bbe24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb430"
         "2aeeb00d291612bb0c00"},
        {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
         "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716e"
         "d28dc027beceea1ec40a"},
        {"833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
         "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643c"
         "e80e2a9ac94fa54ca49f",
         "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138a"
         "c17ad9bef1177331a704"},
    };
    for (const Case& c : cases) {
        // Copies the decoded hex into the fixed-size seed; each vector's seed is 64 hex
        // characters, which fill it exactly.
        ed25519::Seed seed{};
        const Bytes seedBytes = fromHex(c.seed);
        std::copy(seedBytes.begin(), seedBytes.end(), seed.begin());
        const ed25519::PublicKey publicKey = ed25519::PublicKeyOf(seed);
        EXPECT_EQ(Bytes(publicKey.begin(), publicKey.end()), fromHex(c.publicKey)) << c.seed;
        // The message hex becomes raw bytes in a string; the first vector's empty hex gives an
        // empty message.
        const std::string message = textOf(fromHex(c.message));
        const ed25519::Signature signature = ed25519::Sign(seed, publicKey, message);
        EXPECT_EQ(Bytes(signature.begin(), signature.end()), fromHex(c.signature)) << c.seed;
        EXPECT_TRUE(ed25519::Verify(publicKey.data(), signature.data(), message)) << c.seed;
        // The same through the key texts of relaydesk-sign.
        Bytes secret = seedBytes;
        // Builds the 64-byte secret key text as the seed followed by its public key, the form
        // ReadSecretKey expects.
        secret.insert(secret.end(), publicKey.begin(), publicKey.end());
        SecretKey key;
        // "test" is passed as the key's label; the read key must sign to the same bytes as the
        // direct Ed25519 call.
        ReadSecretKey(base64Of(secret), "test", key);
        EXPECT_EQ(*FromBase64(SignToText(key, message)), fromHex(c.signature)) << c.seed;
    }
}

// A key pair and a signature that relaydesk-sign made before the change of
// cryptography library: the key still signs the same bytes, and they still verify.
TEST(Signature, KeysAndSignaturesMadeEarlierStayValid) {
    const std::string secret =
        "AwoRGB8mLTQ7QklQV15lbHN6gYiPlp2kq7K5wMfO1dx1XEy5JWynzcSs/cbP7tqEkBfluflRTpkZG9Z+Cw1Cdg==";
    const std::string publicKey = "dVxMuSVsp83ErP3Gz+7ahJAX5bn5UU6ZGRvWfgsNQnY=";
    const std::string signature =
        "NifDCjJKqpHQ9ZeqX+ahXwBs3OeXbR8gsj9VKM4zdbl28jmn59j/gF/cvl0IhQIMlcnPy35QJmjEXmzdcaeGBg==";
    const Digest digest = digestOf("installer bytes");
    // Pins the digest first, so a failure below points at signing rather than hashing.
    EXPECT_EQ(DigestToHex(digest), "e34210a6de4f653edf588301431c3d69a633638cbf587345cc50a7fed9f38f4c");
    // Ed25519 signing is deterministic, so the same key and message must give exactly the stored
    // signature text.
    EXPECT_EQ(Sign(secret, "Setup.exe", "3.0.1", digest), signature);
    EXPECT_TRUE(Verify(publicKey, signature, "Setup.exe", "3.0.1", digest));

    // New key pairs have the same form: the seed, then its public key.
    const KeyPair made = MakeKeyPair();
    const Bytes madeSecret = *FromBase64(made.secretKey);
    ed25519::Seed seed{};
    std::copy_n(madeSecret.begin(), seed.size(), seed.begin());
    const ed25519::PublicKey derived = ed25519::PublicKeyOf(seed);
    // Bytes 32 to 63 of the secret must be the public key derived from the seed in bytes 0 to 31.
    EXPECT_EQ(Bytes(madeSecret.begin() + 32, madeSecret.end()), Bytes(derived.begin(), derived.end()));
    EXPECT_EQ(made.publicKey, ToBase64(derived.data(), derived.size()));
}

TEST(KeyFile, ReadsTheKeyWhateverItsLineEnd) {
    const KeyPair vendor = MakeKeyPair();
    const Digest digest = digestOf("installer bytes");
    testing::TempDir dir;
    // No line end, LF, CRLF and two CRLFs: each must be stripped, and the read keys must still
    // sign and verify.
    for (const char* end : {"", "\n", "\r\n", "\r\n\r\n"}) {
        files::ReplaceFileContents(dir.file("secret"), vendor.secretKey + end);
        files::ReplaceFileContents(dir.file("public"), vendor.publicKey + end);
        EXPECT_EQ(ReadKeyFile(dir.file("secret")), vendor.secretKey);
        EXPECT_EQ(ReadKeyFile(dir.file("public")), vendor.publicKey);
        const std::string signature = Sign(ReadKeyFile(dir.file("secret")), "Setup.exe", "3.0.1", digest);
        EXPECT_TRUE(Verify(ReadKeyFile(dir.file("public")), signature, "Setup.exe", "3.0.1", digest));
    }
    // A missing key file throws rather than returning an empty key.
    EXPECT_THROW(ReadKeyFile(dir.file("missing")), RuntimeError);
}

// Every byte counts, and so does every length: one byte more or less in a key or a
// signature, or one byte changed anywhere, and nothing verifies.
TEST(Signature, RefusesKeysAndSignaturesOfTheWrongLengthOrWithAChangedByte) {
    const KeyPair vendor = MakeKeyPair();
    const Digest digest = digestOf("installer bytes");
    const std::string name = "Setup.exe", version = "3.0.1";
    const Bytes key = *FromBase64(vendor.publicKey);
    const Bytes signature = *FromBase64(Sign(vendor.secretKey, name, version, digest));
    // The lambdas take their bytes by value, so every case starts from the untouched key or
    // signature.
    auto longer = [](Bytes bytes) {
        bytes.push_back(0);
        return bytes;
    };
    auto shorter = [](Bytes bytes) {
        bytes.pop_back();
        return bytes;
    };
    auto flipped = [](Bytes bytes, std::size_t at) {
        bytes[at] ^= 0x01;
        return bytes;
    };
    Digest otherDigest = digest;
    // Flips the top bit of the last digest byte, one bit away from the real digest.
    otherDigest[31] ^= 0x80;
    struct Case {
        const char* what;
        Bytes key, signature;
        std::string name;
        Digest digest;
    };
    // Offsets 3 and 40 fall in R (bytes 0 to 31) and S (bytes 32 to 63) of the 64-byte signature;
    // offset 7 is inside the 32-byte key.
    const Case cases[] = {
        {"key one byte too long", longer(key), signature, name, digest},
        {"key one byte too short", shorter(key), signature, name, digest},
        {"signature one byte too long", key, longer(signature), name, digest},
        {"signature one byte too short", key, shorter(signature), name, digest},
        {"a byte of the key changed", flipped(key, 7), signature, name, digest},
        {"a byte of R changed", key, flipped(signature, 3), name, digest},
        {"a byte of S changed", key, flipped(signature, 40), name, digest},
        {"a byte of the name changed", key, signature, "Setup.exf", digest},
        {"a byte of the file changed", key, signature, name, otherDigest},
    };
    // Asserts the unchanged inputs verify, so each false below is caused by its one change alone.
    ASSERT_TRUE(Verify(base64Of(key), base64Of(signature), name, version, digest));
    for (const Case& c : cases) {
        EXPECT_FALSE(Verify(base64Of(c.key), base64Of(c.signature), c.name, version, c.digest)) << c.what;
    }

    const Bytes secret = *FromBase64(vendor.secretKey);
    // Byte 40 lies in the public half (32 to 63), so the seed no longer matches its public key and
    // Sign must refuse it.
    Bytes otherHalf = secret;  // a public half that is not the seed's
    otherHalf[40] ^= 0x01;
    // Secrets of 65 and 63 bytes and the mismatched halves all make Sign throw; the size is
    // printed to tell the cases apart.
    for (const Bytes& bad : {longer(secret), shorter(secret), otherHalf}) {
        EXPECT_THROW(Sign(base64Of(bad), name, version, digest), RuntimeError) << bad.size();
    }
}

// A signature or public key that no honest signer makes is refused, and does not stop
// the process: S plus the group order (the same signature in a second spelling),
// public keys and R of small order, and encodings above the field prime.
TEST(Signature, RefusesSecondSpellingsAndSmallOrderPoints) {
    const KeyPair vendor = MakeKeyPair();
    const Digest digest = digestOf("installer bytes");
    const Bytes key = *FromBase64(vendor.publicKey);
    const Bytes signature = *FromBase64(Sign(vendor.secretKey, "Setup.exe", "3.0.1", digest));
    const Bytes groupOrder = fromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    // Adds the group order to S byte by byte, lowest byte first, carrying into the next; a carry
    // out of byte 31 is dropped.
    Bytes plusOrder = signature;  // S + L, little-endian
    unsigned carry = 0;
    for (std::size_t i = 0; i < 32; ++i) {
        const unsigned sum = plusOrder[32 + i] + groupOrder[i] + carry;
        plusOrder[32 + i] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
    }
    const Bytes identity = fromHex("0100000000000000000000000000000000000000000000000000000000000000");
    const Bytes orderFour = Bytes(32, 0);
    const Bytes orderEight = fromHex("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05");
    const Bytes aboveThePrime = fromHex("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
    Bytes identityWithSign = identity;
    // Sets the top bit of the last byte, the sign bit of x in the encoding, on a point that
    // otherwise encodes the identity.
    identityWithSign[31] |= 0x80;
    // Puts r in place of the signature's R and keeps its S, so only R is wrong.
    auto withR = [&](const Bytes& r) {
        Bytes changed = r;
        changed.insert(changed.end(), signature.begin() + 32, signature.end());
        return changed;
    };
    struct Case {
        const char* what;
        Bytes key, signature;
    };
    const Case cases[] = {
        {"S plus the group order", key, plusOrder},
        {"public key of order 1", identity, signature},
        {"public key of order 1, x's sign set", identityWithSign, signature},
        {"public key of order 4", orderFour, signature},
        {"public key of order 8", orderEight, signature},
        {"public key above the prime", aboveThePrime, signature},
        {"R of order 1", key, withR(identity)},
        {"R of order 8", key, withR(orderEight)},
    };
    // Each case must return false; a crash or abort here would fail the whole test run instead.
    for (const Case& c : cases) {
        EXPECT_FALSE(Verify(base64Of(c.key), base64Of(c.signature), "Setup.exe", "3.0.1", digest)) << c.what;
    }
}

// ---- Signed list replies ----

// A root key, the root key a vendor moves to, another vendor's root, and a reply key.
class ReplySigning : public ::testing::Test {
protected:
    // Certifies the fixture's reply key with the given root, good until 2027-01-31 unless told
    // otherwise.
    std::string Certificate(const KeyPair& by, const std::string& expiry = "2027-01-31") const {
        return Certify(by.secretKey, reply.publicKey, expiry);
    }

    // A certificate text of these bytes, signed with the root key whatever they are.
    std::string SignedByRoot(const std::string& message) const {
        // Splits the 64-byte root secret into its seed and public halves for the raw Ed25519 call.
        const Bytes secret = *FromBase64(root.secretKey);
        ed25519::Seed seed{};
        ed25519::PublicKey publicKey{};
        std::copy_n(secret.begin(), 32, seed.begin());
        std::copy_n(secret.begin() + 32, 32, publicKey.begin());
        const ed25519::Signature signature = ed25519::Sign(seed, publicKey, message);
        // The certificate text is the message bytes followed by the 64-byte signature, all in
        // Base64, the same form Certify produces, so tests can certify fields that Certify itself
        // would refuse.
        const Bytes all = Bytes(message.begin(), message.end());
        Bytes withSignature = all;
        withSignature.insert(withSignature.end(), signature.begin(), signature.end());
        return base64Of(withSignature);
    }

    const KeyPair root = MakeKeyPair();
    const KeyPair nextRoot = MakeKeyPair();
    const KeyPair otherVendor = MakeKeyPair();
    const KeyPair reply = MakeKeyPair();
    const std::string nonce = MakeNonce();
    // The body keeps CRLF line ends, so trimming or adding a character changes the signed bytes.
    const std::string body = "<?xml version=\"1.0\"?>\r\n<FILELIST>\r\n</FILELIST>\r\n";
};

TEST_F(ReplySigning, MessagesHaveTheirKnownBytes) {
    Bytes key(32);
    // Key bytes 0xa0, 0xa1 and so on, so each of the 32 positions is distinguishable in the
    // expected text.
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0xa0 + i);
    EXPECT_EQ(CertificateMessage(key, "2027-01-31"),
              std::string("RDKEY1\0", 7) + textOf(key) + std::string("\0" "2027-01-31", 11));
    // "RDREPLY1\0" (9) + "00ff\0" (5) + the body "a\0b\r\n" (5) = 19 bytes; the body's own zero
    // byte and CRLF are kept as they are.
    EXPECT_EQ(ReplyMessage("00ff", std::string("a\0b\r\n", 5)), std::string("RDREPLY1\0" "00ff\0" "a\0b\r\n", 19));
    // With an empty nonce and body only the tag and two zero bytes remain: 9 + 1 = 10.
    EXPECT_EQ(ReplyMessage("", ""), std::string("RDREPLY1\0\0", 10));

    // A certificate is the message for the reply key, then the root's signature.
    const Bytes certificate = *FromBase64(Certificate(root));
    const std::string message = CertificateMessage(*FromBase64(reply.publicKey), "2027-01-31");
    ASSERT_EQ(certificate.size(), message.size() + kSignatureSize);
    // The first 50 bytes are the message worked out above, and the root's signature begins at
    // offset 50.
    EXPECT_EQ(textOf(Bytes(certificate.begin(), certificate.begin() + 50)), message);
    EXPECT_TRUE(ed25519::Verify(FromBase64(root.publicKey)->data(), certificate.data() + 50, message));
}

TEST_F(ReplySigning, NoncesAreFreshLowerCaseHexadecimal) {
    const std::string other = MakeNonce();
    for (const std::string& n : {nonce, other}) {
        // Each nonce is kNonceSize bytes written as two lower-case hex characters per byte.
        EXPECT_EQ(n.size(), 2 * kNonceSize);
        EXPECT_EQ(n.find_first_not_of("0123456789abcdef"), std::string::npos) << n;
    }
    EXPECT_NE(nonce, other);
}

TEST_F(ReplySigning, TodayIsTheDateInUtc) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r gives the UTC calendar date in the same "%Y-%m-%d" form TodayUtc returns.
    gmtime_r(&now, &utc);
    char expected[16];
    std::strftime(expected, sizeof expected, "%Y-%m-%d", &utc);
    const std::string today = TodayUtc();
    // If UTC midnight fell between the two readings, the second reading matches TodayUtc instead.
    if (today != expected) {  // midnight passed between the two readings
        const std::time_t later = std::time(nullptr);
        gmtime_r(&later, &utc);
        std::strftime(expected, sizeof expected, "%Y-%m-%d", &utc);
    }
    EXPECT_EQ(today, expected);
}

TEST_F(ReplySigning, EachOutcomeOfTheCheck) {
    const std::string certificate = Certificate(root);
    const std::string signature = SignReply(reply.secretKey, nonce, body);
    const Bytes certificateBytes = *FromBase64(certificate);
    const Bytes signatureBytes = *FromBase64(signature);
    Bytes longer = certificateBytes;
    longer.push_back(0);
    // Flips the lowest bit of one certificate byte and re-encodes; offset 10 lies in the reply key
    // (7 to 38) and 49 in the last character of the expiry (40 to 49).
    auto changedByte = [&](std::size_t at) {
        Bytes changed = certificateBytes;
        changed[at] ^= 0x01;
        return base64Of(changed);
    };
    const std::string replyKey = textOf(*FromBase64(reply.publicKey));
    // Builds certificate fields by hand so tag, separator and date can each be made wrong on their
    // own.
    auto fields = [&](const std::string& tag, const std::string& key, char separator, const std::string& expiry) {
        return tag + '\0' + key + separator + expiry;
    };
    const std::vector<std::string> roots{root.publicKey};
    // The day before the expiry, so only the rows that set their own today test the date rule.
    const std::string today = "2027-01-30";  // the certificate is good until 2027-01-31
    const KeyPair otherReply = MakeKeyPair();
    struct Case {
        const char* what;
        std::vector<std::string> roots;
        std::string key, signature, nonce, body, today;
        ReplyCheck outcome;
    };
    // Outcomes by row: an empty header gives kUnsigned, a certificate of wrong shape
    // kBadCertificate, one no listed root signed kUnknownRoot, a date past the expiry or an empty
    // today kExpired, and a reply the certified key did not sign kBadSignature.
    const Case cases[] = {
        {"good", roots, certificate, signature, nonce, body, today, ReplyCheck::kGood},
        {"good on the expiry day", roots, certificate, signature, nonce, body, "2027-01-31", ReplyCheck::kGood},
        {"no key header", roots, "", signature, nonce, body, today, ReplyCheck::kUnsigned},
        {"no signature header", roots, certificate, "", nonce, body, today, ReplyCheck::kUnsigned},
        {"key header not Base64", roots, "not a certificate", signature, nonce, body, today,
         ReplyCheck::kBadCertificate},
        {"certificate one byte short", roots, base64Of(Bytes(certificateBytes.begin(), certificateBytes.end() - 1)),
         signature, nonce, body, today, ReplyCheck::kBadCertificate},
        {"certificate one byte long", roots, base64Of(longer), signature, nonce, body, today,
         ReplyCheck::kBadCertificate},
        {"wrong tag", roots, SignedByRoot(fields("RDKEY2", replyKey, '\0', "2027-03-01")), signature, nonce, body,
         today, ReplyCheck::kBadCertificate},
        {"separator missing", roots, SignedByRoot(fields("RDKEY1", replyKey, ' ', "2027-03-01")), signature, nonce,
         body, today, ReplyCheck::kBadCertificate},
        {"expiry no date", roots, SignedByRoot(fields("RDKEY1", replyKey, '\0', "2027-02-30")), signature, nonce,
         body, today, ReplyCheck::kBadCertificate},
        {"reply key of small order", roots, SignedByRoot(fields("RDKEY1", std::string("\x01") + std::string(31, '\0'),
                                                                '\0', "2027-03-01")),
         signature, nonce, body, today, ReplyCheck::kBadCertificate},
        {"a certificate from another root", roots, Certificate(otherVendor), signature, nonce, body, today,
         ReplyCheck::kUnknownRoot},
        {"no root key known", {}, certificate, signature, nonce, body, today, ReplyCheck::kUnknownRoot},
        {"expiry changed after signing", roots, changedByte(49), signature, nonce, body, today,
         ReplyCheck::kUnknownRoot},
        {"reply key changed after signing", roots, changedByte(10), signature, nonce, body, today,
         ReplyCheck::kUnknownRoot},
        {"expired yesterday", roots, certificate, signature, nonce, body, "2027-02-01", ReplyCheck::kExpired},
        {"expired long ago", roots, certificate, signature, nonce, body, "2031-01-01", ReplyCheck::kExpired},
        {"today no date", roots, certificate, signature, nonce, body, "", ReplyCheck::kExpired},
        {"body changed", roots, certificate, signature, nonce, body + " ", today, ReplyCheck::kBadSignature},
        {"body trimmed", roots, certificate, signature, nonce, body.substr(0, body.size() - 2), today,
         ReplyCheck::kBadSignature},
        {"another nonce", roots, certificate, signature, MakeNonce(), body, today, ReplyCheck::kBadSignature},
        {"signed by another reply key", roots, certificate, SignReply(otherReply.secretKey, nonce, body), nonce, body,
         today, ReplyCheck::kBadSignature},
        {"signature not Base64", roots, certificate, "!", nonce, body, today, ReplyCheck::kBadSignature},
        {"signature one byte short", roots, certificate,
         base64Of(Bytes(signatureBytes.begin(), signatureBytes.end() - 1)), nonce, body,
         today, ReplyCheck::kBadSignature},
    };
    // Every row calls VerifyReply with the same argument order: roots, key header, signature
    // header, nonce, body, today.
    for (const Case& c : cases) {
        EXPECT_EQ(VerifyReply(c.roots, c.key, c.signature, c.nonce, c.body, c.today), c.outcome) << c.what;
    }
}

// A vendor moving to a new root key configures both for a while: a certificate from
// either is good then; once the old key is dropped, its certificates are not.
TEST_F(ReplySigning, EitherRootKeyCertifiesDuringAMove) {
    // One reply signature serves every call below, since only the roots and certificates change.
    const std::string signature = SignReply(reply.secretKey, nonce, body);
    const std::vector<std::string> both{root.publicKey, nextRoot.publicKey};
    const std::vector<std::string> newOnly{nextRoot.publicKey};
    EXPECT_EQ(VerifyReply(both, Certificate(root), signature, nonce, body, "2027-01-01"), ReplyCheck::kGood);
    EXPECT_EQ(VerifyReply(both, Certificate(nextRoot), signature, nonce, body, "2027-01-01"), ReplyCheck::kGood);
    EXPECT_EQ(VerifyReply(newOnly, Certificate(nextRoot), signature, nonce, body, "2027-01-01"), ReplyCheck::kGood);
    // Dropping the old root turns its still-valid certificate into kUnknownRoot, not
    // kBadCertificate.
    EXPECT_EQ(VerifyReply(newOnly, Certificate(root), signature, nonce, body, "2027-01-01"),
              ReplyCheck::kUnknownRoot);
}

TEST_F(ReplySigning, CertifyRefusesBadKeysAndDates) {
    // 2028-02-29 is a real leap day and must be accepted, in contrast to the 2027 row below.
    EXPECT_NO_THROW(Certify(root.secretKey, reply.publicKey, "2028-02-29"));
    struct Case {
        const char* what;
        std::string rootSecret, replyPublic, expiry;
    };
    const Case cases[] = {
        {"root key is a public key", root.publicKey, reply.publicKey, "2027-01-31"},
        {"reply key is a secret key", root.secretKey, reply.secretKey, "2027-01-31"},
        {"reply key one byte short", root.secretKey, base64Of(Bytes(31, 7)), "2027-01-31"},
        {"no leap day", root.secretKey, reply.publicKey, "2027-02-29"},
        {"month 13", root.secretKey, reply.publicKey, "2027-13-01"},
        {"day 0", root.secretKey, reply.publicKey, "2027-01-00"},
        {"one digit month", root.secretKey, reply.publicKey, "2027-1-31"},
        {"other separator", root.secretKey, reply.publicKey, "2027/01/31"},
        {"time of day", root.secretKey, reply.publicKey, "2027-01-31T00:00"},
        {"no date", root.secretKey, reply.publicKey, ""},
    };
    for (const Case& c : cases) {
        // Each case must throw RuntimeError; a certificate returned instead is reported with the
        // case's name.
        try {
            Certify(c.rootSecret, c.replyPublic, c.expiry);
            ADD_FAILURE() << "certified: " << c.what;
        } catch (const RuntimeError& failure) {
            // Every refusal, whether of a key or a date, carries error number 5.
            EXPECT_EQ(failure.number(), 5) << c.what;
        }
    }
    // SignReply with a public key text in place of the secret key must throw.
    EXPECT_THROW(SignReply(reply.publicKey, nonce, body), RuntimeError);
}

}  // namespace
}  // namespace relaydesk::signing
