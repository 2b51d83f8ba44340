#include "platform/registry/Registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/AsOrdinaryUser.h"
#include "tests/support/TempDir.h"

namespace relaydesk::registry {
namespace {

using relaydesk::testing::TempDir;

std::string bytesOf(const char* text) { return std::string(text, std::strlen(text) + 1); }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class RegistryStoreTest : public ::testing::Test {
protected:
    // Creates the key and writes one value through the calls a caller uses.
    void put(HKEY root, const char* path, const char* name, DWORD type, const std::string& data) {
        HKEY key = 0;
        ASSERT_EQ(store.RegCreateKeyA(root, path, &key), ERROR_SUCCESS);
        ASSERT_EQ(store.RegSetValueExA(key, name, 0, type,
                                       reinterpret_cast<const BYTE*>(data.data()),
                                       static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        ASSERT_EQ(store.RegCloseKey(key), ERROR_SUCCESS);
    }

    // The value's type and bytes as read through a store, or nothing with the result.
    static std::optional<std::pair<DWORD, std::string>> get(RegistryStore& from, HKEY root,
                                                            const char* path, const char* name,
                                                            LONG* failure = nullptr) {
        HKEY key = 0;
        LONG result = from.RegOpenKeyA(root, path, &key);
        if (result == ERROR_SUCCESS) {
            DWORD type = 0, length = 0;
            result = from.RegQueryValueExA(key, name, nullptr, &type, nullptr, &length);
            if (result == ERROR_SUCCESS) {
                std::string data(length, '\0');
                result = from.RegQueryValueExA(key, name, nullptr, &type,
                                               reinterpret_cast<BYTE*>(data.data()), &length);
                from.RegCloseKey(key);
                if (result == ERROR_SUCCESS) return std::make_pair(type, data.substr(0, length));
            }
            from.RegCloseKey(key);
        }
        if (failure) *failure = result;
        return std::nullopt;
    }

    std::optional<std::pair<DWORD, std::string>> get(HKEY root, const char* path, const char* name,
                                                     LONG* failure = nullptr) {
        return get(store, root, path, name, failure);
    }

    TempDir dir;
    RegistryStore store{dir.path()};
};

TEST_F(RegistryStoreTest, ValuesKeepTheirTypeAndExactBytesAcrossStores) {
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
    };
    const Case cases[] = {
        {"Text", REG_SZ, bytesOf("Brightfold \xe9t\xe9")},
        {"Empty", REG_SZ, std::string(1, '\0')},
        {"NoZero", REG_SZ, "abc"},
        {"Number", REG_DWORD, std::string("\x70\x11\x01\x00", 4)},
        {"Bytes", REG_BINARY, std::string("\x01\xab\x00\xff\x00", 5)},
        {"NoBytes", REG_BINARY, ""},
        {"Path", REG_EXPAND_SZ, bytesOf("%HOME%\\help")},
        {"Odd", 0x1234, "raw"},
        {"", REG_SZ, bytesOf("the default value")},
    };
    for (const Case& c : cases) put(HKEY_CURRENT_USER, "Software\\Brightfold\\Quillmark", c.name, c.type, c.data);

    RegistryStore again(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = get(again, HKEY_CURRENT_USER, "Software\\Brightfold\\Quillmark", c.name);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->first, c.type);
        EXPECT_EQ(value->second, c.data);
    }
}

TEST_F(RegistryStoreTest, CreateMakesEveryMissingKeyOnTheWayAndReportsWhatItDid) {
    HKEY key = 0;
    DWORD disposition = 0;
    ASSERT_EQ(store.RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Brightfold\\Quillmark\\Config", 0,
                                    "", 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    store.RegCloseKey(key);
    ASSERT_EQ(store.RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Brightfold\\Quillmark\\Config", 0,
                                    "", 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    store.RegCloseKey(key);

    for (const char* path : {"Software", "Software\\Brightfold", "Software\\Brightfold\\Quillmark"}) {
        ASSERT_EQ(store.RegOpenKeyA(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS) << path;
        store.RegCloseKey(key);
    }
    // The other hive is a separate tree.
    EXPECT_EQ(store.RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software", &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, 0u);
}

TEST_F(RegistryStoreTest, NamesCompareIgnoringCaseAndKeepTheirFirstSpelling) {
    put(HKEY_CURRENT_USER, "Software\\Brightfold", "License", REG_SZ, bytesOf("one"));
    put(HKEY_CURRENT_USER, "SOFTWARE\\brightfold", "LICENSE", REG_SZ, bytesOf("two"));

    auto value = get(HKEY_CURRENT_USER, "software\\BRIGHTFOLD", "license");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->second, bytesOf("two"));

    HKEY key = 0;
    ASSERT_EQ(store.RegOpenKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_SUCCESS);
    char name[64];
    ASSERT_EQ(store.RegEnumKeyA(key, 0, name, sizeof name), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Brightfold");
    EXPECT_EQ(store.RegEnumKeyA(key, 1, name, sizeof name), ERROR_NO_MORE_ITEMS);
    store.RegCloseKey(key);

    ASSERT_EQ(store.RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Brightfold", &key), ERROR_SUCCESS);
    DWORD length = sizeof name;
    ASSERT_EQ(store.RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, "License");
    EXPECT_EQ(length, 7u);
    store.RegCloseKey(key);
}

TEST_F(RegistryStoreTest, QueryFollowsTheBufferRules) {
    const std::string data = bytesOf("0123456789");  // 11 bytes
    put(HKEY_CURRENT_USER, "Software\\Q", "V", REG_SZ, data);
    HKEY key = 0;
    ASSERT_EQ(store.RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Q", &key), ERROR_SUCCESS);

    BYTE buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    DWORD type = 0, length = 10;
    EXPECT_EQ(store.RegQueryValueExA(key, "V", nullptr, &type, buffer, &length), ERROR_MORE_DATA);
    EXPECT_EQ(length, 11u);
    EXPECT_EQ(buffer[0], '#');

    length = 0;
    EXPECT_EQ(store.RegQueryValueExA(key, "V", nullptr, &type, nullptr, &length), ERROR_SUCCESS);
    EXPECT_EQ(length, 11u);

    length = 11;
    EXPECT_EQ(store.RegQueryValueExA(key, "V", nullptr, &type, buffer, &length), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), data);
    EXPECT_EQ(buffer[11], '#');

    EXPECT_EQ(store.RegQueryValueExA(key, "V", nullptr, &type, buffer, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(store.RegQueryValueExA(key, "Missing", nullptr, &type, buffer, &length),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(store.RegQueryValueExA(0, "V", nullptr, &type, buffer, &length), ERROR_INVALID_HANDLE);
    store.RegCloseKey(key);
}

TEST_F(RegistryStoreTest, EnumerationListsValuesInWritingOrderAndKeysByName) {
    put(HKEY_LOCAL_MACHINE, "Software\\E", "zeta", REG_SZ, bytesOf("z"));
    put(HKEY_LOCAL_MACHINE, "Software\\E", "Alpha", REG_DWORD, std::string(4, '\0'));
    put(HKEY_LOCAL_MACHINE, "Software\\E", "a-rather-long-value-name", REG_BINARY, "xyz");
    put(HKEY_LOCAL_MACHINE, "Software\\E", "zeta", REG_SZ, bytesOf("again"));  // keeps its place
    for (const char* sub : {"Software\\E\\beta", "Software\\E\\Alpha", "Software\\E\\_under", "Software\\E\\Gamma"}) {
        HKEY key = 0;
        ASSERT_EQ(store.RegCreateKeyA(HKEY_LOCAL_MACHINE, sub, &key), ERROR_SUCCESS);
        store.RegCloseKey(key);
    }
    HKEY key = 0;
    ASSERT_EQ(store.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\E", 0, KEY_READ, &key), ERROR_SUCCESS);

    std::vector<std::string> values;
    std::vector<DWORD> sizes;
    for (DWORD index = 0;; ++index) {
        char name[2048];
        DWORD length = sizeof name, type = 0, size = 0;
        LONG result = store.RegEnumValueA(key, index, name, &length, nullptr, &type, nullptr, &size);
        if (result == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(result, ERROR_SUCCESS);
        values.emplace_back(name, length);
        sizes.push_back(size);
    }
    EXPECT_EQ(values, (std::vector<std::string>{"zeta", "Alpha", "a-rather-long-value-name"}));
    EXPECT_EQ(sizes, (std::vector<DWORD>{6, 4, 3}));

    std::vector<std::string> keys;
    char name[256];
    for (DWORD index = 0; store.RegEnumKeyA(key, index, name, sizeof name) == ERROR_SUCCESS; ++index) {
        keys.emplace_back(name);
    }
    // Ordered by the upper-case form, so "_" comes after the letters.
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "Gamma", "_under"}));

    char small[5];
    DWORD length = sizeof small;
    EXPECT_EQ(store.RegEnumValueA(key, 2, small, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    EXPECT_EQ(store.RegEnumKeyA(key, 0, small, 5), ERROR_MORE_DATA);  // "Alpha" needs 6
    length = sizeof small;
    EXPECT_EQ(store.RegEnumKeyExA(key, 0, small, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    char fits[6];
    length = sizeof fits;
    EXPECT_EQ(store.RegEnumKeyExA(key, 0, fits, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(length, 5u);
    store.RegCloseKey(key);
}

TEST_F(RegistryStoreTest, DeletionOfValuesKeysAndTrees) {
    put(HKEY_CURRENT_USER, "Software\\D\\Inner\\Deep", "x", REG_SZ, bytesOf("1"));
    put(HKEY_CURRENT_USER, "Software\\D", "v", REG_SZ, bytesOf("2"));
    HKEY d = 0, deep = 0;
    ASSERT_EQ(store.RegOpenKeyA(HKEY_CURRENT_USER, "Software\\D", &d), ERROR_SUCCESS);
    ASSERT_EQ(store.RegOpenKeyA(HKEY_CURRENT_USER, "Software\\D\\Inner\\Deep", &deep), ERROR_SUCCESS);

    EXPECT_EQ(store.RegDeleteValueA(d, "V"), ERROR_SUCCESS);
    EXPECT_EQ(store.RegDeleteValueA(d, "v"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(store.RegDeleteKeyA(d, "Inner"), ERROR_ACCESS_DENIED);  // it has a sub-key
    EXPECT_EQ(store.RegDeleteKeyA(d, "Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(store.RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(store.RegDeleteTreeA(d, "inner"), ERROR_SUCCESS);

    // A handle to a deleted key stays a handle but its key is gone.
    DWORD length = 0;
    EXPECT_EQ(store.RegQueryValueExA(deep, "x", nullptr, nullptr, nullptr, &length), ERROR_KEY_DELETED);
    EXPECT_EQ(store.RegCloseKey(deep), ERROR_SUCCESS);
    char name[64];
    EXPECT_EQ(store.RegEnumKeyA(d, 0, name, sizeof name), ERROR_NO_MORE_ITEMS);
    store.RegCloseKey(d);

    // Re-creating the same path gives a new, empty key.
    HKEY again = 0;
    ASSERT_EQ(store.RegCreateKeyA(HKEY_CURRENT_USER, "Software\\D\\Inner\\Deep", &again), ERROR_SUCCESS);
    EXPECT_EQ(store.RegQueryValueExA(again, "x", nullptr, nullptr, nullptr, &length), ERROR_FILE_NOT_FOUND);
    store.RegCloseKey(again);
    EXPECT_EQ(store.RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\D\\Inner\\Deep"), ERROR_SUCCESS);
}

TEST_F(RegistryStoreTest, ClassesRootIsAViewOfLocalMachineSoftwareClasses) {
    HKEY key = 0;
    char name[64];
    EXPECT_EQ(store.RegOpenKeyA(HKEY_CLASSES_ROOT, "CLSID", &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(store.RegEnumKeyA(HKEY_CLASSES_ROOT, 0, name, sizeof name), ERROR_NO_MORE_ITEMS);

    put(HKEY_CLASSES_ROOT, "CLSID\\{4662DAB0-D393-11D0-9A56-00C04FB68B66}\\InprocServer32", "",
        REG_EXPAND_SZ, bytesOf("%SystemRoot%\\hhctrl.ocx"));
    auto viaMachine = get(HKEY_LOCAL_MACHINE,
                          "SOFTWARE\\Classes\\CLSID\\{4662DAB0-D393-11D0-9A56-00C04FB68B66}\\InprocServer32", "");
    ASSERT_TRUE(viaMachine);
    EXPECT_EQ(viaMachine->first, REG_EXPAND_SZ);

    put(HKEY_LOCAL_MACHINE, "Software\\Classes\\.chm", "", REG_SZ, bytesOf("chm.file"));
    auto viaClasses = get(HKEY_CLASSES_ROOT, ".CHM", "");
    ASSERT_TRUE(viaClasses);
    EXPECT_EQ(viaClasses->second, bytesOf("chm.file"));

    std::vector<std::string> keys;
    for (DWORD index = 0; store.RegEnumKeyA(HKEY_CLASSES_ROOT, index, name, sizeof name) == ERROR_SUCCESS; ++index) {
        keys.emplace_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{".chm", "CLSID"}));
    // The view's root is not a key that can be deleted.
    EXPECT_EQ(store.RegDeleteKeyA(HKEY_CLASSES_ROOT, nullptr), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryStoreTest, DefaultValueOfASubKeyReadsAsAString) {
    put(HKEY_LOCAL_MACHINE, "Software\\Classes\\TypeLib\\{ADB880A2}\\1.0", "", REG_SZ, bytesOf("HHCtrl"));
    HKEY key = 0;
    ASSERT_EQ(store.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\TypeLib\\{ADB880A2}", 0,
                                  KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    char text[256];
    LONG length = sizeof text;
    ASSERT_EQ(store.RegQueryValueA(key, "1.0", text, &length), ERROR_SUCCESS);
    EXPECT_STREQ(text, "HHCtrl");
    EXPECT_EQ(length, 7);
    length = sizeof text;
    ASSERT_EQ(store.RegQueryValueA(key, nullptr, text, &length), ERROR_SUCCESS);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(length, 1);
    length = 3;
    EXPECT_EQ(store.RegQueryValueA(key, "1.0", text, &length), ERROR_MORE_DATA);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(store.RegQueryValueA(key, "2.0", text, &length), ERROR_FILE_NOT_FOUND);
    store.RegCloseKey(key);
}

TEST_F(RegistryStoreTest, HandlesAndPaths) {
    HKEY key = 0, same = 0;
    ASSERT_EQ(store.RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Brightfold\\Quillmark", &key), ERROR_SUCCESS);
    EXPECT_EQ(store.RegOpenKeyA(key, "", &same), ERROR_SUCCESS);
    EXPECT_EQ(same, key);
    EXPECT_EQ(store.RegFlushKey(key), ERROR_SUCCESS);
    EXPECT_EQ(store.RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(store.RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(store.RegFlushKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(store.RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_EQ(store.RegOpenKeyA(HKEY_USERS, "Software", &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(store.RegCreateKeyA(HKEY_CURRENT_CONFIG, "Software", &key), ERROR_INVALID_HANDLE);

    struct PathCase {
        const char* path;
        LONG expected;
    };
    const PathCase paths[] = {
        {"Software\\Brightfold\\Quillmark\\", ERROR_SUCCESS},  // one trailing "\" is fine
        {"\\Software", ERROR_BAD_PATHNAME},
        {"Software\\\\Brightfold", ERROR_BAD_PATHNAME},
        {"Software\\Nothing", ERROR_FILE_NOT_FOUND},
    };
    for (const PathCase& c : paths) {
        EXPECT_EQ(store.RegOpenKeyA(HKEY_CURRENT_USER, c.path, &key), c.expected) << c.path;
        if (c.expected == ERROR_SUCCESS) store.RegCloseKey(key);
    }
    EXPECT_EQ(store.RegCreateKeyA(HKEY_CURRENT_USER, std::string(256, 'k').c_str(), &key),
              ERROR_INVALID_PARAMETER);
    ASSERT_EQ(store.RegCreateKeyA(HKEY_CURRENT_USER, ("Software\\" + std::string(255, 'k')).c_str(), &key),
              ERROR_SUCCESS);
    store.RegCloseKey(key);
    const BYTE data[] = "x";
    EXPECT_EQ(store.RegSetValueExA(HKEY_CURRENT_USER, std::string(16384, 'v').c_str(), 0, REG_SZ, data, 2),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(store.RegSetValueExA(HKEY_CURRENT_USER, std::string(16383, 'v').c_str(), 0, REG_SZ, data, 2),
              ERROR_SUCCESS);
}

TEST_F(RegistryStoreTest, AHandleOpenedForReadingCannotWrite) {
    put(HKEY_CURRENT_USER, "Software\\R", "v", REG_SZ, bytesOf("1"));
    HKEY key = 0;
    ASSERT_EQ(store.RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\R", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    const BYTE data[] = "2";
    EXPECT_EQ(store.RegSetValueExA(key, "v", 0, REG_SZ, data, 2), ERROR_ACCESS_DENIED);
    EXPECT_EQ(store.RegDeleteValueA(key, "v"), ERROR_ACCESS_DENIED);
    char name[16];
    EXPECT_EQ(store.RegEnumKeyA(key, 0, name, sizeof name), ERROR_ACCESS_DENIED);
    DWORD length = 0;
    EXPECT_EQ(store.RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &length), ERROR_SUCCESS);
    store.RegCloseKey(key);
    EXPECT_EQ(get(HKEY_CURRENT_USER, "Software\\R", "v")->second, bytesOf("1"));
}

TEST_F(RegistryStoreTest, ReadingAMissingHiveCreatesNothingAndTheFirstWriteCreatesIt) {
    RegistryStore nested(dir.file("not/yet/there"));
    HKEY key = 0;
    EXPECT_EQ(nested.RegOpenKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_FILE_NOT_FOUND);
    char name[16];
    EXPECT_EQ(nested.RegEnumKeyA(HKEY_LOCAL_MACHINE, 0, name, sizeof name), ERROR_NO_MORE_ITEMS);
    DWORD length = 0;
    EXPECT_EQ(nested.RegQueryValueExA(HKEY_CURRENT_USER, "x", nullptr, nullptr, nullptr, &length),
              ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(dir.file("not")));

    ASSERT_EQ(nested.RegCreateKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_SUCCESS);
    nested.RegCloseKey(key);
    EXPECT_TRUE(std::filesystem::exists(nested.HiveFilePath(HKEY_CURRENT_USER)));
    EXPECT_FALSE(std::filesystem::exists(nested.HiveFilePath(HKEY_LOCAL_MACHINE)));
}

TEST_F(RegistryStoreTest, ACorruptOrForeignHiveFileIsReportedAndLeftAlone) {
    put(HKEY_LOCAL_MACHINE, "Software\\Ok", "v", REG_SZ, bytesOf("fine"));
    const std::string hivePath = store.HiveFilePath(HKEY_CURRENT_USER);

    struct Case {
        const char* what;
        std::string content;
    };
    std::string garbage(4096, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 7 + 3);
    // A real hive whose header survives but whose second page is overwritten.
    std::string damaged;
    {
        TempDir other;
        RegistryStore maker(other.path());
        for (int i = 0; i < 200; ++i) {
            HKEY key = 0;
            ASSERT_EQ(maker.RegCreateKeyA(HKEY_CURRENT_USER, ("Software\\Key" + std::to_string(i)).c_str(), &key),
                      ERROR_SUCCESS);
            maker.RegCloseKey(key);
        }
        damaged = readFile(maker.HiveFilePath(HKEY_CURRENT_USER));
        ASSERT_GT(damaged.size(), 3 * garbage.size());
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
        RegistryStore fresh(dir.path());
        HKEY key = 0;
        EXPECT_EQ(fresh.RegOpenKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_BADDB);
        EXPECT_NE(fresh.LastFailureDetail().find(hivePath), std::string::npos) << fresh.LastFailureDetail();
        EXPECT_EQ(fresh.RegCreateKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_BADDB);
        const BYTE data[] = "x";
        EXPECT_EQ(fresh.RegSetValueExA(HKEY_CURRENT_USER, "v", 0, REG_SZ, data, 2), ERROR_BADDB);
        char name[16];
        EXPECT_EQ(fresh.RegEnumKeyA(HKEY_CURRENT_USER, 0, name, sizeof name), ERROR_BADDB);
        EXPECT_EQ(readFile(hivePath), c.content);
        // The other hive is not affected.
        auto fine = get(fresh, HKEY_LOCAL_MACHINE, "Software\\Ok", "v");
        ASSERT_TRUE(fine);
        EXPECT_EQ(fine->second, bytesOf("fine"));
    }
}

TEST_F(RegistryStoreTest, ADatabaseOfAnotherProgramIsNotTakenOver) {
    const std::string hivePath = store.HiveFilePath(HKEY_CURRENT_USER);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(hivePath.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES('mine');", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const std::string before = readFile(hivePath);

    HKEY key = 0;
    EXPECT_EQ(store.RegCreateKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_BADDB);
    EXPECT_EQ(store.RegOpenKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_BADDB);
    EXPECT_EQ(readFile(hivePath), before);
}

TEST_F(RegistryStoreTest, AHiveFileThatMayOnlyBeReadRefusesWrites) {
    put(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\HTML Help", "Install.chm", REG_SZ, bytesOf("/opt/help/"));
    const std::string hivePath = store.HiveFilePath(HKEY_LOCAL_MACHINE);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(hivePath.c_str(), 0444), 0);
    const std::string before = readFile(hivePath);
    testing::AsOrdinaryUser([&] {
        RegistryStore reader(dir.path());
        HKEY key = 0;
        EXPECT_EQ(reader.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\HTML Help", 0,
                                       KEY_ALL_ACCESS, &key),
                  ERROR_ACCESS_DENIED);
        ASSERT_EQ(reader.RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\HTML Help", &key),
                  ERROR_SUCCESS);
        DWORD length = 0;
        EXPECT_EQ(reader.RegQueryValueExA(key, "Install.chm", nullptr, nullptr, nullptr, &length), ERROR_SUCCESS);
        EXPECT_EQ(length, 11u);
        EXPECT_EQ(reader.RegDeleteValueA(key, "Install.chm"), ERROR_ACCESS_DENIED);
        reader.RegCloseKey(key);
        EXPECT_EQ(reader.RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\New", &key), ERROR_ACCESS_DENIED);
    });
    EXPECT_EQ(readFile(hivePath), before);

    ASSERT_EQ(::chmod(hivePath.c_str(), 0), 0);
    testing::AsOrdinaryUser([&] {
        RegistryStore blind(dir.path());
        HKEY key = 0;
        EXPECT_EQ(blind.RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software", &key), ERROR_ACCESS_DENIED);
        EXPECT_NE(blind.LastFailureDetail().find(hivePath), std::string::npos);
        EXPECT_EQ(blind.RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software", &key), ERROR_ACCESS_DENIED);
    });
    ::chmod(hivePath.c_str(), 0644);
    EXPECT_EQ(readFile(hivePath), before);
}

TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceBothLandEverything) {
    constexpr int kValuesEach = 150;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int writer = 0; writer < 2; ++writer) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(go[1]);
            char start;
            if (::read(go[0], &start, 1) != 0) ::_exit(3);  // wait until the parent lets both go
            RegistryStore own(dir.path());
            for (int i = 0; i < kValuesEach; ++i) {
                HKEY key = 0;
                std::string own_key = "Software\\Shared\\Writer" + std::to_string(writer) + "\\" + std::to_string(i % 10);
                if (own.RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Shared", &key) != ERROR_SUCCESS) ::_exit(1);
                std::string name = "w" + std::to_string(writer) + "-" + std::to_string(i);
                std::string data = name + '\0';
                if (own.RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.data()),
                                       static_cast<DWORD>(data.size())) != ERROR_SUCCESS) {
                    ::_exit(2);
                }
                own.RegCloseKey(key);
                if (own.RegCreateKeyA(HKEY_CURRENT_USER, own_key.c_str(), &key) != ERROR_SUCCESS) ::_exit(4);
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
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    HKEY key = 0;
    ASSERT_EQ(store.RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Shared", &key), ERROR_SUCCESS);
    int count = 0;
    char name[64];
    DWORD length = sizeof name;
    while (store.RegEnumValueA(key, count, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        ++count;
        length = sizeof name;
    }
    EXPECT_EQ(count, 2 * kValuesEach);
    for (int writer = 0; writer < 2; ++writer) {
        for (int i = 0; i < kValuesEach; ++i) {
            std::string value = "w" + std::to_string(writer) + "-" + std::to_string(i);
            auto read = get(HKEY_CURRENT_USER, "Software\\Shared", value.c_str());
            ASSERT_TRUE(read) << value;
            EXPECT_EQ(read->second, value + '\0');
        }
        HKEY writerKey = 0;
        ASSERT_EQ(store.RegOpenKeyA(key, ("Writer" + std::to_string(writer)).c_str(), &writerKey), ERROR_SUCCESS);
        int subKeys = 0;
        while (store.RegEnumKeyA(writerKey, subKeys, name, sizeof name) == ERROR_SUCCESS) ++subKeys;
        EXPECT_EQ(subKeys, 10);
        store.RegCloseKey(writerKey);
    }
    store.RegCloseKey(key);
}

class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value) : name_(name) {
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
        EnvironmentVariable registry("RELAYDESK_REGISTRY", c.registry);
        EnvironmentVariable config("XDG_CONFIG_HOME", c.config);
        EnvironmentVariable home("HOME", c.home);
        EXPECT_EQ(DefaultRegistryDirectory(), c.expected);
    }
}

TEST(RegistryResultTextTest, NamesTheCodes) {
    EXPECT_EQ(ResultText(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified.");
    EXPECT_EQ(ResultText(ERROR_BADDB), "The configuration registry database is corrupt.");
    EXPECT_EQ(ResultText(4242), "Error 4242");
}

}  // namespace
}  // namespace relaydesk::registry
