// relaydesk-reg run as a child process against a store in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/registry/Registry.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace relaydesk::regtool {
namespace {

using namespace registry;
using relaydesk::testing::TempDir;
using relaydesk::testing::readFile;
using relaydesk::testing::writeFile;

// Appends the terminating NUL that string values carry in the store; sz("") is a single zero byte.
std::string sz(const std::string& text) { return text + '\0'; }

// code stays -1 when the child could not be started or waited for, or ended by a signal.
struct ToolRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Every value of a store: "HIVE\key\path" -> value name -> (type, bytes), with the
// names as the store spells them.
using Contents = std::map<std::string, std::map<std::string, std::pair<DWORD, std::string>>>;

// Each value is read in two calls: the first, with no data buffer, gets the type and size, and the
// second fills a buffer of that size. Subkeys are walked recursively, their paths joined with a
// backslash.
void collect(RegistryStore& store, HKEY key, const std::string& path, Contents& contents) {
    // operator[] enters the path even for a key without values, so empty keys appear in the map as
    // empty inner maps and are compared too.
    auto& values = contents[path];
    for (DWORD index = 0;; ++index) {
        char name[1024];
        DWORD nameLength = sizeof name, type = 0, size = 0;
        LONG result = store.RegEnumValueA(key, index, name, &nameLength, nullptr, &type, nullptr, &size);
        // Enumeration ends only on kNoMoreItems; any other failure stops the test.
        if (result == kNoMoreItems) break;
        ASSERT_EQ(result, kSuccess);
        std::string data(size, '\0');
        // The first call overwrote nameLength with the name's length, so the buffer size is set
        // again before the second call.
        nameLength = sizeof name;
        ASSERT_EQ(store.RegEnumValueA(key, index, name, &nameLength, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data.data()), &size),
                  kSuccess);
        // The name is taken with its returned length, not up to a NUL.
        values[std::string(name, nameLength)] = {type, data};
    }
    char name[256];
    // Subkeys are enumerated until the call stops returning kSuccess.
    for (DWORD index = 0; store.RegEnumKeyA(key, index, name, sizeof name) == kSuccess; ++index) {
        HKEY child = 0;
        ASSERT_EQ(store.RegOpenKeyA(key, name, &child), kSuccess);
        collect(store, child, path + "\\" + name, contents);
        store.RegCloseKey(child);
    }
}

// Opens its own store on the folder and reads both hives; classes-root keys appear under
// HKLM\Software\Classes, as the tests below show.
Contents contentsOf(const std::string& directory) {
    RegistryStore store(directory);
    Contents contents;
    collect(store, kCurrentUser, "HKCU", contents);
    collect(store, kLocalMachine, "HKLM", contents);
    return contents;
}

class RegToolTest : public ::testing::Test {
protected:
    // Runs the tool with the store of `storeDirectory` (this test's store unless
    // given), `input` on its standard input.
    ToolRun run(const std::vector<std::string>& arguments, const std::string& input = "",
            const std::string& storeDirectory = "") {
        // Names of their own, so that runs from several processes do not meet.
        const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++runs_);
        const std::string inPath = dir.file("stdin-" + tag), outPath = dir.file("stdout-" + tag),
                          errPath = dir.file("stderr-" + tag);
        writeFile(inPath, input);
        // An empty storeDirectory means this test's own store.
        std::string directory = storeDirectory.empty() ? store : storeDirectory;
        pid_t child = ::fork();
        if (child == 0) {
            int in = ::open(inPath.c_str(), O_RDONLY);
            int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Exit 126 marks a child that could not open its stream files, before the tool ever
            // ran.
            if (in < 0 || out < 0 || err < 0) ::_exit(126);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::setenv("RELAYDESK_REGISTRY", directory.c_str(), 1);
            // By default SIGXFSZ ends a process that writes past RLIMIT_FSIZE. Ignoring it makes
            // the write fail instead, so the tool can report the failure. Exit 125 marks a limit
            // that could not be set.
            if (childFileSizeLimit > 0) {
                // A write past the limit fails (EFBIG) instead of ending the tool.
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{childFileSizeLimit, childFileSizeLimit};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
            }
            // execv takes char* const*, hence the const_cast; the strings in `arguments` outlive
            // the call. argv[0] is the tool's path.
            std::vector<char*> argv{const_cast<char*>(RELAYDESK_REG_TOOL)};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(RELAYDESK_REG_TOOL, argv.data());
            ::_exit(127);
        }
        ToolRun result;
        int status = 0;
        // The exit code is taken only for a child that was started, waited for and ended normally.
        if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
            result.code = WEXITSTATUS(status);
        }
        // The stream files are read even after a failure, so tests can check stderr.
        result.out = readFile(outPath);
        result.err = readFile(errPath);
        return result;
    }

    // Asserts exit 0 and the exact success line on stdout.
    void ok(const std::vector<std::string>& arguments, const std::string& input = "") {
        ToolRun r = run(arguments, input);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "The operation completed successfully.\n");
    }

    // The bytes of both hive files, to show that a failed command changed nothing.
    std::string storeFiles() {
        // The "|" keeps the two hives apart, so bytes moving from one file to the other would
        // still show.
        return readFile(store + "/HKEY_CURRENT_USER.sqlite") + "|" + readFile(store + "/HKEY_LOCAL_MACHINE.sqlite");
    }

    TempDir dir;
    // dir is declared before store, so dir is built first and store can take its path from it.
    std::string store = dir.file("store");
    // When not 0: the size no file of the tool's run may grow beyond.
    rlim_t childFileSizeLimit = 0;

