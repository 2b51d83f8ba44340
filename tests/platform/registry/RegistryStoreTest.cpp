// The registry calls as a caller sees them, on both back ends.
#include "platform/registry/Registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/registry/RegistryStoreFixture.h"

namespace relaydesk::registry {
namespace {

using ::testing::AnyOf;

// Each value is written through the fixture's store and read back through a second RegistryStore
// on the same directory; type and every byte must match, including a string without a NUL, empty
// binary data, an unnamed type number and the key's default value (empty name).
TEST_F(RegistryStoreTest, ValuesKeepTheirTypeAndExactBytesAcrossStores) {
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
    };
    const Case cases[] = {
        {"Text", kTypeString, bytesOf("Brightfold \xe9t\xe9")},
        {"Empty", kTypeString, std::string(1, '\0')},
        {"NoZero", kTypeString, "abc"},
        {"Number", kTypeDword, std::string("\x70\x11\x01\x00", 4)},
        {"Bytes", kTypeBinary, std::string("\x01\xab\x00\xff\x00", 5)},
        {"NoBytes", kTypeBinary, ""},
        {"Path", kTypeExpandString, bytesOf("%HOME%\\help")},
        {"Odd", 0x1234, "raw"},
        {"", kTypeString, bytesOf("the default value")},
    };
    for (const Case& c : cases) put(kCurrentUser, "Software\\Brightfold\\Quillmark", c.name, c.type, c.data);

    RegistryStore again(scratch.directory());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = get(again, kCurrentUser, "Software\\Brightfold\\Quillmark", c.name);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->first, c.type);
        // Only the "NoZero" case has the data "abc", so only it may come back in either form on
        // Windows.
        if (kSystemRegistry && c.data == "abc") {
            // Windows gives a string stored without its zero back without one; Wine's
            // ANSI calls add one.
            EXPECT_THAT(value->second, AnyOf(c.data, c.data + '\0'));
        } else {
            EXPECT_EQ(value->second, c.data);
        }
    }
}

// RegCreateKeyExA with a three-level missing path must create every level, report kCreatedNewKey
// the first time and kOpenedExistingKey the second, and leave the other hive untouched.
TEST_F(RegistryStoreTest, CreateMakesEveryMissingKeyOnTheWayAndReportsWhatItDid) {
    HKEY key = 0;
    DWORD disposition = 0;
    ASSERT_EQ(store.RegCreateKeyExA(kCurrentUser, "Software\\Brightfold\\Quillmark\\Config", 0,
                                    "", 0, kKeyAllAccess, nullptr, &key, &disposition),
              kSuccess);
    EXPECT_EQ(disposition, kCreatedNewKey);
    store.RegCloseKey(key);
    ASSERT_EQ(store.RegCreateKeyExA(kCurrentUser, "Software\\Brightfold\\Quillmark\\Config", 0,
                                    "", 0, kKeyAllAccess, nullptr, &key, &disposition),
              kSuccess);
    EXPECT_EQ(disposition, kOpenedExistingKey);
    store.RegCloseKey(key);

    // Each intermediate level must open on its own, showing that the create made real keys at
    // every level.
    for (const char* path : {"Software", "Software\\Brightfold", "Software\\Brightfold\\Quillmark"}) {
        ASSERT_EQ(store.RegOpenKeyA(kCurrentUser, path, &key), kSuccess) << path;
        store.RegCloseKey(key);
    }
    // The other hive is a separate tree.
    EXPECT_EQ(store.RegOpenKeyA(kLocalMachine, "Software\\Brightfold", &key), kFileNotFound);
    // key still held the closed handle from the loop; the failing open must reset it to 0.
    EXPECT_EQ(key, 0u);
}

