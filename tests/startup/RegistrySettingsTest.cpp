#include "startup/RegistrySettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/startup/StartupFixture.h"

namespace relaydesk {
namespace {

using namespace registry;
using testing::kLicense;

class StartupRegistryTest : public testing::StartupFixture {
protected:
    void Store(const std::string& key, const std::string& name, DWORD type, const std::string& bytes) {
        HKEY handle = 0;
        ASSERT_EQ(store.RegCreateKeyA(kCurrentUser, key.c_str(), &handle), kSuccess);
        ASSERT_EQ(store.RegSetValueExA(handle, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                       static_cast<DWORD>(bytes.size())),
                  kSuccess);
        store.RegCloseKey(handle);
    }

    // The type and bytes stored under the key, or nothing when the value is not there.
    std::optional<std::pair<DWORD, std::string>> Stored(const std::string& key, const std::string& name) {
        HKEY handle = 0;
        if (store.RegOpenKeyA(kCurrentUser, key.c_str(), &handle) != kSuccess) return std::nullopt;
        std::vector<BYTE> buffer(8192);
        DWORD type = 0, length = static_cast<DWORD>(buffer.size());
        LONG result = store.RegQueryValueExA(handle, name.c_str(), nullptr, &type, buffer.data(), &length);
        store.RegCloseKey(handle);
        if (result != kSuccess) return std::nullopt;
        return std::make_pair(type, std::string(buffer.begin(), buffer.begin() + length));
    }