private:
    int runs_ = 0;
};

// The text of a UTF-16LE file with a byte-order mark, "?" for any character above 127.
std::string asciiOf(const std::string& utf16) {
    std::string ascii;
    for (std::size_t i = 2; i + 1 < utf16.size(); i += 2) {
        ascii += (utf16[i + 1] == 0 && static_cast<unsigned char>(utf16[i]) < 128) ? utf16[i] : '?';
    }
    return ascii;
}

TEST_F(RegToolTest, QueryPrintsKeysAndValuesInTheRegLayout) {
    ok({"add", "HKCU\\Software\\Brightfold\\Quillmark", "/v", "License", "/d", "ABC-123"});
    ok({"add", "HKCU\\Software\\Brightfold\\Quillmark", "/v", "Count", "/t", "REG_DWORD", "/d", "7"});
    // The hive and the type are accepted in lower case.
    ok({"add", "hkey_current_user\\Software\\Brightfold\\Quillmark", "/v", "Bytes", "/t", "reg_binary", "/d", "01ab"});
    ok({"add", "HKCU\\Software\\Brightfold\\Quillmark\\WebInstall", "/v", "UserName", "/d", "Ann \xc3\xa9"});
    ok({"add", "HKCU\\Software\\Brightfold\\Quillmark\\Config"});

    ToolRun all = run({"query", "HKCU\\Software\\Brightfold\\Quillmark"});
    EXPECT_EQ(all.code, 0);
    // The layout: a blank line, then the key with its full hive name, then each value indented
    // four blanks, its fields four blanks apart. Values come in the order they were added; subkeys
    // come by name, Config before WebInstall, although WebInstall was added first.
    EXPECT_EQ(all.out,
              "\n"
              "HKEY_CURRENT_USER\\Software\\Brightfold\\Quillmark\n"
              "    License    REG_SZ    ABC-123\n"
              "    Count    REG_DWORD    0x7\n"
              "    Bytes    REG_BINARY    01AB\n"
              "\n"
              "HKEY_CURRENT_USER\\Software\\Brightfold\\Quillmark\\Config\n"
              "HKEY_CURRENT_USER\\Software\\Brightfold\\Quillmark\\WebInstall\n");

    // Value names match without regard to case; "username" finds the value, which is printed with
    // its stored spelling.
    ToolRun one = run({"query", "HKCU\\Software\\Brightfold\\Quillmark\\WebInstall", "/v", "username"});
    EXPECT_EQ(one.code, 0);
    EXPECT_EQ(one.out,
              "\n"
              "HKEY_CURRENT_USER\\Software\\Brightfold\\Quillmark\\WebInstall\n"
              "    UserName    REG_SZ    Ann \xc3\xa9\n"
              "\n");

    // /ve on a key whose default value was never set prints "(value not set)" as REG_SZ, with exit
    // 0.
    ToolRun unset = run({"query", "HKCU\\Software\\Brightfold\\Quillmark\\Config", "/ve"});
    EXPECT_EQ(unset.code, 0);
    EXPECT_EQ(unset.out,
              "\n"
              "HKEY_CURRENT_USER\\Software\\Brightfold\\Quillmark\\Config\n"
              "    (Default)    REG_SZ    (value not set)\n"
              "\n");

    // A key with subkeys but no values prints only the blank line and the subkey lines, with no
    // closing blank line.
    ToolRun empty = run({"query", "HKCU\\Software\\Brightfold"});
    EXPECT_EQ(empty.out, "\nHKEY_CURRENT_USER\\Software\\Brightfold\\Quillmark\n");

    // /s on a key without subkeys prints the same as a plain query.
    ToolRun deep = run({"query", "HKCU\\Software\\Brightfold\\Quillmark\\WebInstall", "/s"});
    EXPECT_EQ(deep.out,
              "\n"
              "HKEY_CURRENT_USER\\Software\\Brightfold\\Quillmark\\WebInstall\n"
              "    UserName    REG_SZ    Ann \xc3\xa9\n"
              "\n");

    // A missing key or value gives exit 1 and the message on stderr.
    for (const auto& missing : std::vector<std::vector<std::string>>{
             {"query", "HKCU\\Software\\Nothing"},
             {"query", "HKCU\\Software\\Brightfold\\Quillmark", "/v", "Nothing"}}) {
        ToolRun r = run(missing);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "ERROR: The system was unable to find the specified registry key or value.\n");
    }
}