// The second put differs only in case, so it opens the same key and overwrites the same value: a
// read with a third spelling finds "two", yet enumeration shows the spellings of the first write.
TEST_F(RegistryStoreTest, NamesCompareIgnoringCaseAndKeepTheirFirstSpelling) {
    put(kCurrentUser, "Software\\Brightfold", "License", kTypeString, bytesOf("one"));
    put(kCurrentUser, "SOFTWARE\\brightfold", "LICENSE", kTypeString, bytesOf("two"));

    auto value = get(kCurrentUser, "software\\BRIGHTFOLD", "license");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->second, bytesOf("two"));

    HKEY key = 0;
    ASSERT_EQ(store.RegOpenKeyA(kCurrentUser, "Software", &key), kSuccess);
    char name[64];
    ASSERT_EQ(store.RegEnumKeyA(key, 0, name, sizeof name), kSuccess);
    EXPECT_STREQ(name, "Brightfold");
    // Index 1 is past the end: the two differently cased paths made a single sub-key.
    EXPECT_EQ(store.RegEnumKeyA(key, 1, name, sizeof name), kNoMoreItems);
    store.RegCloseKey(key);

    ASSERT_EQ(store.RegOpenKeyA(kCurrentUser, "Software\\Brightfold", &key), kSuccess);
    DWORD length = sizeof name;
    ASSERT_EQ(store.RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              kSuccess);
    EXPECT_STREQ(name, "License");
    // 7 is the length of "License" without its NUL: the call reports the characters copied,
    // leaving out the terminator.
    EXPECT_EQ(length, 7u);
    store.RegCloseKey(key);
}

// RegQueryValueExA size rules on an 11-byte value: a buffer of 10 gives kMoreData with the needed
// 11 and, on Linux, leaves the buffer unwritten; a null buffer only reports the size; an
// exact-size buffer is filled.
TEST_F(RegistryStoreTest, QueryFollowsTheBufferRules) {
    const std::string data = bytesOf("0123456789");  // 11 bytes
    put(kCurrentUser, "Software\\Q", "V", kTypeString, data);
    HKEY key = 0;
    ASSERT_EQ(store.RegOpenKeyA(kCurrentUser, "Software\\Q", &key), kSuccess);

    BYTE buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    DWORD type = 0, length = 10;
    EXPECT_EQ(store.RegQueryValueExA(key, "V", nullptr, &type, buffer, &length), kMoreData);
    EXPECT_EQ(length, 11u);
    if (!kSystemRegistry) {
        EXPECT_EQ(buffer[0], '#');  // on Windows the buffer's bytes are undefined
    }

    length = 0;
    EXPECT_EQ(store.RegQueryValueExA(key, "V", nullptr, &type, nullptr, &length), kSuccess);
    EXPECT_EQ(length, 11u);

    length = 11;
    EXPECT_EQ(store.RegQueryValueExA(key, "V", nullptr, &type, buffer, &length), kSuccess);
    EXPECT_EQ(type, kTypeString);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), data);
    // Byte 11 is still '#', so the copy stopped at the reported length.
    EXPECT_EQ(buffer[11], '#');

    // A buffer with no length to bound it is refused.
    EXPECT_EQ(store.RegQueryValueExA(key, "V", nullptr, &type, buffer, nullptr),
              kInvalidParameter);
    EXPECT_EQ(store.RegQueryValueExA(key, "Missing", nullptr, &type, buffer, &length),
              kFileNotFound);
    // Handle 0 is no key at all, which gives kInvalidHandle rather than kFileNotFound.
    EXPECT_EQ(store.RegQueryValueExA(0, "V", nullptr, &type, buffer, &length), kInvalidHandle);
    store.RegCloseKey(key);
}