    std::string Read(const std::string& key, const std::string& name) {
        return ReadRegValue(store, kCurrentUser, key, name);
    }
};

TEST_F(StartupRegistryTest, ReadRegValueTextOfEachType) {
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
        std::string text;
        // What Wine gives instead, where it differs from Windows.
        std::optional<std::string> onWine{};
    };
    std::vector<Case> cases = {
        {"string", kTypeString, std::string("abc\0", 4), "abc"},
        {"empty string", kTypeString, std::string("\0", 1), ""},
        // Windows gives a string stored without its zero back as it was stored, so its
        // last character goes; Wine's ANSI calls add a zero, which goes instead.
        {"string without zero", kTypeString, "abc", "ab", "abc"},
        {"no data", kTypeString, "", ""},
        {"longest string", kTypeString, std::string(2047, 'x') + '\0', std::string(2047, 'x')},
        {"string one byte too long", kTypeString, std::string(2048, 'x') + '\0', "0"},
        {"3000 characters", kTypeString, std::string(3000, 'x') + '\0', "0"},
        {"ansi bytes", kTypeString, std::string("Gr\xfc\xdf\x80\0", 6), "Gr\xfc\xdf\x80"},
        {"seven", kTypeDword, std::string("\x07\0\0\0", 4), "007"},
        {"zero", kTypeDword, std::string("\0\0\0\0", 4), "000"},
        {"70000", kTypeDword, std::string("\x70\x11\x01\0", 4), "70000"},
        {"largest", kTypeDword, "\xff\xff\xff\xff", "4294967295"},
        {"binary", kTypeBinary, "\x01\xab", "01AB"},
        {"binary 10 255", kTypeBinary, "\x0a\xff", "0AFF"},
        {"empty binary", kTypeBinary, "", ""},
        {"expandable", kTypeExpandString, std::string("%x%\0", 4), "%x%"},
        {"multi", kTypeMultiString, std::string("a\0b\0\0", 5), std::string("a\0b\0", 4)},
    };
    for (const auto& c : cases) Store("Software\\Test", c.name, c.type, c.bytes);
    for (const auto& c : cases) {
        const std::string text = Read("Software\\Test", c.name);
#ifdef _WIN32
        if (c.onWine && text == *c.onWine) continue;
#endif
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST_F(StartupRegistryTest, ReadRegValueOfWhatIsNotThereIsZero) {
    Store("Software\\Test", "present", kTypeString, std::string("x\0", 2));
    EXPECT_EQ(Read("Software\\Test", "absent"), "0");
    EXPECT_EQ(Read("Software\\Missing", "present"), "0");
    EXPECT_EQ(ReadRegValue(store, kUsers, "Software\\Test", "present"), "0");
}

TEST_F(StartupRegistryTest, WriteRegValueCreatesTheKeyAndEndsTheStringWithZero) {
    WriteRegValue(store, kCurrentUser, kConfigKey, "DBVersion", kTypeString, "2.1.15");
    EXPECT_EQ(Stored(kConfigKey, "DBVersion"), std::make_pair(kTypeString, std::string("2.1.15\0", 7)));
    WriteRegValue(store, kCurrentUser, kConfigKey, "DBVersion", kTypeString, "");
    EXPECT_EQ(Stored(kConfigKey, "DBVersion"), std::make_pair(kTypeString, std::string("\0", 1)));
    EXPECT_EQ(Read(kConfigKey, "DBVersion"), "");
}

TEST_F(StartupRegistryTest, WriteRegValueNumbers) {
    struct Case {
        const char* text;
        std::int32_t number;
    };
    for (auto c : {Case{"123", 123}, Case{" -7 ", -7}, Case{"2.5", 2}, Case{"3.5", 4}, Case{"abc", 0}, Case{"", 0},
                   Case{"99999999999", 0}, Case{"0x10", 0}}) {
        WriteRegValue(store, kCurrentUser, "Software\\Test", "n", kTypeDword, c.text);
        std::uint32_t u = static_cast<std::uint32_t>(c.number);
        std::string bytes{char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
        EXPECT_EQ(Stored("Software\\Test", "n"), std::make_pair(kTypeDword, bytes)) << c.text;
    }
}

TEST_F(StartupRegistryTest, WriteRegValueIgnoresFailures) {
    // A key path the store refuses to create: nothing is written and nothing escapes.
    EXPECT_NO_THROW(WriteRegValue(store, kUsers, "Software\\Test", "v", kTypeString, "x"));
    EXPECT_NO_THROW(WriteRegValue(store, kCurrentUser, "Software\\Test", "v", kTypeBinary, "x"));
    EXPECT_EQ(Stored("Software\\Test", "v"), std::nullopt);
}

TEST_F(StartupRegistryTest, GetSettingsCopiesTheProductValues) {
    StoreProductKey();
    GetSettings(app);
    EXPECT_EQ(app.RegistryPath, "Software\\Brightfold\\Quillmark");
    EXPECT_EQ(app.RegistrationPage, "http://127.0.0.1:1/register.asp");
    EXPECT_EQ(app.License, kLicense);
    EXPECT_EQ(app.CompanyName, "Acme & Sons");
    EXPECT_EQ(app.UserName, "Jo Smith");
    EXPECT_EQ(app.ComponentsB, "1");
    EXPECT_EQ(app.ComponentsC, "0");
    EXPECT_EQ(app.ComponentsD, "1");
    EXPECT_EQ(app.AppVersion, "4.2.7");
    EXPECT_EQ(app.ServerURL, "");
    EXPECT_EQ(app.UpgradePage, "");
    EXPECT_EQ(app.Port, 0);
    EXPECT_EQ(app.DBVersion, "");
}

TEST_F(StartupRegistryTest, GetSettingsWithoutTheProductKeyReadsZeros) {
    GetSettings(app);
    EXPECT_EQ(app.RegistryPath, "Software\\Brightfold\\Quillmark");
    for (auto* setting : {&app.RegistrationPage, &app.License, &app.CompanyName, &app.UserName, &app.ComponentsB,
                          &app.ComponentsC, &app.ComponentsD, &app.AppVersion}) {
        EXPECT_EQ(*setting, "0");
    }
    EXPECT_TRUE(ui.seen.empty());
}

TEST_F(StartupRegistryTest, ProductValuesForTheUpgradeComeFromTheKeyTheConfigurationNames) {
    StoreProductKey("Software\\Other\\Product");
    app.RegistryPath = "Software\\Other\\Product";
    ReadProductSettingsQuietly(app);
    EXPECT_EQ(app.CompanyName, "Acme & Sons");
    EXPECT_EQ(app.ComponentsD, "1");
    EXPECT_EQ(app.AppVersion, "4.2.7");
    EXPECT_EQ(app.License, "") << "License stays as the configuration step left it";
    EXPECT_EQ(app.RegistrationPage, "");

    Application empty(store, ui, program);
    ReadProductSettingsQuietly(empty);
    EXPECT_EQ(empty.CompanyName, "");
    EXPECT_EQ(empty.AppVersion, "");
}

}  // namespace
}  // namespace relaydesk
