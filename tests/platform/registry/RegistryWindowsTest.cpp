// The Windows store is the system's registry: what it writes, the system reads, and
// the other way round; a group of writes goes through at once.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/registry/Registry.h"
#include "tests/platform/registry/RegistryStoreFixture.h"

namespace {

// The system's current-user root, named outside the project's namespace, where HKEY is
// the project's handle number.
const ::HKEY kSystemCurrentUser = HKEY_CURRENT_USER;

}  // namespace

namespace relaydesk::registry {
namespace {

// A value as the system reads it from its (redirected) current-user root.
std::string systemValue(const char* path, const char* name, ::DWORD& type) {
    char data[256];
    ::DWORD length = sizeof data;
    if (::RegGetValueA(kSystemCurrentUser, path, name, RRF_RT_ANY, &type, data, &length) !=
        ERROR_SUCCESS) {
        return "(none)";
    }
    return std::string(data, length);
}

TEST_F(RegistryStoreTest, TheStoreAndTheSystemSeeTheSameValues) {
    put(kCurrentUser, "Software\\Brightfold\\Quillmark", "License", kTypeString, bytesOf("K-123"));
    ::DWORD type = 0;
    EXPECT_EQ(systemValue("Software\\Brightfold\\Quillmark", "License", type), bytesOf("K-123"));
    EXPECT_EQ(type, static_cast<::DWORD>(REG_SZ));

    ::HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyA(kSystemCurrentUser, "Software\\Brightfold\\Quillmark\\Config", &key),
              ERROR_SUCCESS);
    const ::DWORD number = 70000;
    ASSERT_EQ(::RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const ::BYTE*>(&number),
                               sizeof number),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
    auto value = get(kCurrentUser, "Software\\Brightfold\\Quillmark\\Config", "Count");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->first, kTypeDword);
    EXPECT_EQ(value->second, std::string("\x70\x11\x01\x00", 4));
}

TEST_F(RegistryStoreTest, AGroupOfWritesGoesThroughAtOnceAndIsNotRolledBack) {
    store.BeginWrites();
    put(kCurrentUser, "Software\\Group", "First", kTypeString, bytesOf("1"));
    RegistryStore other(scratch.directory());
    EXPECT_TRUE(get(other, kCurrentUser, "Software\\Group", "First"));
    store.RollBackWrites();
    EXPECT_TRUE(get(kCurrentUser, "Software\\Group", "First"));

    store.BeginWrites();
    put(kCurrentUser, "Software\\Group", "Second", kTypeString, bytesOf("2"));
    EXPECT_EQ(store.CommitWrites(), kSuccess);
    EXPECT_TRUE(get(other, kCurrentUser, "Software\\Group", "Second"));
}

TEST(RegistryWindowsTest, TheStoreHasNoDirectoryNorFiles) {
    EXPECT_EQ(DefaultRegistryDirectory(), "");
    RegistryStore store("ignored");
    EXPECT_EQ(store.HiveFilePath(kCurrentUser), "");
    EXPECT_EQ(store.HiveFilePath(kLocalMachine), "");
}

}  // namespace
}  // namespace relaydesk::registry