// Values come back in the order they were first written and keys sorted ignoring case; rewriting
// "zeta" keeps its first place while its size grows, and the later small-buffer checks use the
// enumerated positions.
TEST_F(RegistryStoreTest, EnumerationListsValuesInWritingOrderAndKeysByName) {
    put(kLocalMachine, "Software\\E", "zeta", kTypeString, bytesOf("z"));
    put(kLocalMachine, "Software\\E", "Alpha", kTypeDword, std::string(4, '\0'));
    put(kLocalMachine, "Software\\E", "a-rather-long-value-name", kTypeBinary, "xyz");
    put(kLocalMachine, "Software\\E", "zeta", kTypeString, bytesOf("again"));  // keeps its place
    for (const char* sub : {"Software\\E\\beta", "Software\\E\\Alpha", "Software\\E\\_under", "Software\\E\\Gamma"}) {
        HKEY key = 0;
        ASSERT_EQ(store.RegCreateKeyA(kLocalMachine, sub, &key), kSuccess);
        store.RegCloseKey(key);
    }
    HKEY key = 0;
    ASSERT_EQ(store.RegOpenKeyExA(kLocalMachine, "Software\\E", 0, kKeyRead, &key), kSuccess);

    // Each value's name and data size, in the order enumerated.
    std::vector<std::pair<std::string, DWORD>> values;
    for (DWORD index = 0;; ++index) {
        char name[2048];
        DWORD length = sizeof name, type = 0, size = 0;
        LONG result = store.RegEnumValueA(key, index, name, &length, nullptr, &type, nullptr, &size);
        if (result == kNoMoreItems) break;
        ASSERT_EQ(result, kSuccess);
        // The returned length counts the name's characters without the NUL, so the string is built
        // from exactly that many.
        values.emplace_back(std::string(name, length), size);
    }
    std::vector<std::string> keys;
    char name[256];
    for (DWORD index = 0; store.RegEnumKeyA(key, index, name, sizeof name) == kSuccess; ++index) {
        keys.emplace_back(name);
    }
    // Where the long value name and "Alpha" stand in the enumeration.
    const auto longName = static_cast<DWORD>(
        std::find_if(values.begin(), values.end(),
                     [](const auto& value) { return value.first == "a-rather-long-value-name"; }) -
        values.begin());
    const auto alpha = static_cast<DWORD>(std::find(keys.begin(), keys.end(), "Alpha") - keys.begin());

    // zeta is 6 because the rewrite to "again" plus NUL replaced "z"; Alpha's four zero bytes give
    // 4; "xyz" was stored without a NUL, so 3.
    std::vector<std::pair<std::string, DWORD>> expectedValues = {
        {"zeta", 6}, {"Alpha", 4}, {"a-rather-long-value-name", 3}};
    // Ordered by the upper-case form, so "_" comes after the letters.
    std::vector<std::string> expectedKeys = {"Alpha", "beta", "Gamma", "_under"};
    if (kSystemRegistry) {
        // Windows documents no order for either (Wine lists values by name and keys by
        // their lower-case form): compare what is there.
        std::sort(values.begin(), values.end());
        std::sort(expectedValues.begin(), expectedValues.end());
        std::sort(keys.begin(), keys.end());
        std::sort(expectedKeys.begin(), expectedKeys.end());
    }
    EXPECT_EQ(values, expectedValues);
    EXPECT_EQ(keys, expectedKeys);

    char small[5];
    DWORD length = sizeof small;
    // A 5-byte buffer cannot hold the 24-character value name with its NUL.
    EXPECT_EQ(store.RegEnumValueA(key, longName, small, &length, nullptr, nullptr, nullptr, nullptr),
              kMoreData);
    EXPECT_EQ(store.RegEnumKeyA(key, alpha, small, 5), kMoreData);  // "Alpha" needs 6
    length = sizeof small;
    // RegEnumKeyExA keeps the same rule through an in-and-out length, as RegEnumKeyA does with a
    // fixed size.
    EXPECT_EQ(store.RegEnumKeyExA(key, alpha, small, &length, nullptr, nullptr, nullptr, nullptr),
              kMoreData);
    char fits[6];
    length = sizeof fits;
    EXPECT_EQ(store.RegEnumKeyExA(key, alpha, fits, &length, nullptr, nullptr, nullptr, nullptr),
              kSuccess);
    // With room for the NUL it succeeds and reports 5, the characters without the terminator.
    EXPECT_EQ(length, 5u);
    store.RegCloseKey(key);
}

