#include "platform/signing/Signing.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/error/RuntimeError.h"
#include "platform/files/Files.h"
#include "tests/support/TempDir.h"

namespace relaydesk::signing {
namespace {

Digest digestOf(const std::string& text) {
    StreamingDigest digest;
    digest.Update(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return digest.Finish();
}

TEST(Digest, IsSha256WhetherGivenWholeOrInPiecesOrReadFromAFile) {
    EXPECT_EQ(DigestToHex(digestOf("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(DigestToHex(digestOf("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    std::string text(300000, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7 + i / 977);
    StreamingDigest pieces;
    for (std::size_t at = 0; at < text.size(); at += 1021) {
        const std::size_t size = std::min<std::size_t>(1021, text.size() - at);
        pieces.Update(reinterpret_cast<const std::uint8_t*>(text.data() + at), size);
    }
    EXPECT_EQ(pieces.Finish(), digestOf(text));

    testing::TempDir dir;
    files::ReplaceFile(dir.file("f"), text);
    EXPECT_EQ(DigestOfFile(dir.file("f")), digestOf(text));
    EXPECT_THROW(DigestOfFile(dir.file("missing")), RuntimeError);
}

TEST(Digest, HexReadsEitherCaseAndNothingElse) {
    const std::string lower = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::string upper = lower;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(DigestFromHex(lower));
    EXPECT_EQ(DigestFromHex(upper), DigestFromHex(lower));
    EXPECT_EQ(*DigestFromHex(lower), digestOf("abc"));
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
    for (const char* bad : {"+/8AQQ", "-_8AQQ==", "+/8A\nQQ==", "+/8AQQ== ", "+/8AQR=="}) {
        EXPECT_FALSE(FromBase64(bad)) << bad;
    }
}

TEST(Signature, TheMessageBindsNameVersionAndDigest) {
    const Digest digest = digestOf("abc");
    const std::string message = SignedMessage("Setup.exe", "3.0.1", digest);
    EXPECT_EQ(message, std::string("RDSIG1\0Setup.exe\0" "3.0.1\0", 23) +
                           std::string(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

TEST(Signature, VerifiesOnlyForTheKeyNameVersionAndDigestItWasMadeFor) {
    const KeyPair vendor = MakeKeyPair();
    const KeyPair other = MakeKeyPair();
    EXPECT_EQ(FromBase64(vendor.publicKey)->size(), kPublicKeySize);
    EXPECT_EQ(FromBase64(vendor.secretKey)->size(), kSecretKeySize);
    const Digest digest = digestOf("installer bytes");
    const std::string signature = Sign(vendor.secretKey, "Setup.exe", "3.0.1", digest);
    EXPECT_EQ(FromBase64(signature)->size(), kSignatureSize);

    std::string damaged = signature;
    damaged[5] = damaged[5] == 'A' ? 'B' : 'A';
    struct Case {
        const char* what;
        std::string key, signature, name, version;
        Digest digest;
        bool verifies;
    };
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
    EXPECT_THROW(Sign(vendor.publicKey, "Setup.exe", "3.0.1", digest), RuntimeError);
}

TEST(Signature, ADownloadIsAsPublishedByTheRulesOfKeyDigestAndSignature) {
    const KeyPair vendor = MakeKeyPair();
    const Digest digest = digestOf("installer bytes");
    const std::string hex = DigestToHex(digest);
    std::string upperHex = hex;
    for (char& c : upperHex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string otherHex = DigestToHex(digestOf("other"));
    const std::string signature = Sign(vendor.secretKey, "Setup.exe", "3.0.1", digest);
    struct Case {
        const char* what;
        std::string key, sha256, signature;
        bool passes;
        bool needsDigest;
    };
    const Case cases[] = {
        {"nothing asked", "", "", "", true, false},
        {"digest matches, either case", "", upperHex, "", true, true},
        {"digest differs", "", otherHex, "", false, true},
        {"digest is no digest", "", "xyz", "", false, true},
        {"signature without a key is not checked", "", "", "garbage", true, false},
        {"key and good signature", vendor.publicKey, "", signature, true, true},
        {"key and good signature and digest", vendor.publicKey, hex, signature, true, true},
        {"key, good signature, wrong digest", vendor.publicKey, otherHex, signature, false, true},
        {"key without signature", vendor.publicKey, hex, "", false, true},
        {"key and bad signature", vendor.publicKey, hex, Sign(vendor.secretKey, "Setup.exe", "3.0.2", digest),
         false, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> keys;
        if (!c.key.empty()) keys.push_back(c.key);
        const Expectation expected{keys, c.sha256, c.signature, "Setup.exe", "3.0.1"};
        EXPECT_EQ(IsAsPublished(expected, digest), c.passes) << c.what;
        // A digest that is not looked at need not be taken.
        EXPECT_EQ(NeedsDigest(expected), c.needsDigest) << c.what;
    }
}

}  // namespace
}  // namespace relaydesk::signing
