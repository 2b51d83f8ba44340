// The razud tool, run as a real child process.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>
#include <vector>

#include "cipher/Armour.h"
#include "cipher/RazudKey.h"
#include "platform/files/Files.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

namespace relaydesk {
namespace {

using Outcome = testing::ToolOutcome;

// Each test gets a fresh temporary folder and its own RazudKey. The library is used to write
// inputs for the tool and to read its outputs, so the tool and the library are checked against
// each other.
class RazudTool : public ::testing::Test {
protected:
    // Runs razud with the arguments and `input` on its standard input.
    Outcome Razud(const std::vector<std::string>& args, const std::string& input = "") {
        // RAZUD_PATH is a macro, defined at compile time, that holds the path of the executable
        // under test.
        return testing::RunTool(RAZUD_PATH, args, dir, input);
    }

    testing::TempDir dir;
    cipher::RazudKey library;
};

TEST_F(RazudTool, EncryptThenDecryptThroughPipes) {
    const std::string text = "Provider=SQLOLEDB;Data Source=SERVER01;Initial Catalog=Quillmark";
    // The text arrives with a CR LF before and after it. The decrypted output below is the text
    // plus one CR LF, so the surrounding line breaks are not enciphered.
    const Outcome encrypted = Razud({"encrypt", "-k", "Elephant"}, "\r\n" + text + "\r\n");
    ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
    EXPECT_EQ(encrypted.err, "");
    // The armoured output ends in CR LF; DetectArmour must then recognise it as armoured.
    ASSERT_EQ(encrypted.out.substr(encrypted.out.size() - 2), "\r\n");
    EXPECT_EQ(cipher::DetectArmour(encrypted.out), cipher::kArmoured);

    const Outcome decrypted = Razud({"decrypt", "-k", "Elephant"}, encrypted.out);
    ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err;
    // Decrypted output always ends with one CR LF added after the text.
    EXPECT_EQ(decrypted.out, text + "\r\n");
}

TEST_F(RazudTool, FilesAreThoseOfTheLibrary) {
    // A file the library writes, read by the tool; a file the tool writes, read by the library.
    library.WriteCipherFile(dir.file("Key.qmk"), "Elephant", "connection one");
    // encdec picks the direction from its input: here the library's cipher file is deciphered, and
    // below a plain file is enciphered.
    Outcome run = Razud({"encdec", "--key", "Elephant", "-i", dir.file("Key.qmk"), "-o", dir.file("plain.txt")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(files::ReadAllText(dir.file("plain.txt")), "connection one\r\n");

    files::ReplaceFileContents(dir.file("key.txt"), "Elephant\r\n");
    files::ReplaceFileContents(dir.file("config.xml"), "<config>two</config>");
    // The key file's line ends in CR LF; the key is read without it, since the library reads the
    // result with "Elephant".
    run = Razud({"encdec", "--key-file", dir.file("key.txt"), "-i", dir.file("config.xml"), "-o", dir.file("RDCfg.qmk")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(library.ReadCipherFile(dir.file("RDCfg.qmk"), "Elephant"), "<config>two</config>");
}

TEST_F(RazudTool, LibraryFailuresExitWith1AndWriteNothing) {
    files::ReplaceFileContents(dir.file("out.qmk"), "old contents");
    // The armoured message of "secret" is reused as input: decrypted with a wrong key, cut after
    // 40 bytes, and given to encrypt.
    const std::string message = library.EncDec("secret", "Elephant");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::string error;
    } cases[] = {
        {"bad key", {"encdec", "-k", "abab", "-o", dir.file("out.qmk")}, "text", "Key too small/is repeating (Error 3)"},
        {"empty text", {"encdec", "-k", "Elephant", "-o", dir.file("out.qmk")}, " \r\n", "Cannot continue without text (Error 1)"},
        {"wrong key", {"decrypt", "-k", "Giraffe1", "-o", dir.file("out.qmk")}, message, "Failed decoding the text (Error 33)"},
        {"header without footer", {"decrypt", "-k", "Elephant", "-o", dir.file("out.qmk")}, message.substr(0, 40),
         "Crypto header or footer format incomplete/contains errors (Error 30)"},
        {"encrypt an armoured text", {"encrypt", "-k", "Elephant", "-o", dir.file("out.qmk")}, message, "already an armoured message"},
        {"decrypt a plain text", {"decrypt", "-k", "Elephant", "-o", dir.file("out.qmk")}, "plain", "not an armoured message"},
        {"missing input file", {"encdec", "-k", "Elephant", "-i", dir.file("missing"), "-o", dir.file("out.qmk")}, "", "error 53"},
    };
    for (const auto& c : cases) {
        const Outcome run = Razud(c.args, c.input);
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.name;
        // out.qmk is filled before the loop, and every failing run must leave it untouched, so
        // output is written only after success.
        EXPECT_EQ(files::ReadAllText(dir.file("out.qmk")), "old contents") << c.name;
    }
}

#ifndef _WIN32
// Modes are Linux's; on Windows the file service's own tests check the access lists.
TEST_F(RazudTool, ADecipheredTextGoesToAPrivateFileAndAReplacedFileKeepsItsMode) {
    const std::string message = library.EncDec("Provider=SQLOLEDB;Password=secret", "Elephant");
    auto modeOf = [](const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        // The mask 07777 keeps the permission bits and the setuid, setgid and sticky bits,
        // dropping the file-type bits of st_mode.
        return info.st_mode & 07777;
    };
    for (const char* command : {"decrypt", "encdec"}) {
        const std::string out = dir.file(std::string(command) + ".txt");
        const Outcome run = Razud({command, "-k", "Elephant", "-o", out}, message);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(files::ReadAllText(out), "Provider=SQLOLEDB;Password=secret\r\n");
        // A new file holding deciphered text is readable and writable by its owner alone, for
        // decrypt and for encdec alike.
        EXPECT_EQ(modeOf(out), 0600u) << command;
    }
    // Replacing keeps the mode the user gave the file, either way.
    files::ReplaceFileContents(dir.file("shared.qmk"), "old");
    // The file is given 0640 first; the encrypt below replaces its contents and must leave this
    // mode as it was.
    ASSERT_EQ(::chmod(dir.file("shared.qmk").c_str(), 0640), 0);
    ASSERT_EQ(Razud({"encrypt", "-k", "Elephant", "-o", dir.file("shared.qmk")}, "text").exitCode, 0);
    EXPECT_EQ(modeOf(dir.file("shared.qmk")), 0640u);
}
#endif

// The same message deciphers to the same bytes on Linux and on Windows: files that
// razud enciphered on each system (with the key "Elephant"), kept as they were made.
TEST_F(RazudTool, AFileEncipheredOnEitherSystemDeciphersByteForByte) {
    // The fixture files are looked up in a folder beside the test executable, not in the working
    // directory.
    const std::string fixtures = files::ExecutableDirectory() + "/fixtures/";
    const std::string plain = files::ReadAllText(fixtures + "plain.txt");
    ASSERT_GT(plain.size(), 10000u) << "long enough to cross the library's pauses";
    for (const char* made : {"made-on-linux.qmk", "made-on-windows.qmk"}) {
        const Outcome run = Razud({"decrypt", "-k", "Elephant", "-i", fixtures + made});
        ASSERT_EQ(run.exitCode, 0) << made << ": " << run.err;
        // EXPECT_TRUE on the comparison reports only the file name on a mismatch, instead of
        // printing both long texts.
        EXPECT_TRUE(run.out == plain + "\r\n") << made;
        EXPECT_EQ(run.err, "") << made;
    }
}

TEST_F(RazudTool, AKeyGivenWithKUsesTheAnsiBytesOfItsCharacters) {
    // "Schlüssel1" as typed (UTF-8) is the key "Schl\xfcssel1" of the wizard and relaydesk-reg.
    const std::string ansiKey = "Schl\xfcssel1";
    const Outcome encrypted = Razud({"encrypt", "-k", "Schl\xc3\xbcssel1"}, "connection");
    ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
    // The library deciphers with the single-byte key, so the tool must have turned the typed key
    // into those bytes.
    EXPECT_EQ(library.EncDec(encrypted.out, ansiKey), "connection");

    // Raw bytes from a key file stay as they are.
    files::ReplaceFileContents(dir.file("key.bin"), ansiKey + "\n");
    // A key file's bytes are used as they are, only the trailing newline being dropped.
    const Outcome decrypted = Razud({"decrypt", "--key-file", dir.file("key.bin")}, encrypted.out);
    ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err;
    EXPECT_EQ(decrypted.out, "connection\r\n");

    // A character the code page has no byte for is refused, not replaced.
    const Outcome refused = Razud({"encrypt", "-k", "\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87-key"}, "connection");
    // A key that cannot be turned into single bytes is a usage error, exit 2, and nothing is
    // enciphered.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("cannot hold; give its bytes with --key-file"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");
}

TEST_F(RazudTool, UsageErrorsExitWith2) {
    // In turn: no arguments, a key without a command, an unknown command, no key, both key forms,
    // -k without its value, an unknown option, an extra word and a repeated -i.
    const std::vector<std::string> cases[] = {
        {},
        {"-k", "Elephant"},
        {"scramble", "-k", "Elephant"},
        {"encdec"},
        {"encdec", "-k", "Elephant", "--key-file", "k.txt"},
        {"encdec", "-k"},
        {"encdec", "-k", "Elephant", "-x"},
        {"encdec", "-k", "Elephant", "extra"},
        {"encdec", "-k", "Elephant", "-i", "a", "-i", "b"},
    };
    for (const auto& args : cases) {
        const Outcome run = Razud(args, "text");
        EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args);
        // Each usage error prints the usage text on stderr, and nothing goes to stdout.
        EXPECT_NE(run.err.find("Usage: razud"), std::string::npos);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(RazudTool, HelpAndVersion) {
    Outcome run = Razud({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    // --help writes the usage to stdout and exits 0.
    EXPECT_EQ(run.out.rfind("Usage: razud encdec|encrypt|decrypt", 0), 0u);
    // --version is honoured even after a command, and still exits 0.
    run = Razud({"encdec", "--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("razud ", 0), 0u);
}

}  // namespace
}  // namespace relaydesk