TEST_F(RegToolTest, AddStoresTheTypedBytes) {
    const std::string key = "HKLM\\Software\\Classes\\CLSID\\{X}\\InprocServer32";
    // The two-byte sequence typed in the argument is stored as the single byte \xe9, followed by
    // the terminating NUL.
    ok({"add", key, "/ve", "/t", "REG_EXPAND_SZ", "/d", "%SystemRoot%\\h\xc3\xa9.ocx"});
    // 0xFFFFFFFF, the largest DWORD, is taken in hex and stored as four little-endian bytes.
    ok({"add", key, "/v", "Big", "/t", "REG_DWORD", "/d", "0xFFFFFFFF"});
    // 4294967296 is 2^32, so its little-endian bytes are 00 00 00 00 01 00 00 00.
    ok({"add", key, "/v", "Q", "/t", "REG_QWORD", "/d", "4294967296"});
    ok({"add", key, "/v", "Bin", "/t", "REG_BINARY", "/d", "00FFa1"});
    // "\\0" in the C++ source is a backslash and a zero, the tool's default item separator; the
    // stored list ends with an extra NUL.
    ok({"add", key, "/v", "List", "/t", "REG_MULTI_SZ", "/d", "one\\0two"});
    // /s replaces the separator, here with #.
    ok({"add", key, "/v", "Cut", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "a#b"});
    // With no /t and no /d, the value is an empty REG_SZ: one NUL byte.
    ok({"add", key, "/v", "Plain"});

    Contents contents = contentsOf(store);
    const auto& values = contents["HKLM\\Software\\Classes\\CLSID\\{X}\\InprocServer32"];
    const std::map<std::string, std::pair<DWORD, std::string>> expected = {
        {"", {kTypeExpandString, sz("%SystemRoot%\\h\xe9.ocx")}},
        {"Big", {kTypeDword, std::string("\xff\xff\xff\xff", 4)}},
        {"Q", {kTypeQword, std::string("\0\0\0\0\1\0\0\0", 8)}},
        {"Bin", {kTypeBinary, std::string("\x00\xff\xa1", 3)}},
        {"List", {kTypeMultiString, std::string("one\0two\0\0", 9)}},
        {"Cut", {kTypeMultiString, std::string("a\0b\0\0", 5)}},
        {"Plain", {kTypeString, sz("")}},
    };
    EXPECT_EQ(values, expected);

    // HKCR shows the same key.
    ToolRun r = run({"query", "HKCR\\CLSID\\{X}\\InprocServer32", "/v", "Big"});
    EXPECT_NE(r.out.find("    Big    REG_DWORD    0xffffffff\n"), std::string::npos) << r.out;
}