// Value names match ignoring case; a key with sub-keys cannot be deleted alone and neither can a
// root, while RegDeleteTreeA removes a whole sub-tree, and open handles into it then fail with
// kKeyDeleted until closed.
TEST_F(RegistryStoreTest, DeletionOfValuesKeysAndTrees) {
    put(kCurrentUser, "Software\\D\\Inner\\Deep", "x", kTypeString, bytesOf("1"));
    put(kCurrentUser, "Software\\D", "v", kTypeString, bytesOf("2"));
    HKEY d = 0, deep = 0;
    ASSERT_EQ(store.RegOpenKeyA(kCurrentUser, "Software\\D", &d), kSuccess);
    ASSERT_EQ(store.RegOpenKeyA(kCurrentUser, "Software\\D\\Inner\\Deep", &deep), kSuccess);

    // "V" matches the value written as "v", so the next delete finds nothing.
    EXPECT_EQ(store.RegDeleteValueA(d, "V"), kSuccess);
    EXPECT_EQ(store.RegDeleteValueA(d, "v"), kFileNotFound);
    EXPECT_EQ(store.RegDeleteKeyA(d, "Inner"), kAccessDenied);  // it has a sub-key
    EXPECT_EQ(store.RegDeleteKeyA(d, "Missing"), kFileNotFound);
    // An empty sub-key name under a root would mean the root itself, which is refused.
    EXPECT_EQ(store.RegDeleteKeyA(kCurrentUser, ""), kAccessDenied);
    // Also case-insensitive: "inner" removes Inner and Deep below it.
    EXPECT_EQ(store.RegDeleteTreeA(d, "inner"), kSuccess);

    // A handle to a deleted key stays a handle but its key is gone.
    DWORD length = 0;
    EXPECT_EQ(store.RegQueryValueExA(deep, "x", nullptr, nullptr, nullptr, &length), kKeyDeleted);
    // Closing a handle to a deleted key still succeeds and releases it.
    EXPECT_EQ(store.RegCloseKey(deep), kSuccess);
    char name[64];
    EXPECT_EQ(store.RegEnumKeyA(d, 0, name, sizeof name), kNoMoreItems);
    store.RegCloseKey(d);

    // Re-creating the same path gives a new, empty key.
    HKEY again = 0;
    ASSERT_EQ(store.RegCreateKeyA(kCurrentUser, "Software\\D\\Inner\\Deep", &again), kSuccess);
    // The new key does not inherit the deleted key's value "x".
    EXPECT_EQ(store.RegQueryValueExA(again, "x", nullptr, nullptr, nullptr, &length), kFileNotFound);
    store.RegCloseKey(again);
    // Deep has no sub-keys, so RegDeleteKeyA removes it, where "Inner" was refused above.
    EXPECT_EQ(store.RegDeleteKeyA(kCurrentUser, "Software\\D\\Inner\\Deep"), kSuccess);
}

// kClassesRoot reads and writes the same tree as kLocalMachine's Software\Classes: a value put
// through one root is read through the other, with the path's case free, and enumerating the view
// lists those keys.
TEST_F(RegistryStoreTest, ClassesRootIsAViewOfLocalMachineSoftwareClasses) {
    HKEY key = 0;
    char name[64];
    // Nothing exists under the view before the first write, and enumerating its root is simply
    // empty.
    EXPECT_EQ(store.RegOpenKeyA(kClassesRoot, "CLSID", &key), kFileNotFound);
    EXPECT_EQ(store.RegEnumKeyA(kClassesRoot, 0, name, sizeof name), kNoMoreItems);

    put(kClassesRoot, "CLSID\\{4662DAB0-D393-11D0-9A56-00C04FB68B66}\\InprocServer32", "",
        kTypeExpandString, bytesOf("%SystemRoot%\\hhctrl.ocx"));
    auto viaMachine = get(kLocalMachine,
                          "SOFTWARE\\Classes\\CLSID\\{4662DAB0-D393-11D0-9A56-00C04FB68B66}\\InprocServer32", "");
    ASSERT_TRUE(viaMachine);
    EXPECT_EQ(viaMachine->first, kTypeExpandString);

    put(kLocalMachine, "Software\\Classes\\.chm", "", kTypeString, bytesOf("chm.file"));
    auto viaClasses = get(kClassesRoot, ".CHM", "");
    ASSERT_TRUE(viaClasses);
    EXPECT_EQ(viaClasses->second, bytesOf("chm.file"));

    std::vector<std::string> keys;
    for (DWORD index = 0; store.RegEnumKeyA(kClassesRoot, index, name, sizeof name) == kSuccess; ++index) {
        keys.emplace_back(name);
    }
    // ".chm" comes before "CLSID" because '.' sorts before every letter, in upper-case order too.
    EXPECT_EQ(keys, (std::vector<std::string>{".chm", "CLSID"}));
    // The view's root is not a key that can be deleted.
    EXPECT_EQ(store.RegDeleteKeyA(kClassesRoot, nullptr), kAccessDenied);
}

