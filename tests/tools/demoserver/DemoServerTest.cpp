/*
 * Tests the demo server at three levels: the catalogue parser and reply builder as plain
 * functions, a DemoServer started in this process and queried over HTTP with an httplib client,
 * and the built executable run as a child process. The fixture writes the catalogue into a
 * temporary folder before Start, so the first request already finds it. Each log line reaches a
 * vector through the callback, and the server is stopped before that vector is read. The signing
 * tests make fresh key pairs on each run and check replies with the signing library's Verify and
 * VerifyReply, so nothing depends on stored keys.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/signing/Signing.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"
#include "tools/demoserver/Catalogue.h"
#include "tools/demoserver/DemoServer.h"

namespace relaydesk::demoserver {
namespace {

using relaydesk::testing::TempDir;

// Binary mode keeps the bytes exactly as given, including CR LF and the arbitrary bytes of the
// large test files. The file is truncated on open and flushed when `out` is destroyed at the end
// of the call.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The text covers a comment line, runs of blanks between words, a tab before a description,
// trailing blanks and an empty page marked "nofiles". The first test expects the trailing blanks
// cut and "nofiles" turned into one placeholder entry.
const char kCatalogue[] =
    "# demo catalogue\n"
    "server   db1\n"
    "database main\n"
    "[install]\n"
    "file Application 3 0 1 Setup.exe\tQuillmark 3.0 installation  \n"
    "file Database 3 0 1 Create01.sql Tables & views\n"
    "[upgrade]\n"
    "nofiles\n";

// A file line is taken as kind, three version fields, a name and a free-text rest, so a
// description such as "Tables & views" keeps its inner blanks.
TEST(Catalogue, ReadsPagesFilesAndNames) {
    const Catalogue catalogue = ParseCatalogue(kCatalogue);
    EXPECT_EQ(catalogue.server, "db1");
    EXPECT_EQ(catalogue.database, "main");
    ASSERT_EQ(catalogue.install.files.size(), 2u);
    const CatalogueFile& setup = catalogue.install.files[0];
    EXPECT_EQ(setup.kind, "Application");
    // The version fields are kept as separate strings; joined here, "3", "0" and "1" give "3.0.1".
    EXPECT_EQ(setup.version1 + "." + setup.version2 + "." + setup.version3, "3.0.1");
    EXPECT_EQ(setup.name, "Setup.exe");
    EXPECT_EQ(setup.description, "Quillmark 3.0 installation");
    EXPECT_EQ(catalogue.install.files[1].description, "Tables & views");
    ASSERT_EQ(catalogue.upgrade.files.size(), 1u);
    // "nofiles" yields one entry carrying the placeholder description, not an empty list.
    EXPECT_EQ(catalogue.upgrade.files[0].description, "No Files Available");
}

// Each text is malformed, and parsing must throw a runtime_error whose message names the line
// number and the complaint. A call that returns normally counts as a failure.
TEST(Catalogue, RefusesWhatItDoesNotUnderstandNamingTheLine) {
    struct Case {
        const char* text;
        const char* complaint;
    };
    const std::vector<Case> cases = {
        {"server db1\nfile Application 1 2 3 A.exe x\n", "line 2: file before [install] or [upgrade]"},
        {"[upgrade]\nfile Application 1 2 3\n", "line 2: file needs KIND"},
        {"server\n", "line 1: server needs a name"},
        {"# fine\nfiles A\n", "line 2: unknown statement \"files\""},
    };
    for (const Case& c : cases) {
        try {
            ParseCatalogue(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& failure) {
            // find rather than equality, so the message may carry more text around the complaint.
            EXPECT_NE(std::string(failure.what()).find(c.complaint), std::string::npos)
                << failure.what() << " for " << c.text;
        }
    }
}

// Fixes the reply's exact bytes: CR LF line ends, two blanks of indent per level, and XML escaping
// of <, >, & and " in the server name as well as in the file fields.
TEST(Catalogue, ReplyHoldsSixChildrenAFileInReadingOrderEscaped) {
    Catalogue catalogue;
    catalogue.server = "db<1>";
    catalogue.database = "main";
    CataloguePage page;
    // The aggregate's order is kind, the three version fields, name, description.
    page.files.push_back({"Application", "2", "1", "15", "A&B.exe", "\"quoted\""});
    EXPECT_EQ(BuildReply(catalogue, page),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<FILELIST>\r\n"
              "  <SERVERNAME>db&lt;1&gt;</SERVERNAME>\r\n"
              "  <DATABASENAME>main</DATABASENAME>\r\n"
              "  <FILE>\r\n"
              "    <KIND>Application</KIND>\r\n"
              "    <MAJOR>2</MAJOR>\r\n"
              "    <MINOR>1</MINOR>\r\n"
              "    <REVISION>15</REVISION>\r\n"
              "    <FILENAME>A&amp;B.exe</FILENAME>\r\n"
              "    <DESCRIPTION>&quot;quoted&quot;</DESCRIPTION>\r\n"
              "  </FILE>\r\n"
              "</FILELIST>\r\n");
    // An empty page gives the header, the two names and the closing tag, with no FILE element at
    // all.
    EXPECT_EQ(BuildReply(catalogue, CataloguePage{}).find("<FILE>"), std::string::npos);
}

class DemoServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(folder_.file("catalogue.txt"), kCatalogue);
        // The options name no port, so the client connects to whatever port() reports once Start
        // has returned.
        server_ = std::make_unique<DemoServer>(ServerOptions{.folder = folder_.path()},
                                               [this](const std::string& line) { log_.push_back(line); });
        server_->Start();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    }

    // Stops the server so that the log can be read without a race.
    void StopServer() { server_->Stop(); }

    // Whether a log line starts so. Each request comes on a connection of its own, so
    // the lines may come in any order.
    bool Logged(const std::string& start) const {
        // rfind(start, 0) == 0 is a prefix test, because rfind from position 0 can only match at
        // the very start of the line.
        return std::any_of(log_.begin(), log_.end(),
                           [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    }

    // Members are destroyed in reverse order, so client_ and server_ go before log_ and folder_.
    // The logging callback captures `this`, and this order means it never writes into a destroyed
    // vector and the server never outlives its folder.
    TempDir folder_;
    std::vector<std::string> log_;
    std::unique_ptr<DemoServer> server_;
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(DemoServerTest, AnswersBothListPagesFromTheCatalogueAndLogsTheRawRequest) {
    const Catalogue catalogue = ParseCatalogue(kCatalogue);
    // The company name holds an encoded blank and a bare & inside the query. The log check below
    // expects the raw request text exactly as sent, not decoded.
    auto install = client_->Get("/register?CompanyName=A%20&%20B&UserName=x&Components=1.0.1");
    ASSERT_TRUE(install);
    EXPECT_EQ(install->status, 200);
    // The expected body is built from the same parsed catalogue, so this checks that /register
    // maps to the install page and /upgrade to the upgrade page, not the XML layout.
    EXPECT_EQ(install->body, BuildReply(catalogue, catalogue.install));
    auto upgrade = client_->Get("/upgrade?AppVersion=2.0&DBVersion=&Components=1.0.1");
    ASSERT_TRUE(upgrade);
    EXPECT_EQ(upgrade->body, BuildReply(catalogue, catalogue.upgrade));
    // Without a reply key nothing is signed.
    EXPECT_FALSE(upgrade->has_header("Relaydesk-Key"));
    EXPECT_FALSE(upgrade->has_header("Relaydesk-Signature"));
    // The server is stopped before log_ is read, so no handler thread can still be appending. Two
    // requests give exactly two lines.
    StopServer();
    ASSERT_EQ(log_.size(), 2u);
    // Only the text up to "(" is fixed; whatever the line carries after it is left unchecked.
    EXPECT_TRUE(Logged("GET /register?CompanyName=A%20&%20B&UserName=x&Components=1.0.1 -> 200 ("));
    EXPECT_TRUE(Logged("GET /upgrade?AppVersion=2.0&DBVersion=&Components=1.0.1 -> 200 ("));
}

TEST_F(DemoServerTest, ServesTheFolderFilesByteForByteAndNothingOutsideIt) {
    std::string bytes;
    // i * 7 with an odd factor runs through all 256 byte values, zero included, so a copy that
    // stopped at a NUL or changed line ends would differ.
    for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7);
    WriteFile(folder_.file("Setup.exe"), bytes);
    auto file = client_->Get("/files/Setup.exe");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    // Content-Length must equal the file's size exactly, not merely the body's length after
    // reading.
    EXPECT_EQ(file->get_header_value("Content-Length"), std::to_string(bytes.size()));
    EXPECT_EQ(file->body, bytes);

    // A missing file, a name with an encoded parent step, an empty name and a path outside /files/
    // all get 404.
    for (const char* refused : {"/files/Missing.exe", "/files/..%2Fcatalogue.txt", "/files/", "/elsewhere"}) {
        auto reply = client_->Get(refused);
        ASSERT_TRUE(reply) << refused;
        EXPECT_EQ(reply->status, 404) << refused;
    }
    StopServer();
    // One served file plus four refusals; every request is logged, refused ones included.
    ASSERT_EQ(log_.size(), 5u);
    // For a served file, the log line gives the byte count in the parentheses.
    EXPECT_TRUE(Logged("GET /files/Setup.exe -> 200 (200000 bytes)"));
    EXPECT_TRUE(Logged("GET /files/Missing.exe -> 404"));
}

TEST_F(DemoServerTest, ReadsTheCatalogueAfreshForEachRequestAndReportsABrokenOne) {
    // The catalogue is rewritten while the server runs; the next request must see the new one
    // without a restart.
    WriteFile(folder_.file("catalogue.txt"), "server db2\ndatabase d\n[upgrade]\n");
    auto empty = client_->Get("/upgrade");
    ASSERT_TRUE(empty);
    EXPECT_NE(empty->body.find("<SERVERNAME>db2</SERVERNAME>"), std::string::npos);
    // A page header with no file lines gives an empty list, unlike "nofiles", which gives one
    // placeholder entry.
    EXPECT_EQ(empty->body.find("<FILE>"), std::string::npos);

    WriteFile(folder_.file("catalogue.txt"), "serve db2\n");
    auto broken = client_->Get("/upgrade");
    ASSERT_TRUE(broken);
    // An unreadable catalogue makes the reply 500 rather than an empty list.
    EXPECT_EQ(broken->status, 500);
    StopServer();
    // The requests run one after another, so log_.back() is the line for the broken request, and
    // it carries the parser's message.
    EXPECT_NE(log_.back().find("catalogue line 1: unknown statement"), std::string::npos) << log_.back();
}

// A catalogue with "sign": every application file that lies in the folder carries
// its SHA256, a SIGNATURE that the vendor's public key verifies for its name and
// version, and its SIZE; other entries carry none of them.
TEST_F(DemoServerTest, ASigningCatalogueAddsDigestAndSignatureToApplicationFiles) {
    const signing::KeyPair vendor = signing::MakeKeyPair();
    // The secret key file ends with a newline, yet signing still verifies, so the server reads the
    // key without its line end.
    WriteFile(folder_.file("vendor.secret"), vendor.secretKey + "\n");
    // "sign" comes after the [upgrade] section, yet the install page below is signed, so the
    // statement applies to the whole catalogue.
    WriteFile(folder_.file("catalogue.txt"), std::string(kCatalogue) + "sign vendor.secret\n");
    WriteFile(folder_.file("Setup.exe"), "installer");
    // Create01.sql lies in the folder too but is of kind Database, so it must get none of the
    // three extra elements.
    WriteFile(folder_.file("Create01.sql"), "script");
    auto reply = client_->Get("/register");
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body;
    // The digest is computed separately from the file on disk, so it must agree with what the
    // server computed.
    const signing::Digest digest = signing::DigestOfFile(folder_.file("Setup.exe"));
    const std::string sha = "<SHA256>" + signing::DigestToHex(digest) + "</SHA256>";
    ASSERT_NE(reply->body.find(sha), std::string::npos) << reply->body;
    // With one occurrence already asserted, equal first and last positions mean there is exactly
    // one SHA256 element.
    EXPECT_EQ(reply->body.find("<SHA256>"), reply->body.rfind("<SHA256>"));  // not for the script
    // + 11 skips the 11 characters of "<SIGNATURE>" so that substr takes only the signature text.
    const std::size_t start = reply->body.find("<SIGNATURE>") + 11;
    const std::string signature = reply->body.substr(start, reply->body.find("</SIGNATURE>") - start);
    // The signature must cover the file name, the joined version "3.0.1" and the digest together.
    EXPECT_TRUE(signing::Verify(vendor.publicKey, signature, "Setup.exe", "3.0.1", digest));
    // The six children come first, in their order, then SHA256, SIGNATURE and SIZE.
    EXPECT_LT(reply->body.find("</DESCRIPTION>"), reply->body.find("<SHA256>"));
    // SIZE 9 is the length of "installer"; the three elements end the FILE element in this order.
    EXPECT_NE(reply->body.find("</SIGNATURE>\r\n    <SIZE>9</SIZE>\r\n  </FILE>"), std::string::npos) << reply->body;
    EXPECT_EQ(reply->body.find("<SIZE>"), reply->body.rfind("<SIZE>"));
}

// With a reply key and its certificate, both list pages carry the certificate and the
// reply key's signature over the request's nonce and the body exactly as sent; a
// request without a nonce is signed for an empty one.
TEST(DemoServerSignedReplies, EveryListReplyIsSignedForItsNonce) {
    TempDir folder;
    WriteFile(folder.file("catalogue.txt"), kCatalogue);
    const signing::KeyPair root = signing::MakeKeyPair(), reply = signing::MakeKeyPair();
    // The root key certifies the reply key's public key with an expiry far past today, so the date
    // check in VerifyReply passes.
    const std::string certificate = signing::Certify(root.secretKey, reply.publicKey, "2999-12-31");
    DemoServer server(ServerOptions{.folder = folder.path(), .replySecretKey = reply.secretKey,
                                    .certificate = certificate},
                      [](const std::string&) {});
    server.Start();
    httplib::Client client("127.0.0.1", server.port());
    const std::vector<std::string> roots{root.publicKey};
    // today is passed to VerifyReply so that the certificate's expiry is checked against the
    // current UTC date.
    const std::string today = signing::TodayUtc();

    // The nonce is appended to each query, so both list pages are checked with a fresh nonce each
    // time.
    for (const char* page : {"/register?CompanyName=A&Nonce=", "/upgrade?AppVersion=4.2.7&Nonce="}) {
        const std::string nonce = signing::MakeNonce();
        auto answer = client.Get(page + nonce);
        ASSERT_TRUE(answer) << page;
        ASSERT_EQ(answer->status, 200) << page;
        const std::string key = answer->get_header_value("Relaydesk-Key");
        const std::string signature = answer->get_header_value("Relaydesk-Signature");
        // The key header carries the certificate exactly as given in the options.
        EXPECT_EQ(key, certificate) << page;
        EXPECT_EQ(signing::VerifyReply(roots, key, signature, nonce, answer->body, today), signing::ReplyCheck::kGood)
            << page;
        // The same reply checked against a different fresh nonce must fail as a bad signature,
        // since the signature binds the nonce. A reply recorded for one request cannot then pass
        // for another.
        EXPECT_EQ(signing::VerifyReply(roots, key, signature, signing::MakeNonce(), answer->body, today),
                  signing::ReplyCheck::kBadSignature)
            << page;
    }

    // A request with no Nonce parameter is signed as if its nonce were empty.
    auto noNonce = client.Get("/upgrade?AppVersion=4.2.7");
    ASSERT_TRUE(noNonce);
    const std::string key = noNonce->get_header_value("Relaydesk-Key");
    const std::string signature = noNonce->get_header_value("Relaydesk-Signature");
    EXPECT_EQ(signing::VerifyReply(roots, key, signature, "", noNonce->body, today), signing::ReplyCheck::kGood);
    EXPECT_EQ(signing::VerifyReply(roots, key, signature, signing::MakeNonce(), noNonce->body, today),
              signing::ReplyCheck::kBadSignature);
}

// --drop-after: the first response for a file breaks off after that many bytes; a
// request for the rest (Range) is answered with exactly the rest and the same
// validator, and later responses go through whole.
TEST(DemoServerDrops, TheFirstResponseBreaksOffAndTheRestCanBeAskedFor) {
    TempDir folder;
    WriteFile(folder.file("catalogue.txt"), kCatalogue);
    std::string bytes;
    // The bytes vary with position, so a range reply that started at the wrong offset would not
    // match the slice compared below.
    for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 13 + i / 300);
    WriteFile(folder.file("Setup.exe"), bytes);
    // dropAfter 70000 cuts a response after that many bytes; dropsPerFile 1 cuts only the first
    // response for the file.
    DemoServer server(ServerOptions{.folder = folder.path(), .dropAfter = 70000, .dropsPerFile = 1},
                      [](const std::string&) {});
    server.Start();
    httplib::Client client("127.0.0.1", server.port());

    std::string first;
    // The content receiver appends the bytes as they arrive, so what came before the break is kept
    // even though the Get itself fails.
    auto broken = client.Get("/files/Setup.exe", [&](const char* data, std::size_t size) {
        first.append(data, size);
        return true;
    });
    // The connection closes before the promised length arrives, so the result holds no response.
    EXPECT_FALSE(broken);
    EXPECT_EQ(first, bytes.substr(0, 70000));

    // An open-ended range asks for everything from byte 70000 to the end.
    auto rest = client.Get("/files/Setup.exe", {{"Range", "bytes=70000-"}});
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->status, 206);
    // Content-Range gives an inclusive last index: 200000 bytes end at index 199999.
    EXPECT_EQ(rest->get_header_value("Content-Range"), "bytes 70000-199999/200000");
    EXPECT_EQ(rest->body, bytes.substr(70000));
    // The validator is kept to compare with the later whole response for the same, unchanged file.
    const std::string validator = rest->get_header_value("ETag");
    EXPECT_FALSE(validator.empty());

    // The one drop for this file is used up, so this response arrives whole with status 200.
    auto whole = client.Get("/files/Setup.exe");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, bytes);
    EXPECT_EQ(whole->get_header_value("ETag"), validator);
}

// The executable as the demo uses it: a port picked by the system is printed first,
// requests are answered (signed with the reply key and certificate of its files) and
// logged, and an interrupt ends it with status 0.
TEST(DemoServerProgram, PrintsItsPortServesAndStopsOnInterrupt) {
    TempDir folder;
    WriteFile(folder.file("catalogue.txt"), kCatalogue);
    // RELAYDESK_DEMOSERVER is a macro, defined at compile time, that holds the path of the
    // executable under test.
    const char* program = RELAYDESK_DEMOSERVER;
    const signing::KeyPair root = signing::MakeKeyPair(), reply = signing::MakeKeyPair();
    WriteFile(folder.file("reply.secret"), reply.secretKey + "\n");
    WriteFile(folder.file("reply.certificate"),
              signing::Certify(root.secretKey, reply.publicKey, "2999-12-31") + "\r\n");

    // The pipe carries the child's standard output, so the test can read the port line and the log
    // lines as they come.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's stdout becomes the pipe's write end; the child closes the read end it does
        // not use.
        dup2(out[1], 1);
        close(out[0]);
        // --port 0 lets the system pick the port, and --upgrade-page moves the upgrade list to
        // /up.asp, which the request below uses.
        execl(program, program, "--folder", folder.path().c_str(), "--port", "0", "--upgrade-page", "/up.asp",
              "--reply-key", folder.file("reply.secret").c_str(), "--certificate",
              folder.file("reply.certificate").c_str(), static_cast<char*>(nullptr));
        // This runs only if execl failed. _exit leaves the forked copy without running the test
        // framework's exit handlers.
        _exit(127);
    }
    // The parent closes its copy of the write end, so fgets sees end of file instead of blocking
    // if the child ends before printing.
    close(out[1]);
    FILE* output = fdopen(out[0], "r");
    char line[256] = {};
    // This blocks until the first line arrives; the 256-byte buffer holds the whole "listening on"
    // line.
    ASSERT_NE(fgets(line, sizeof line, output), nullptr);
    const std::string first = line;
    ASSERT_EQ(first.rfind("listening on http://127.0.0.1:", 0), 0u) << first;
    // The port is the text after the last ':', and stoi stops at the trailing newline.
    const int port = std::stoi(first.substr(first.rfind(':') + 1));
    EXPECT_GT(port, 0);

    httplib::Client client("127.0.0.1", port);
    // The nonce is a fixed 32-character hex string, and verification must use exactly the same
    // text.
    auto answer = client.Get("/up.asp?AppVersion=1&Nonce=0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(answer);
    // The upgrade page in kCatalogue is "nofiles", so the body holds the placeholder.
    EXPECT_NE(answer->body.find("No Files Available"), std::string::npos);
    EXPECT_EQ(signing::VerifyReply({root.publicKey}, answer->get_header_value("Relaydesk-Key"),
                                   answer->get_header_value("Relaydesk-Signature"),
                                   "0123456789abcdef0123456789abcdef", answer->body, signing::TodayUtc()),
              signing::ReplyCheck::kGood);
    // On stdout, each request's log line follows the port line; this reads the line for the
    // request above.
    ASSERT_NE(fgets(line, sizeof line, output), nullptr);
    EXPECT_EQ(std::string(line).rfind("GET /up.asp?AppVersion=1&Nonce=0123456789abcdef0123456789abcdef -> 200", 0), 0u)
        << line;

    // SIGTERM must end the program normally with status 0; a death by the signal would fail the
    // WIFEXITED check.
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    fclose(output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A reply key without its certificate, or one that cannot sign, stops the program
// before it listens.
TEST(DemoServerProgram, RefusesAnUnusableReplyKey) {
    TempDir folder;
    WriteFile(folder.file("catalogue.txt"), kCatalogue);
    const signing::KeyPair reply = signing::MakeKeyPair();
    WriteFile(folder.file("reply.secret"), reply.secretKey + "\n");
    WriteFile(folder.file("reply.public"), reply.publicKey + "\n");
    // The certificate file holds a word, not a certificate, so only the option pairing can pass
    // with it, never the key check.
    WriteFile(folder.file("reply.certificate"), "certificate\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
    };
    // Giving one of --reply-key and --certificate without the other exits 2. A key file that
    // cannot be used to sign, or is missing, exits 1.
    const Case cases[] = {
        {"no certificate", {"--reply-key", folder.file("reply.secret")}, 2},
        {"no reply key", {"--certificate", folder.file("reply.certificate")}, 2},
        {"a public key", {"--reply-key", folder.file("reply.public"), "--certificate", folder.file("reply.certificate")},
         1},
        {"no key file", {"--reply-key", folder.file("none"), "--certificate", folder.file("reply.certificate")}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--folder", folder.path(), "--port", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Run through RunTool, so the streams go to files in the same folder. A run that started
        // listening would print "listening" on stdout.
        const testing::ToolOutcome outcome = testing::RunTool(RELAYDESK_DEMOSERVER, args, folder);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.what << ": " << outcome.err;
        EXPECT_EQ(outcome.out.find("listening"), std::string::npos) << c.what;
    }
}

}  // namespace
}  // namespace relaydesk::demoserver
