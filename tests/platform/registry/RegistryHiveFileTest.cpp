// The hive files of the Linux store: missing, damaged, foreign and read-only files,
// two processes at once, and where the store directory is.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "tests/platform/registry/RegistryStoreFixture.h"
#include "tests/support/AsOrdinaryUser.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace relaydesk::registry {
namespace {

using relaydesk::testing::TempDir;
using relaydesk::testing::readFile;
using relaydesk::testing::writeFile;

// A store over a directory that does not exist yet answers reads as if the hive were empty:
// opening a key gives kFileNotFound, enumerating a root gives kNoMoreItems, and no directory is
// made.
TEST_F(RegistryStoreTest, ReadingAMissingHiveCreatesNothingAndTheFirstWriteCreatesIt) {
    RegistryStore nested(scratch.directory() + "/not/yet/there");
    HKEY key = 0;
    EXPECT_EQ(nested.RegOpenKeyA(kCurrentUser, "Software", &key), kFileNotFound);
    char name[16];
    EXPECT_EQ(nested.RegEnumKeyA(kLocalMachine, 0, name, sizeof name), kNoMoreItems);
    DWORD length = 0;
    EXPECT_EQ(nested.RegQueryValueExA(kCurrentUser, "x", nullptr, nullptr, nullptr, &length),
              kFileNotFound);
    // Checking "/not", the first missing level, shows that the reads created no directory at all.
    EXPECT_FALSE(std::filesystem::exists(scratch.directory() + "/not"));

    // Each root has its own hive file: writing under kCurrentUser creates the whole directory
    // chain and that hive only, so the kLocalMachine file is still absent.
    ASSERT_EQ(nested.RegCreateKeyA(kCurrentUser, "Software", &key), kSuccess);
    nested.RegCloseKey(key);
    EXPECT_TRUE(std::filesystem::exists(nested.HiveFilePath(kCurrentUser)));
    EXPECT_FALSE(std::filesystem::exists(nested.HiveFilePath(kLocalMachine)));
}

// Each bad content is written over the kCurrentUser hive and opened by a fresh store; every call
// on that hive must fail with kBadDb, name the file in LastFailureDetail, and leave the bytes as
// they were.
TEST_F(RegistryStoreTest, ACorruptOrForeignHiveFileIsReportedAndLeftAlone) {
    put(kLocalMachine, "Software\\Ok", "v", kTypeString, bytesOf("fine"));
    const std::string hivePath = store.HiveFilePath(kCurrentUser);

    struct Case {
        const char* what;
        std::string content;
    };
    std::string garbage(4096, '\0');
    // A fixed 4096-byte pattern that does not form a database file; its size also sets where and
    // how much of the damaged hive is overwritten.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 7 + 3);
    // A real hive whose header survives but whose second page is overwritten.
    std::string damaged;
    {
        TempDir other;
        RegistryStore maker(other.path());
        for (int i = 0; i < 200; ++i) {
            HKEY key = 0;
            ASSERT_EQ(maker.RegCreateKeyA(kCurrentUser, ("Software\\Key" + std::to_string(i)).c_str(), &key),
                      kSuccess);
            maker.RegCloseKey(key);
        }
        damaged = readFile(maker.HiveFilePath(kCurrentUser));
        // More than 12288 bytes means the replaced range 4096 to 8191 lies inside the file with
        // more data after it.
        ASSERT_GT(damaged.size(), 3 * garbage.size());
        // Bytes 4096 to 8191 are replaced, and the first 4096 bytes stay as the store wrote them.
        damaged.replace(garbage.size(), garbage.size(), garbage);
    }
    const Case cases[] = {
        {"garbage", garbage},
        {"text", "this is not a database at all\n"},
        {"damaged pages", damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(hivePath, c.content);
        // A new store for each case opens the file as it is now written.
        RegistryStore fresh(scratch.directory());
        HKEY key = 0;
        EXPECT_EQ(fresh.RegOpenKeyA(kCurrentUser, "Software", &key), kBadDb);
        EXPECT_NE(fresh.LastFailureDetail().find(hivePath), std::string::npos) << fresh.LastFailureDetail();
        EXPECT_EQ(fresh.RegCreateKeyA(kCurrentUser, "Software", &key), kBadDb);
        const BYTE data[] = "x";
        EXPECT_EQ(fresh.RegSetValueExA(kCurrentUser, "v", 0, kTypeString, data, 2), kBadDb);
        char name[16];
        EXPECT_EQ(fresh.RegEnumKeyA(kCurrentUser, 0, name, sizeof name), kBadDb);
        // None of the refused writes may repair, reset or extend the file.
        EXPECT_EQ(readFile(hivePath), c.content);
        // The other hive is not affected.
        auto fine = get(fresh, kLocalMachine, "Software\\Ok", "v");
        ASSERT_TRUE(fine);
        EXPECT_EQ(fine->second, bytesOf("fine"));
    }
}

// A valid SQLite database at the hive's path whose only table is not the store's must be refused
// with kBadDb on both create and open, and must come back byte for byte unchanged, so the store
// neither adds its tables nor rewrites the file.
TEST_F(RegistryStoreTest, ADatabaseOfAnotherProgramIsNotTakenOver) {
    const std::string hivePath = store.HiveFilePath(kCurrentUser);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(hivePath.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES('mine');", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const std::string before = readFile(hivePath);

    HKEY key = 0;
    EXPECT_EQ(store.RegCreateKeyA(kCurrentUser, "Software", &key), kBadDb);
    EXPECT_EQ(store.RegOpenKeyA(kCurrentUser, "Software", &key), kBadDb);
    EXPECT_EQ(readFile(hivePath), before);
}

// The kLocalMachine hive is made read-only (0444) in a directory left at 0755; a key opened for
// reading still works, while any change, and any open asking for kKeyAllAccess, is refused with
// kAccessDenied.
TEST_F(RegistryStoreTest, AHiveFileThatMayOnlyBeReadRefusesWrites) {
    put(kLocalMachine, "Software\\Microsoft\\Windows\\HTML Help", "Install.chm", kTypeString, bytesOf("/opt/help/"));
    const std::string hivePath = store.HiveFilePath(kLocalMachine);
    ASSERT_EQ(::chmod(scratch.directory().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(hivePath.c_str(), 0444), 0);
    const std::string before = readFile(hivePath);
    testing::AsOrdinaryUser([&] {
        RegistryStore reader(scratch.directory());
        HKEY key = 0;
        EXPECT_EQ(reader.RegOpenKeyExA(kLocalMachine, "Software\\Microsoft\\Windows\\HTML Help", 0,
                                       kKeyAllAccess, &key),
                  kAccessDenied);
        ASSERT_EQ(reader.RegOpenKeyA(kLocalMachine, "Software\\Microsoft\\Windows\\HTML Help", &key),
                  kSuccess);
        DWORD length = 0;
        EXPECT_EQ(reader.RegQueryValueExA(key, "Install.chm", nullptr, nullptr, nullptr, &length), kSuccess);
        // 11 is "/opt/help/" (10 bytes) plus the NUL that bytesOf keeps.
        EXPECT_EQ(length, 11u);
        EXPECT_EQ(reader.RegDeleteValueA(key, "Install.chm"), kAccessDenied);
        reader.RegCloseKey(key);
        EXPECT_EQ(reader.RegCreateKeyA(kLocalMachine, "Software\\New", &key), kAccessDenied);
    });
    EXPECT_EQ(readFile(hivePath), before);

    // Mode 0 takes away reading too: even a plain open fails with kAccessDenied, and the failure
    // detail names the file.
    ASSERT_EQ(::chmod(hivePath.c_str(), 0), 0);
    testing::AsOrdinaryUser([&] {
        RegistryStore blind(scratch.directory());
        HKEY key = 0;
        EXPECT_EQ(blind.RegOpenKeyA(kLocalMachine, "Software", &key), kAccessDenied);
        EXPECT_NE(blind.LastFailureDetail().find(hivePath), std::string::npos);
        EXPECT_EQ(blind.RegCreateKeyA(kLocalMachine, "Software", &key), kAccessDenied);
    });
    ::chmod(hivePath.c_str(), 0644);
    // The mode was set back to 0644 just above so that this read can reach the file; the content
    // must match the snapshot taken before any refused call.
    EXPECT_EQ(readFile(hivePath), before);
}

// Two forked children, each with its own RegistryStore on the same directory, interleave 150 value
// writes each into Software\Shared and create ten sub-keys each; the parent then checks that none
// of the 300 values or 20 keys was lost.
TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceBothLandEverything) {
    constexpr int kValuesEach = 150;
    int go[2];
    // The pipe is a start gate: no byte is ever written, so each child's read blocks until every
    // write end is closed and then returns 0.
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int writer = 0; writer < 2; ++writer) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(go[1]);
            char start;
            if (::read(go[0], &start, 1) != 0) ::_exit(3);  // wait until the parent lets both go
            RegistryStore own(scratch.directory());
            for (int i = 0; i < kValuesEach; ++i) {
                HKEY key = 0;
                // i % 10 cycles through sub-keys 0 to 9, so the 150 passes keep re-creating ten
                // keys, which must be found rather than duplicated.
                std::string own_key = "Software\\Shared\\Writer" + std::to_string(writer) + "\\" + std::to_string(i % 10);
                // Distinct exit codes (1, 2, 4, and 3 for a read that did not end cleanly) tell
                // the parent which step failed in a child.
                if (own.RegCreateKeyA(kCurrentUser, "Software\\Shared", &key) != kSuccess) ::_exit(1);
                std::string name = "w" + std::to_string(writer) + "-" + std::to_string(i);
                // The value's data is its own name with the NUL, which the read-back below
                // compares against.
                std::string data = name + '\0';
                if (own.RegSetValueExA(key, name.c_str(), 0, kTypeString, reinterpret_cast<const BYTE*>(data.data()),
                                       static_cast<DWORD>(data.size())) != kSuccess) {
                    ::_exit(2);
                }
                own.RegCloseKey(key);
                if (own.RegCreateKeyA(kCurrentUser, own_key.c_str(), &key) != kSuccess) ::_exit(4);
                own.RegCloseKey(key);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);  // both children start now
    for (pid_t child : children) {
        int status = 0;
        // The children report only through their exit status, so each must end normally with 0.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    HKEY key = 0;
    ASSERT_EQ(store.RegOpenKeyA(kCurrentUser, "Software\\Shared", &key), kSuccess);
    int count = 0;
    char name[64];
    DWORD length = sizeof name;
    // Values are counted by enumerating until the call stops succeeding; the name length is reset
    // each time because the call overwrites it.
    while (store.RegEnumValueA(key, count, name, &length, nullptr, nullptr, nullptr, nullptr) == kSuccess) {
        ++count;
        length = sizeof name;
    }
    // Both writers' 150 values land in the one shared key: 300 in all.
    EXPECT_EQ(count, 2 * kValuesEach);
    for (int writer = 0; writer < 2; ++writer) {
        for (int i = 0; i < kValuesEach; ++i) {
            std::string value = "w" + std::to_string(writer) + "-" + std::to_string(i);
            auto read = get(kCurrentUser, "Software\\Shared", value.c_str());
            ASSERT_TRUE(read) << value;
            EXPECT_EQ(read->second, value + '\0');
        }
        HKEY writerKey = 0;
        // Opened relative to the Software\Shared handle, so each writer's sub-tree is reached
        // through a nested handle.
        ASSERT_EQ(store.RegOpenKeyA(key, ("Writer" + std::to_string(writer)).c_str(), &writerKey), kSuccess);
        int subKeys = 0;
        while (store.RegEnumKeyA(writerKey, subKeys, name, sizeof name) == kSuccess) ++subKeys;
        // Ten, not 150: re-creating an existing key adds no second one.
        EXPECT_EQ(subKeys, 10);
        store.RegCloseKey(writerKey);
    }
    store.RegCloseKey(key);
}

// Sets or removes an environment variable for its lifetime and restores its earlier value, or its
// absence, on destruction; name_ keeps the caller's pointer, so the name must outlive the object.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv may replace the string that getenv pointed to.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1); else ::unsetenv(name);
    }
    ~EnvironmentVariable() {
        if (old_) ::setenv(name_, old_->c_str(), 1); else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// DefaultRegistryDirectory takes a non-empty RELAYDESK_REGISTRY as it is; otherwise an absolute
// XDG_CONFIG_HOME followed by relaydesk/registry; otherwise HOME followed by
// .config/relaydesk/registry, so an empty RELAYDESK_REGISTRY and a relative XDG_CONFIG_HOME count
// as unset.
TEST(RegistryDirectoryTest, ComesFromTheEnvironmentInOrder) {
    struct Case {
        const char* registry;
        const char* config;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/store/here", "/cfg", "/home/u", "/store/here"},
        {"", "/cfg", "/home/u", "/cfg/relaydesk/registry"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/relaydesk/registry"},
        {nullptr, "relative", "/home/u", "/home/u/.config/relaydesk/registry"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so each case's variables are restored, in reverse order, at
        // the end of its iteration before the next case sets its own.
        EnvironmentVariable registry("RELAYDESK_REGISTRY", c.registry);
        EnvironmentVariable config("XDG_CONFIG_HOME", c.config);
        EnvironmentVariable home("HOME", c.home);
        EXPECT_EQ(DefaultRegistryDirectory(), c.expected);
    }
}

}  // namespace
}  // namespace relaydesk::registry