TEST_F(RegToolTest, BadInputIsRefusedWithAMessageAndChangesNothing) {
    ok({"add", "HKCU\\Software\\Keep", "/v", "v", "/d", "kept"});
    ok({"add", "HKLM\\Software\\Keep", "/v", "v", "/t", "REG_DWORD", "/d", "1"});
    writeFile(dir.file("late-error.reg"),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\New]\r\n\"a\"=\"1\"\r\n"
              "[-HKEY_CURRENT_USER\\Software\\Keep]\r\n"
              "[HKEY_CURRENT_USER\\Software\\New2]\r\n\"b\"=hex:01,zz\r\n");
    // HKEY_USERS is not a hive the tool accepts.
    writeFile(dir.file("bad-hive.reg"),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_USERS\\S-1-5]\r\n\"a\"=\"1\"\r\n");
    writeFile(dir.file("no-header.reg"), "[HKEY_CURRENT_USER\\Software\\New]\r\n\"a\"=\"1\"\r\n");
    // Nine hex digits do not fit in a dword.
    writeFile(dir.file("bad-dword.reg"),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\New]\r\n\"a\"=dword:123456789\r\n");
    // A good first key, then one that cannot be written: nothing of the file may land.
    const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\First]\r\n\"a\"=\"1\"\r\n\r\n";
    // 256 characters, one more than the limit; the comments test below accepts a name of 255.
    const std::string longName(256, 'k');
    writeFile(dir.file("empty-key-name.reg"), head + "[HKEY_CURRENT_USER\\Second\\\\Bad]\r\n\"b\"=\"2\"\r\n");
    writeFile(dir.file("long-key-name.reg"), head + "[HKEY_CURRENT_USER\\" + longName + "]\r\n");
    // The continued line ends with "4\" and no comma before the backslash.
    writeFile(dir.file("hex-no-comma.reg"), head + "[HKEY_CURRENT_USER\\Second]\r\n\"b\"=hex:11,22,33,4\\\r\n  4,55\r\n");
    writeFile(dir.file("hex-split-byte.reg"), head + "[HKEY_CURRENT_USER\\Second]\r\n\"b\"=hex:11,\\\r\n  2\\\r\n  2\r\n");
    writeFile(dir.file("hex-lone-backslash.reg"), head + "[HKEY_CURRENT_USER\\Second]\r\n\"b\"=hex:11,\\\r\n\\\r\n  22\r\n");
    writeFile(dir.file("hex-comment-at-break.reg"), head + "[HKEY_CURRENT_USER\\Second]\r\n\"b\"=hex:11,\\ ; no\r\n  22\r\n");
    const std::string before = storeFiles();

    struct Case {
        std::vector<std::string> arguments;
        std::string message;  // a part of what stderr says
    };
    const Case cases[] = {
        {{"add", "HKU\\Software\\X", "/v", "a", "/d", "1"}, "Invalid key name \"HKU\\Software\\X\""},
        {{"add", "Software\\X"}, "Invalid key name"},
        {{"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_TEXT", "/d", "1", "/f"}, "Invalid type REG_TEXT"},
        {{"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_DWORD", "/d", "12x", "/f"}, "Invalid REG_DWORD data '12x'"},
        {{"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_DWORD", "/d", "4294967296", "/f"}, "Invalid REG_DWORD data"},
        {{"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_DWORD", "/d", "-1", "/f"}, "Invalid REG_DWORD data"},
        {{"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_BINARY", "/d", "abc", "/f"}, "Invalid REG_BINARY data"},
        {{"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_DWORD", "/f"}, "needs its number"},
        {{"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_QWORD", "/f"}, "needs its number"},
        {{"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_DWORD", "/d", "", "/f"}, "Invalid REG_DWORD data ''"},
        {{"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "two##strings", "/f"}, "an item may not be empty"},
        {{"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "#lead", "/f"}, "an item may not be empty"},
        {{"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_MULTI_SZ", "/d", "trail\\0", "/f"}, "an item may not be empty"},
        {{"add", "HKCU\\Software\\\\Gap", "/v", "v", "/d", "1"}, "an empty key name"},
        {{"add", "HKCU\\Software\\" + longName, "/v", "v", "/d", "1"}, "longer than 255 characters"},
        {{"add", "HKCU\\Software\\Keep", "/v", "v", "/ve"}, "Invalid syntax"},
        {{"add", "HKCU\\Software\\Keep", "/x"}, "Unknown option /x"},
        {{"add", "HKCU\\Software\\Keep", "/v"}, "needs a value"},
        {{"query"}, "Invalid syntax"},
        {{"frobnicate", "HKCU"}, "Unknown command"},
        {{"delete", "HKCU", "/f"}, "A hive's root cannot be deleted"},
        {{"delete", "HKCU\\Software\\Nothing", "/f"}, "unable to find"},
        {{"delete", "HKCU\\Software\\Keep", "/v", "nothing", "/f"}, "unable to find"},
        {{"import", dir.file("late-error.reg")}, "line 7: hexadecimal bytes"},
        {{"import", dir.file("bad-hive.reg")}, "line 3: unknown hive"},
        {{"import", dir.file("no-header.reg")}, "line 1: the file does not begin with"},
        {{"import", dir.file("bad-dword.reg")}, "line 4: dword:"},
        {{"import", dir.file("missing.reg")}, "Error opening the file"},
        {{"import", dir.file("empty-key-name.reg")}, "line 6: an empty key name"},
        {{"import", dir.file("long-key-name.reg")}, "line 6: a key name longer than 255 characters"},
        {{"import", dir.file("hex-no-comma.reg")}, "line 7: a continued hex line must end with \",\\\""},
        {{"import", dir.file("hex-split-byte.reg")}, "line 8: a continued hex line"},
        {{"import", dir.file("hex-lone-backslash.reg")}, "line 8: a continued hex line"},
        {{"import", dir.file("hex-comment-at-break.reg")}, "line 7: hexadecimal bytes"},
        {{"export", "HKCU\\Software\\Nothing", dir.file("out.reg")}, "unable to find"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
        ToolRun r = run(c.arguments);
        EXPECT_EQ(r.code, 1);
        // Every refusal's message starts with "ERROR: ".
        EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("completed successfully"), std::string::npos);
        // Both hive files must be byte for byte as before each refused command.
        EXPECT_EQ(storeFiles(), before);
    }
    // The export of a missing key leaves no output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.reg")));
}

TEST_F(RegToolTest, ReplacingOrDeletingAsksUnlessForced) {
    const std::string key = "HKCU\\Software\\Ask";
    ok({"add", key, "/v", "v", "/d", "first"});
    const std::string before = storeFiles();

    // "n", end of input and an answer that is neither yes nor no all refuse. With empty input the
    // tool prints a newline after the prompt: for "", *answer is the NUL, so the expected text
    // gets "\n".
    for (const char* answer : {"n\n", "", "maybe\n"}) {
        // "V" names the existing "v", since names match without regard to case.
        ToolRun refused = run({"add", key, "/v", "V", "/d", "second"}, answer);
        EXPECT_EQ(refused.code, 1);
        EXPECT_EQ(refused.out, "Value V exists, overwrite (Yes/No)? " + std::string(*answer ? "" : "\n"));
        EXPECT_EQ(refused.err, "ERROR: The operation was cancelled by the user.\n");
        EXPECT_EQ(storeFiles(), before);
    }
    // "Yes" accepts, and the success line follows the prompt on the same line.
    ToolRun accepted = run({"add", key, "/v", "V", "/d", "second"}, "Yes\n");
    EXPECT_EQ(accepted.code, 0);
    EXPECT_EQ(accepted.out, "Value V exists, overwrite (Yes/No)? The operation completed successfully.\n");
    // /f overwrites without asking. The value keeps its first spelling "v" although "V" was
    // written above.
    ok({"add", key, "/v", "v", "/d", "third", "/f"});
    EXPECT_EQ((contentsOf(store)["HKCU\\Software\\Ask"]["v"]), std::make_pair(kTypeString, sz("third")));

    // Deleting a whole key asks too; "no" refuses, and the prompt is left without a newline.
    ToolRun keep = run({"delete", key}, "no\n");
    EXPECT_EQ(keep.code, 1);
    EXPECT_EQ(keep.out, "Permanently delete the registry key HKEY_CURRENT_USER\\Software\\Ask (Yes/No)? ");
    ToolRun removed = run({"delete", key, "/v", "v"}, "y\n");
    EXPECT_EQ(removed.code, 0);
    EXPECT_EQ(removed.out, "Delete the registry value v (Yes/No)? The operation completed successfully.\n");
    EXPECT_EQ(contentsOf(store)["HKCU\\Software\\Ask"].count("v"), 0u);
}

TEST_F(RegToolTest, DeleteRemovesValuesKeysAndWholeTrees) {
    ok({"add", "HKCU\\Software\\D\\Inner\\Deep", "/v", "x", "/d", "1"});
    ok({"add", "HKCU\\Software\\D", "/v", "a", "/d", "1"});
    ok({"add", "HKCU\\Software\\D", "/v", "b", "/d", "2"});
    ok({"add", "HKCU\\Software\\D", "/ve", "/d", "default"});

    // /ve deletes only the default value.
    ok({"delete", "HKCU\\Software\\D", "/ve", "/f"});
    EXPECT_EQ(contentsOf(store)["HKCU\\Software\\D"].count(""), 0u);
    // /va deletes every value of the key but keeps its subkeys.
    ok({"delete", "HKCU\\Software\\D", "/va", "/f"});
    EXPECT_TRUE(contentsOf(store)["HKCU\\Software\\D"].empty());
    EXPECT_EQ(contentsOf(store).count("HKCU\\Software\\D\\Inner\\Deep"), 1u);
    // Without /v, /ve or /va the key is deleted with its whole subtree, while its parent stays.
    ok({"delete", "HKCU\\Software\\D", "/f"});
    Contents after = contentsOf(store);
    EXPECT_EQ(after.count("HKCU\\Software\\D"), 0u);
    EXPECT_EQ(after.count("HKCU\\Software\\D\\Inner\\Deep"), 0u);
    EXPECT_EQ(after.count("HKCU\\Software"), 1u);
}

TEST_F(RegToolTest, ExportThenImportGivesBackEveryValueByteForByte) {
    {
        // The writer lives in this block only, so its store is closed before the tool opens the
        // same folder.
        RegistryStore writer(store);
        auto put = [&writer](HKEY root, const char* path, const char* name, DWORD type, const std::string& data) {
            HKEY key = 0;
            ASSERT_EQ(writer.RegCreateKeyA(root, path, &key), kSuccess);
            ASSERT_EQ(writer.RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                            static_cast<DWORD>(data.size())),
                      kSuccess);
            writer.RegCloseKey(key);
        };
        std::string longBinary;
        // 300 bytes give a hex line far wider than 80 characters, so the export must wrap it. The
        // first bytes are 0, 37 and 74, shown as 00,25,4a.
        for (int i = 0; i < 300; ++i) longBinary += static_cast<char>(i * 37);
        const char* key = "Software\\Brightfold\\Quillmark";
        // The values below test escaping and odd data: quotes and backslashes in a name and its
        // data, bytes of 128 and more, strings without their NUL, line breaks in data and names, a
        // DWORD of the wrong length, empty binary data and an unknown type 0x1234. All must come
        // back byte for byte.
        put(kCurrentUser, key, "Quoted \"name\" \\ here", kTypeString, sz("C:\\Program Files\\\"Q\""));
        put(kCurrentUser, key, "Ansi", kTypeString, sz("caf\xe9 \x80 \x81 \xff"));
        put(kCurrentUser, key, "Empty", kTypeString, sz(""));
        put(kCurrentUser, key, "NoZero", kTypeString, "abc");
        put(kCurrentUser, key, "Lines", kTypeString, sz("one\r\ntwo"));
        put(kCurrentUser, key, "Name on\r\ntwo lines", kTypeDword, std::string(4, '\x01'));
        // Little-endian bytes 0a 00 00 80 give the number 0x8000000a, which the export writes as
        // dword:8000000a.
        put(kCurrentUser, key, "Number", kTypeDword, std::string("\x0a\0\0\x80", 4));
        put(kCurrentUser, key, "ShortNumber", kTypeDword, "\x01");
        put(kCurrentUser, key, "Long", kTypeBinary, longBinary);
        put(kCurrentUser, key, "NoBytes", kTypeBinary, "");
        put(kCurrentUser, key, "Path", kTypeExpandString, sz("%HOME%\\\xe9t\xe9 and a rather long tail to make it wrap over lines"));
        put(kCurrentUser, key, "List", kTypeMultiString, std::string("a\0b\0\0", 5));
        put(kCurrentUser, key, "Wide", kTypeQword, std::string("\1\2\3\4\5\6\7\x08", 8));
        put(kCurrentUser, key, "Odd", 0x1234, "raw");
        put(kCurrentUser, key, "", kTypeString, sz("the default"));
        put(kCurrentUser, "Software\\Brightfold\\Quillmark\\WebInstall", "UserName", kTypeString, sz("Ann"));
        HKEY empty = 0;
        ASSERT_EQ(writer.RegCreateKeyA(kCurrentUser, "Software\\Brightfold\\Quillmark\\Empty Key", &empty), kSuccess);
        writer.RegCloseKey(empty);
        // Written through kClassesRoot; the export of HKCR below finds it under HKEY_CLASSES_ROOT.
        put(kClassesRoot, "CLSID\\{4662DAB0}\\InprocServer32", "", kTypeExpandString, sz("%SystemRoot%\\hhctrl.ocx"));
    }

    ok({"export", "HKCU\\Software\\Brightfold", dir.file("user.reg")});
    ok({"export", "HKCR\\CLSID", dir.file("classes.reg")});
    const std::string user = readFile(dir.file("user.reg"));
    // The export starts with the UTF-16LE byte-order mark FF FE.
    ASSERT_EQ(user.substr(0, 2), "\xff\xfe");
    // The header in UTF-16LE, then an empty line.
    std::string header;
    // Each ASCII character is followed by a zero byte to make the expected UTF-16LE header.
    for (char c : std::string("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Brightfold]\r\n")) {
        header += c;
        header += '\0';
    }
    EXPECT_EQ(user.substr(2, header.size()), header);
    // No line is wider than 80 characters.
    const std::string ascii = asciiOf(user);
    std::size_t widest = 0, start = 0;
    // Measures each CR LF-ended line of the ASCII form to find the widest.
    for (std::size_t end; (end = ascii.find("\r\n", start)) != std::string::npos; start = end + 2) {
        widest = std::max(widest, end - start);
    }
    EXPECT_LE(widest, 80u);
    EXPECT_NE(ascii.find("\"Number\"=dword:8000000a\r\n"), std::string::npos);
    EXPECT_NE(ascii.find("\"Quoted \\\"name\\\" \\\\ here\"=\"C:\\\\Program Files\\\\\\\"Q\\\"\"\r\n"), std::string::npos);
    EXPECT_NE(ascii.find("\"Long\"=hex:00,25,4a,"), std::string::npos);
    // A wrapped hex line ends with ",\" and the next line starts with two blanks.
    EXPECT_NE(ascii.find(",\\\r\n  "), std::string::npos);
    // Exporting an HKCU key does not pull in any classes-root key.
    EXPECT_EQ(ascii.find("HKEY_CLASSES_ROOT"), std::string::npos);
    // hex(2) data are exported as UTF-16LE, so each ASCII character is followed by 00.
    EXPECT_NE(asciiOf(readFile(dir.file("classes.reg")))
                  .find("[HKEY_CLASSES_ROOT\\CLSID\\{4662DAB0}\\InprocServer32]\r\n"
                        "@=hex(2):25,00,53,00,79,00,73,00,"),
              std::string::npos);

    const std::string other = dir.file("other-store");
    // Both files go into an empty store, and the whole contents, both hives, must equal the source
    // store.
    for (const char* file : {"user.reg", "classes.reg"}) {
        ToolRun r = run({"import", dir.file(file)}, "", other);
        ASSERT_EQ(r.code, 0) << r.err;
    }
    EXPECT_EQ(contentsOf(other), contentsOf(store));

    ToolRun again = run({"export", "HKCU\\Software\\Brightfold", dir.file("again.reg")}, "", other);
    ASSERT_EQ(again.code, 0) << again.err;
    // Exporting the imported copy gives the same bytes as the first export.
    EXPECT_EQ(readFile(dir.file("again.reg")), user);

    // A key line has no escapes: a key name with a line break cannot be exported.
    HKEY broken = 0;
    RegistryStore writer(other);
    // The key name holds a newline; it is created directly through the store.
    ASSERT_EQ(writer.RegCreateKeyA(kCurrentUser, "Software\\Brightfold\\Two\nLines", &broken), kSuccess);
    writer.RegCloseKey(broken);
    ToolRun refused = run({"export", "HKCU\\Software", dir.file("broken.reg")}, "", other);
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("holds a line break"), std::string::npos) << refused.err;
    // The refused export leaves no output file.
    EXPECT_FALSE(std::filesystem::exists(dir.file("broken.reg")));
}

TEST_F(RegToolTest, ImportReadsHandWrittenFilesOfBothVersions) {
    ok({"add", "HKCU\\Software\\Old", "/v", "x", "/d", "1"});
    ok({"add", "HKCU\\Software\\Q", "/v", "Gone", "/d", "1"});
    // UTF-8, comments, blank lines, continued hex lines, deletions, hex(2) in UTF-16LE.
    writeFile(dir.file("five.reg"),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "; the product's settings\n"
              "[-HKEY_CURRENT_USER\\Software\\Old]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Q]\n"
              "@=\"d\xc3\xa9\"\n"
              "\"Gone\"=-\n"
              "\"N\" = dword:0000002A\n"
              "\"B\"=hex:01,02,\\\n"
              "  03,04\n"
              "\"E\"=hex(2):25,00,41,00,25,00,00,00\n"
              "\"Q\"=hex(b):01,00,00,00,00,00,00,00\n"
              "\"Say \\\"hi\\\"\"=\"back\\\\slash\"\n");
    ok({"import", dir.file("five.reg")});
    // An ANSI file of the older kind: hex(2) data are ANSI bytes.
    writeFile(dir.file("four.reg"),
              "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\HTML Help]\r\n"
              "\"Install.chm\"=\"C:\\\\Help\\\\\"\r\n"
              "\"Caf\xe9\"=hex(2):25,41,25,00\r\n");
    ok({"import", dir.file("four.reg")});

    Contents contents = contentsOf(store);
    EXPECT_EQ(contents.count("HKCU\\Software\\Old"), 0u);
    const std::map<std::string, std::pair<DWORD, std::string>> q = {
        {"", {kTypeString, sz("d\xe9")}},
        {"N", {kTypeDword, std::string("\x2a\0\0\0", 4)}},
        {"B", {kTypeBinary, "\x01\x02\x03\x04"}},
        {"E", {kTypeExpandString, sz("%A%")}},
        {"Q", {kTypeQword, std::string("\1\0\0\0\0\0\0\0", 8)}},
        {"Say \"hi\"", {kTypeString, sz("back\\slash")}},
    };
    EXPECT_EQ(contents["HKCU\\Software\\Q"], q);
    const std::map<std::string, std::pair<DWORD, std::string>> help = {
        {"Install.chm", {kTypeString, sz("C:\\Help\\")}},
        {"Caf\xe9", {kTypeExpandString, sz("%A%")}},
    };
    EXPECT_EQ(contents["HKLM\\Software\\Microsoft\\Windows\\HTML Help"], help);

    // A file written by the export of another system: UTF-16LE with its byte-order mark.
    std::string wide = "\xff\xfe";
    for (char c : std::string("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\.chm]\r\n@=\"chm.file\"\r\n")) {
        wide += c;
        wide += '\0';
    }
    writeFile(dir.file("wide.reg"), wide);
    ok({"import", dir.file("wide.reg")});
    // An HKCR key from the file lands under HKLM\Software\Classes.
    EXPECT_EQ((contentsOf(store)["HKLM\\Software\\Classes\\.chm"][""]), std::make_pair(kTypeString, sz("chm.file")));
}

TEST_F(RegToolTest, ImportTakesCommentsAndBlankLinesWhereRegDoes) {
    // 255 characters is the longest key name accepted.
    const std::string longest(255, 'k');
    // A "#" comment line, ";" comments after values, a ";" inside quotes kept, a blank and a
    // comment line inside a continued hex value, and "hex:\" with no bytes before the break.
    writeFile(dir.file("comments.reg"),
              "Windows Registry Editor Version 5.00\r\n"
              "# a comment of the other kind\r\n"
              "[HKEY_CURRENT_USER\\Software\\C]\r\n"
              "\"S\"=\"a;b\" ; the ; inside the quotes stays\r\n"
              "\"D\"=dword:0000002a ; answer\r\n"
              "\"H\"=hex:01,\\\r\n"
              "\r\n"
              "; between the lines of a value\r\n"
              "  02,03 ; end\r\n"
              "\"W\"=hex:\\\r\n"
              "  04\r\n"
              "\"Gone\"=- ; deleted\r\n"
              "[HKEY_CURRENT_USER\\Software\\" + longest + "]\r\n"
              "@=\"deep\"\r\n");
    // "Gone" exists before the import, so its absence afterwards shows that the deletion was
    // applied.
    ok({"add", "HKCU\\Software\\C", "/v", "Gone", "/d", "x"});
    ok({"import", dir.file("comments.reg")});
    Contents contents = contentsOf(store);
    const std::map<std::string, std::pair<DWORD, std::string>> expected = {
        {"S", {kTypeString, sz("a;b")}},
        {"D", {kTypeDword, std::string("\x2a\0\0\0", 4)}},
        {"H", {kTypeBinary, "\x01\x02\x03"}},
        {"W", {kTypeBinary, "\x04"}},
    };
    EXPECT_EQ(contents["HKCU\\Software\\C"], expected);
    EXPECT_EQ(contents["HKCU\\Software\\" + longest][""], std::make_pair(kTypeString, sz("deep")));
}

TEST_F(RegToolTest, AddTakesTheOtherDwordNamesAndTextForRegNone) {
    const std::string key = "HKCU\\Software\\T";
    // REG_DWORD_LITTLE_ENDIAN is stored as a plain DWORD: 0x01020304 becomes 04 03 02 01.
    ok({"add", key, "/v", "Little", "/t", "REG_DWORD_LITTLE_ENDIAN", "/d", "0x01020304"});
    // The big-endian type keeps its own type and stores the bytes most significant first: 01 02 03
    // 04.
    ok({"add", key, "/v", "Big", "/t", "reg_dword_big_endian", "/d", "0x01020304"});
    // REG_NONE with /d stores the text as REG_SZ does, turned into single bytes and ending in NUL.
    ok({"add", key, "/v", "None", "/t", "REG_NONE", "/d", "caf\xc3\xa9"});
        const std::map<std::string, std::pair<DWORD, std::string>> expected = {
        {"Little", {kTypeDword, "\x04\x03\x02\x01"}},
        {"Big", {kTypeDwordBigEndian, "\x01\x02\x03\x04"}},
        {"None", {kTypeNone, sz("caf\xe9")}},
    };
    EXPECT_EQ(contentsOf(store)["HKCU\\Software\\T"], expected);
    ToolRun r = run({"query", key, "/v", "Big"});
    // Printed as a number in hex without leading zeros.
    EXPECT_NE(r.out.find("    Big    REG_DWORD_BIG_ENDIAN    0x1020304\n"), std::string::npos) << r.out;
}

TEST_F(RegToolTest, AFailedWriteDuringImportLeavesTheStoreAsItWas) {
    ok({"add", "HKCU\\Software\\Keep", "/v", "v", "/d", "kept"});
    // The second hive cannot be written (not a store file), so the first hive's key,
    // written before it, must go again.
    writeFile(store + "/HKEY_LOCAL_MACHINE.sqlite", std::string(4096, 'x'));
    writeFile(dir.file("two-hives.reg"),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\New]\r\n\"a\"=\"1\"\r\n"
              "[-HKEY_CURRENT_USER\\Software\\Keep]\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\New]\r\n\"b\"=\"2\"\r\n");
    const std::string before = storeFiles();
    ToolRun r = run({"import", dir.file("two-hives.reg")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("line 7: The configuration registry database is corrupt."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Nothing was imported."), std::string::npos) << r.err;
    // The HKCU key and the deletion before the failure are undone; both files are as before.
    EXPECT_EQ(storeFiles(), before);
}

TEST_F(RegToolTest, AnImportWhoseCommitFailsSaysWhatWasImported) {
    // 128 KiB of values for HKEY_CURRENT_USER: the writes stay in the database's page
    // cache until the group commits, and only there does the hive file grow, past what
    // the tool's files may grow to.
    std::string big = "[HKEY_CURRENT_USER\\Software\\Big]\r\n";
    // 64 values of about 2000 bytes each, roughly 128 KiB, far beyond the 16 KiB of room allowed
    // below.
    for (int i = 0; i < 64; ++i) big += "\"v" + std::to_string(i) + "\"=\"" + std::string(2000, 'x') + "\"\r\n";
    struct Case {
        const char* what;
        std::string sections;
        const char* outcome;
        bool machineWritten;
    };
    const Case cases[] = {
        {"one hive file", big, "Nothing was imported.", false},
        // The machine's hive file commits first; the user's, second, fails.
        {"two hive files", "[HKEY_LOCAL_MACHINE\\Software\\Small]\r\n\"a\"=\"1\"\r\n\r\n" + big,
         "The changes to HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT were imported, the others were not.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty store, because the first case may have changed it.
        std::filesystem::remove_all(store);
        ok({"add", "HKCU\\Software\\Keep", "/v", "v", "/d", "kept"});
        ok({"add", "HKLM\\Software\\Keep", "/v", "v", "/d", "kept"});
        writeFile(dir.file("big.reg"), "Windows Registry Editor Version 5.00\r\n\r\n" + c.sections);
        const std::string userHive = readFile(store + "/HKEY_CURRENT_USER.sqlite");
        // The limit leaves 16 KiB of room above the user hive's present size, enough for small
        // writes but not for the big section.
        childFileSizeLimit = userHive.size() + 16384;
        ToolRun r = run({"import", dir.file("big.reg")});
        // The limit is cleared at once, so the ok() calls of the next case run without it.
        childFileSizeLimit = 0;
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        // No line number, because the failure comes from the commit and not from any line of the
        // file.
        EXPECT_EQ(r.err.find("line "), std::string::npos) << "the failure is the commit's: " << r.err;
        EXPECT_NE(r.err.find(store + "/HKEY_CURRENT_USER.sqlite"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.outcome), std::string::npos) << r.err;
        // The user hive file must be byte for byte as before.
        EXPECT_EQ(readFile(store + "/HKEY_CURRENT_USER.sqlite"), userHive);
        Contents contents = contentsOf(store);
        EXPECT_EQ(contents.count("HKCU\\Software\\Big"), 0u);
        // The machine section is kept only in the two-hive case, where its hive commits before the
        // user's.
        EXPECT_EQ(contents.count("HKLM\\Software\\Small"), c.machineWritten ? 1u : 0u);
    }
}

TEST_F(RegToolTest, ImportDeletingAKeyThatIsNotThereSucceedsAndChangesNothing) {
    struct Case {
        const char* what;
        bool storeExists;
        const char* section;
    };
    const Case cases[] = {
        {"no hive file yet", false, "[-HKEY_CURRENT_USER\\Software\\Missing]"},
        {"missing key", true, "[-HKEY_CURRENT_USER\\Software\\Missing]"},
        {"missing parent", true, "[-HKEY_CURRENT_USER\\Software\\Missing\\Deeper]"},
        {"missing classes key", true, "[-HKEY_CLASSES_ROOT\\Missing.File]"},
        {"missing machine key", true, "[-HKEY_LOCAL_MACHINE\\Software\\Missing]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from no store; only some cases then create one.
        std::filesystem::remove_all(store);
        if (c.storeExists) {
            ok({"add", "HKCU\\Software\\Keep", "/v", "v", "/d", "kept"});
            ok({"add", "HKLM\\Software\\Keep", "/v", "v", "/d", "kept"});
        }
        // A deletion of a missing key, then a section that must still be written, so the import
        // goes on past the deletion.
        writeFile(dir.file("missing.reg"), std::string("Windows Registry Editor Version 5.00\r\n\r\n") +
                                               c.section + "\r\n\r\n[HKEY_CURRENT_USER\\Software\\After]\r\n\"a\"=\"1\"\r\n");
        const Contents before = contentsOf(store);
        ok({"import", dir.file("missing.reg")});
        Contents after = contentsOf(store);
        // The section after it is written; nothing else changed.
        EXPECT_EQ(after["HKCU\\Software\\After"]["a"], std::make_pair(kTypeString, sz("1")));
        after.erase("HKCU\\Software\\After");
        Contents expected = before;
        // operator[] adds HKCU and HKCU\Software as empty entries where they are missing; where
        // they exist, it leaves them as they are. Writing the After key brings them in with no
        // values of their own.
        expected["HKCU"];
        expected["HKCU\\Software"];
        EXPECT_EQ(after, expected);
        // Deleting missing keys must not create the machine hive file when there was none, and
        // leaves it there when there was.
        EXPECT_EQ(std::filesystem::exists(store + "/HKEY_LOCAL_MACHINE.sqlite"), c.storeExists);
    }
}

TEST_F(RegToolTest, ACorruptStoreFileIsReportedAndKept) {
    std::filesystem::create_directories(store);
    const std::string hive = store + "/HKEY_CURRENT_USER.sqlite";
    // The user hive file holds plain text, not a store.
    writeFile(hive, "this is not a settings store, whatever it is\n");
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"query", "HKCU\\Software"}, {"add", "HKCU\\Software\\X", "/v", "a", "/d", "1"}}) {
        ToolRun r = run(arguments);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("ERROR: The configuration registry database is corrupt."), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(hive), std::string::npos) << r.err;
    }
    // The file is kept byte for byte; the tool neither repairs nor replaces it.
    EXPECT_EQ(readFile(hive), "this is not a settings store, whatever it is\n");
    // The other hive still works.
    ok({"add", "HKLM\\Software\\X", "/v", "a", "/d", "1"});
}

TEST_F(RegToolTest, TwoToolsWritingAtOnceBothSucceed) {
    // Each child runs many adds; both run at the same time against the same hive.
    std::vector<pid_t> children;
    // Two children are forked, and each runs the tool 25 times through run(), which forks once
    // more. The pid in run()'s file names keeps the two apart.
    for (int writer = 0; writer < 2; ++writer) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < 25; ++i) {
                std::string name = "w" + std::to_string(writer) + "-" + std::to_string(i);
                ToolRun r = run({"add", "HKCU\\Software\\Both", "/v", name, "/d", name});
                // A failure is written to stderr and carried to the parent through the exit
                // status, since the child's own test assertions would not reach it.
                if (r.code != 0) {
                    std::fprintf(stderr, "%s: exit %d: %s", name.c_str(), r.code, r.err.c_str());
                    ::_exit(1);
                }
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // 2 writers times 25 values gives 50, so no write by either tool is lost.
    EXPECT_EQ(contentsOf(store)["HKCU\\Software\\Both"].size(), 50u);
}

}  // namespace
}  // namespace relaydesk::regtool