// RegQueryValueA reads the default (unnamed) value of a sub-key as a string, through a LONG length
// that counts the NUL.
TEST_F(RegistryStoreTest, DefaultValueOfASubKeyReadsAsAString) {
    put(kLocalMachine, "Software\\Classes\\TypeLib\\{ADB880A2}\\1.0", "", kTypeString, bytesOf("HHCtrl"));
    HKEY key = 0;
    ASSERT_EQ(store.RegOpenKeyExA(kLocalMachine, "Software\\Classes\\TypeLib\\{ADB880A2}", 0,
                                  kKeyAllAccess, &key),
              kSuccess);
    char text[256];
    LONG length = sizeof text;
    ASSERT_EQ(store.RegQueryValueA(key, "1.0", text, &length), kSuccess);
    EXPECT_STREQ(text, "HHCtrl");
    // 7 is "HHCtrl" (6 characters) plus the NUL, unlike the enumeration lengths, which leave it
    // out.
    EXPECT_EQ(length, 7);
    length = sizeof text;
    // A null sub-key name reads the opened key's own default value, never set here, which comes
    // back as an empty string of length 1.
    ASSERT_EQ(store.RegQueryValueA(key, nullptr, text, &length), kSuccess);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(length, 1);
    length = 3;
    // 3 bytes are too few: kMoreData, with length raised to the 7 needed.
    EXPECT_EQ(store.RegQueryValueA(key, "1.0", text, &length), kMoreData);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(store.RegQueryValueA(key, "2.0", text, &length), kFileNotFound);
    store.RegCloseKey(key);
}

