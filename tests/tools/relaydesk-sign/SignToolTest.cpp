// relaydesk-sign, run as a real child process.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>
#include <vector>

#include "platform/files/Files.h"
#include "platform/signing/Signing.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

namespace relaydesk {
namespace {

using Outcome = testing::ToolOutcome;

// Returns the text before the first newline, or all of it when there is none, since find then
// gives npos; a trailing "\r" is kept, so "key\r\n" yields "key\r". For example, "abc\ndef" yields
// "abc".
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

class SignTool : public ::testing::Test {
protected:
    // Starts the tool binary named by RELAYDESK_SIGN_PATH as a child process with these arguments
    // and this test's own temporary folder. The outcome carries the exit code, stdout and stderr.
    Outcome Run(const std::vector<std::string>& args) { return testing::RunTool(RELAYDESK_SIGN_PATH, args, dir); }

    testing::TempDir dir;
};

TEST_F(SignTool, KeygenSignVerifyRoundTripWithAPrivateSecretKey) {
    const std::string secret = dir.file("vendor.secret"), pub = dir.file("vendor.public");
    // The keygen command takes the secret file, then the public file, and prints the public key as
    // the first line of stdout.
    const Outcome made = Run({"keygen", secret, pub});
    ASSERT_EQ(made.exitCode, 0) << made.err;
#ifndef _WIN32
    // Windows: the file service's tests check the owner-only access list.
    struct stat info {};
    ASSERT_EQ(::stat(secret.c_str(), &info), 0);
    // Only the permission bits are compared: 0600 means the owner may read and write and nobody
    // else may do anything.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
    const std::string publicKey = firstLine(files::ReadAllText(pub));
    // The public key must appear three ways at once: the first line of the public file, the first
    // line of keygen's stdout, and, once decoded from base64, exactly kPublicKeySize bytes.
    EXPECT_EQ(firstLine(made.out), publicKey);
    ASSERT_TRUE(signing::FromBase64(publicKey));
    EXPECT_EQ(signing::FromBase64(publicKey)->size(), signing::kPublicKeySize);

    files::ReplaceFileContents(dir.file("Setup.exe"), std::string(5000, 'q'));
    // The sign command takes the secret key, the file, the name and the version. It prints the
    // signature on the first line of stdout and the file's digest in hex on stderr.
    const Outcome signedFile = Run({"sign", secret, dir.file("Setup.exe"), "Setup.exe", "3.0.1"});
    ASSERT_EQ(signedFile.exitCode, 0) << signedFile.err;
    const std::string signature = firstLine(signedFile.out);
    const signing::Digest digest = signing::DigestOfFile(dir.file("Setup.exe"));
    // The signature covers the name, the version and the digest together. The verify runs below
    // change one at a time, and each change gives exit code 1.
    EXPECT_TRUE(signing::Verify(publicKey, signature, "Setup.exe", "3.0.1", digest));
    EXPECT_NE(signedFile.err.find(signing::DigestToHex(digest)), std::string::npos);

    EXPECT_EQ(Run({"verify", pub, dir.file("Setup.exe"), "Setup.exe", "3.0.1", signature}).exitCode, 0);
    EXPECT_EQ(Run({"verify", pub, dir.file("Setup.exe"), "Setup.exe", "3.0.2", signature}).exitCode, 1);
    EXPECT_EQ(Run({"verify", pub, dir.file("Setup.exe"), "Other.exe", "3.0.1", signature}).exitCode, 1);
    // Same length, different bytes: only the digest differs, so this failure comes from the
    // content alone.
    files::ReplaceFileContents(dir.file("Setup.exe"), std::string(5000, 'r'));
    EXPECT_EQ(Run({"verify", pub, dir.file("Setup.exe"), "Setup.exe", "3.0.1", signature}).exitCode, 1);
}

TEST_F(SignTool, RefusesToReplaceKeysAndReportsBadInput) {
    const std::string secret = dir.file("s"), pub = dir.file("p");
    ASSERT_EQ(Run({"keygen", secret, pub}).exitCode, 0);
    const std::string before = files::ReadAllText(secret);
    // Keygen refuses when the secret file already exists. The secret is unchanged and the new
    // public file p2 is never made, so the refusal comes before either file is written.
    EXPECT_EQ(Run({"keygen", secret, dir.file("p2")}).exitCode, 1);
    EXPECT_EQ(files::ReadAllText(secret), before);
    EXPECT_FALSE(files::Exists(dir.file("p2")));

    // Exit code 1 marks bad files or keys; exit code 2 marks a command line with too few arguments
    // or an unknown command.
    EXPECT_EQ(Run({"sign", secret, dir.file("missing"), "a", "1.0.0"}).exitCode, 1);
    files::ReplaceFileContents(dir.file("f"), "x");
    EXPECT_EQ(Run({"sign", pub, dir.file("f"), "f", "1.0.0"}).exitCode, 1);  // a public key cannot sign
    EXPECT_EQ(Run({"sign", secret}).exitCode, 2);
    EXPECT_EQ(Run({"frobnicate"}).exitCode, 2);
}

// A root key certifies a reply key; the reply key signs a list reply for a nonce; the
// wizard's check takes both. Key files written on another system (CR LF) serve too.
TEST_F(SignTool, CertifiesAReplyKeyAndSignsAReply) {
    ASSERT_EQ(Run({"keygen", dir.file("root.secret"), dir.file("root.public")}).exitCode, 0);
    ASSERT_EQ(Run({"keygen", dir.file("reply.secret"), dir.file("reply.public")}).exitCode, 0);
    const std::string rootPublic = firstLine(files::ReadAllText(dir.file("root.public")));
    // The reply public key is rewritten to end in CR LF, so certify must read the key line without
    // the trailing "\r".
    files::ReplaceFileContents(dir.file("reply.public"), firstLine(files::ReadAllText(dir.file("reply.public"))) + "\r\n");

    // The far expiry date keeps the certificate valid for TodayUtc() in the checks below.
    const Outcome certified = Run({"certify", dir.file("root.secret"), dir.file("reply.public"), "2999-12-31"});
    ASSERT_EQ(certified.exitCode, 0) << certified.err;
    // The first newline is the last character, so the output is exactly one line.
    ASSERT_EQ(certified.out.find('\n'), certified.out.size() - 1) << "one line: " << certified.out;
    const std::string certificate = firstLine(certified.out);

    // The body given to VerifyReply is the same string written to reply.xml, CR LF included, so
    // sign-reply must sign the file's bytes as they are.
    const std::string body = "<FILELIST>\r\n</FILELIST>\r\n";
    files::ReplaceFileContents(dir.file("reply.xml"), body);
    const std::string nonce = signing::MakeNonce();
    const Outcome signedReply = Run({"sign-reply", dir.file("reply.secret"), nonce, dir.file("reply.xml")});
    ASSERT_EQ(signedReply.exitCode, 0) << signedReply.err;
    const std::string signature = firstLine(signedReply.out);

    EXPECT_EQ(signing::VerifyReply({rootPublic}, certificate, signature, nonce, body, signing::TodayUtc()),
              signing::ReplyCheck::kGood);
    // A fresh nonce with the same certificate, signature and body gives kBadSignature, so the
    // reply signature covers the nonce.
    EXPECT_EQ(signing::VerifyReply({rootPublic}, certificate, signature, signing::MakeNonce(), body,
                                   signing::TodayUtc()),
              signing::ReplyCheck::kBadSignature);
}

TEST_F(SignTool, CertifyAndSignReplyReportBadInput) {
    ASSERT_EQ(Run({"keygen", dir.file("root.secret"), dir.file("root.public")}).exitCode, 0);
    ASSERT_EQ(Run({"keygen", dir.file("reply.secret"), dir.file("reply.public")}).exitCode, 0);
    files::ReplaceFileContents(dir.file("reply.xml"), "x");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
    };
    // Each case differs from a working call in one thing. "2027-02-30" is shaped like a date but
    // is not a calendar day. Certify needs a secret root key and a public reply key, the reverse
    // of what some cases pass. A missing argument gives 2 rather than 1.
    const Case cases[] = {
        {"expiry no date", {"certify", dir.file("root.secret"), dir.file("reply.public"), "2027-02-30"}, 1},
        {"root key is public", {"certify", dir.file("root.public"), dir.file("reply.public"), "2027-02-01"}, 1},
        {"reply key is secret", {"certify", dir.file("root.secret"), dir.file("reply.secret"), "2027-02-01"}, 1},
        {"root key file missing", {"certify", dir.file("none"), dir.file("reply.public"), "2027-02-01"}, 1},
        {"certify without expiry", {"certify", dir.file("root.secret"), dir.file("reply.public")}, 2},
        {"reply signed with a public key", {"sign-reply", dir.file("reply.public"), "00", dir.file("reply.xml")}, 1},
        {"reply body missing", {"sign-reply", dir.file("reply.secret"), "00", dir.file("none")}, 1},
        {"sign-reply without body", {"sign-reply", dir.file("reply.secret"), "00"}, 2},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.what;
        // A failed call must print nothing on stdout and must explain itself on stderr.
        EXPECT_TRUE(outcome.out.empty()) << c.what << ": " << outcome.out;
        EXPECT_FALSE(outcome.err.empty()) << c.what;
    }
}

}  // namespace
}  // namespace relaydesk