// Opening an empty path hands back the very same handle; a closed handle is then invalid for close
// and flush; closing a root handle succeeds without disabling it; and roots this store does not
// serve are invalid handles.
TEST_F(RegistryStoreTest, HandlesAndPaths) {
    HKEY key = 0, same = 0;
    ASSERT_EQ(store.RegCreateKeyA(kCurrentUser, "Software\\Brightfold\\Quillmark", &key), kSuccess);
    EXPECT_EQ(store.RegOpenKeyA(key, "", &same), kSuccess);
    // same == key, so one close releases both, and the second close below finds nothing left.
    EXPECT_EQ(same, key);
    EXPECT_EQ(store.RegFlushKey(key), kSuccess);
    EXPECT_EQ(store.RegCloseKey(key), kSuccess);
    EXPECT_EQ(store.RegCloseKey(key), kInvalidHandle);
    EXPECT_EQ(store.RegFlushKey(key), kInvalidHandle);
    // kCurrentUser is used again in the path loop below, so closing a root must leave it usable.
    EXPECT_EQ(store.RegCloseKey(kCurrentUser), kSuccess);
    // kUsers and kCurrentConfig are not served by this store.
    EXPECT_EQ(store.RegOpenKeyA(kUsers, "Software", &key), kInvalidHandle);
    EXPECT_EQ(store.RegCreateKeyA(kCurrentConfig, "Software", &key), kInvalidHandle);

    struct PathCase {
        const char* path;
        LONG expected;
    };
    const PathCase paths[] = {
        {"Software\\Brightfold\\Quillmark\\", kSuccess},  // one trailing "\" is fine
        {"\\Software", kBadPathname},
        {"Software\\Nothing", kFileNotFound},
    };
    for (const PathCase& c : paths) {
        EXPECT_EQ(store.RegOpenKeyA(kCurrentUser, c.path, &key), c.expected) << c.path;
        if (c.expected == kSuccess) store.RegCloseKey(key);
    }
    // 255 characters is the longest key name accepted; on Linux a name of 256 is refused with
    // kInvalidParameter.
    const std::string tooLong(256, 'k');
    const std::string longest = "Software\\" + std::string(255, 'k');
    if (!kSystemRegistry) {
        // An empty path part (two backslashes in a row) is refused on Linux rather than skipped.
        EXPECT_EQ(store.RegOpenKeyA(kCurrentUser, "Software\\\\Brightfold", &key), kBadPathname);
        EXPECT_EQ(store.RegCreateKeyA(kCurrentUser, tooLong.c_str(), &key), kInvalidParameter);
        ASSERT_EQ(store.RegCreateKeyA(kCurrentUser, longest.c_str(), &key), kSuccess);
    } else {
        // Windows documents neither an empty part of a path nor what a name longer than
        // 255 characters gives; Wine skips the empty part, takes the long name, and its
        // ANSI calls refuse a path of more than 260 characters (kMoreData).
        EXPECT_THAT(store.RegOpenKeyA(kCurrentUser, "Software\\\\Brightfold", &key),
                    AnyOf(kBadPathname, kSuccess));
        store.RegCloseKey(key);
        EXPECT_THAT(store.RegCreateKeyA(kCurrentUser, tooLong.c_str(), &key), AnyOf(kInvalidParameter, kSuccess));
        store.RegCloseKey(key);
        EXPECT_THAT(store.RegCreateKeyA(kCurrentUser, longest.c_str(), &key), AnyOf(kSuccess, kMoreData));
    }
    store.RegCloseKey(key);
    const BYTE data[] = "x";
    // Value names have a limit of 16383 characters, and one more gives kInvalidParameter; the
    // value is set directly on the root handle.
    EXPECT_EQ(store.RegSetValueExA(kCurrentUser, std::string(16384, 'v').c_str(), 0, kTypeString, data, 2),
              kInvalidParameter);
    EXPECT_EQ(store.RegSetValueExA(kCurrentUser, std::string(16383, 'v').c_str(), 0, kTypeString, data, 2),
              kSuccess);
}

// A handle opened with only kKeyQueryValue may read values but may not write, delete or enumerate
// sub-keys; each refused call gives kAccessDenied, and the stored value stays "1".
TEST_F(RegistryStoreTest, AHandleOpenedForReadingCannotWrite) {
    put(kCurrentUser, "Software\\R", "v", kTypeString, bytesOf("1"));
    HKEY key = 0;
    ASSERT_EQ(store.RegOpenKeyExA(kCurrentUser, "Software\\R", 0, kKeyQueryValue, &key), kSuccess);
    const BYTE data[] = "2";
    EXPECT_EQ(store.RegSetValueExA(key, "v", 0, kTypeString, data, 2), kAccessDenied);
    EXPECT_EQ(store.RegDeleteValueA(key, "v"), kAccessDenied);
    char name[16];
    EXPECT_EQ(store.RegEnumKeyA(key, 0, name, sizeof name), kAccessDenied);
    DWORD length = 0;
    EXPECT_EQ(store.RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &length), kSuccess);
    store.RegCloseKey(key);
    EXPECT_EQ(get(kCurrentUser, "Software\\R", "v")->second, bytesOf("1"));
}

// ResultText gives the system message for codes it knows and "Error" followed by the number for
// any other.
TEST(RegistryResultTextTest, NamesTheCodes) {
    EXPECT_EQ(ResultText(kFileNotFound), "The system cannot find the file specified.");
    EXPECT_EQ(ResultText(kBadDb), "The configuration registry database is corrupt.");
    EXPECT_EQ(ResultText(4242), "Error 4242");
}

}  // namespace
}  // namespace relaydesk::registry
