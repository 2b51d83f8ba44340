#include "startup/Config.h"

#include <gtest/gtest.h>

#include <optional>

#include "startup/Main.h"
#include "startup/StartupErrors.h"
#include "tests/startup/StartupFixture.h"

namespace relaydesk {
namespace {

using testing::kLicense;
using testing::SeenBox;

// What the configuration step leaves in the settings it fills.
struct ServerSettings {
    std::string RegistryPath, ServerURL;
    std::int16_t Port = 0;
    std::string RegistrationPage, UpgradePage;
    bool operator==(const ServerSettings&) const = default;
};

void PrintTo(const ServerSettings& s, std::ostream* out) {
    *out << "{" << s.RegistryPath << ", " << s.ServerURL << ", " << s.Port << ", " << s.RegistrationPage << ", "
         << s.UpgradePage << "}";
}

// The settings filled up to a failure; those not given stay empty.
ServerSettings Filled(std::string path = "", std::string server = "", std::int16_t port = 0,
                      std::string registration = "", std::string upgrade = "") {
    return {std::move(path), std::move(server), port, std::move(registration), std::move(upgrade)};
}

ServerSettings ServerSettingsOf(const Application& app) {
    return {app.RegistryPath, app.ServerURL, app.Port, app.RegistrationPage, app.UpgradePage};
}

const char* const kPath = "Software\\Brightfold\\Quillmark";
const char* const kServer = "http://127.0.0.1:8080/files";
const char* const kRegister = "http://127.0.0.1:8080/register.asp";
const char* const kUpgrade = "http://127.0.0.1:8080/upgrade.asp";

std::string Document(const std::string& port = "<PORT>8080</PORT>", const std::string& server =
                         "<SERVERURL>http://127.0.0.1:8080/files</SERVERURL>") {
    return "<?xml version=\"1.0\"?>\n<CONFIG>\n  <REGISTRYPATH>Software\\Brightfold\\Quillmark</REGISTRYPATH>\n"
           "  <SERVER>" + server + port + "</SERVER>\n"
           "  <PAGES><A><REGISTRATIONPAGE>http://127.0.0.1:8080/register.asp</REGISTRATIONPAGE></A>\n"
           "  <UPGRADEPAGE>http://127.0.0.1:8080/upgrade.asp</UPGRADEPAGE></PAGES>\n</CONFIG>\n";
}

std::string Without(std::string text, const std::string& element) {
    auto start = text.find("<" + element + ">");
    auto end = text.find("</" + element + ">") + element.size() + 3;
    return text.erase(start, end - start);
}

struct ConfigCase {
    const char* name;
    // The configuration file's plain text, enciphered with the stored License; nothing
    // for no file.
    std::optional<std::string> document;
    ServerSettings expected;
    std::optional<std::int32_t> failureNumber;  // both boxes show it; nothing for no failure
};

void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

class StartupConfigTest : public testing::StartupFixture, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(StartupConfigTest, SettingsFilledAndBoxesShown) {
    const auto& c = GetParam();
    StoreProductKey();
    if (c.document) app.Cipher().WriteCipherFile(ProgramFile(kConfigFileName), kLicense, *c.document);

    GetConfig(app);

    EXPECT_EQ(app.License, kLicense);
    EXPECT_EQ(ServerSettingsOf(app), c.expected);
    if (!c.failureNumber) {
        EXPECT_TRUE(ui.seen.empty());
        return;
    }
    ASSERT_EQ(ui.seen.size(), 2u);
    const std::string& description = ui.seen[0].text;
    EXPECT_FALSE(description.empty());
    EXPECT_EQ(ui.seen[0], (SeenBox{description, 0, "Relaydesk", ui::kDefaultPointer}));
    EXPECT_EQ(ui.seen[1],
              (SeenBox{std::to_string(*c.failureNumber) + " " + description, 48, "Error", ui::kDefaultPointer}));
}

class StartupConfigFileTest : public testing::StartupFixture {};

const ServerSettings kAll = Filled(kPath, kServer, 8080, kRegister, kUpgrade);

INSTANTIATE_TEST_SUITE_P(
    Rows, StartupConfigTest,
    ::testing::Values(
        ConfigCase{"all five at different depths", Document(), kAll, std::nullopt},
        ConfigCase{"no configuration file", std::nullopt, Filled(), files::kFileNotFound},
        ConfigCase{"not XML", "REGISTRYPATH SERVERURL", Filled(), kObjectNotSet},
        ConfigCase{"SERVERURL missing", Without(Document(), "SERVERURL"), Filled(kPath), kObjectNotSet},
        ConfigCase{"ServerUrl in other case", Document("<PORT>8080</PORT>", "<ServerUrl>x</ServerUrl>"), Filled(kPath),
                   kObjectNotSet},
        ConfigCase{"PORT missing", Document(""), Filled(kPath, kServer), kObjectNotSet},
        ConfigCase{"PORT not a number", Document("<PORT>80a</PORT>"), Filled(kPath, kServer), kTypeMismatch},
        ConfigCase{"PORT empty", Document("<PORT></PORT>"), Filled(kPath, kServer), kTypeMismatch},
        ConfigCase{"PORT 70000", Document("<PORT>70000</PORT>"), Filled(kPath, kServer), kOverflow},
        ConfigCase{"PORT -32769", Document("<PORT>-32769</PORT>"), Filled(kPath, kServer), kOverflow},
        ConfigCase{"PORT -32768", Document("<PORT>-32768</PORT>"), Filled(kPath, kServer, -32768, kRegister, kUpgrade),
                   std::nullopt},
        ConfigCase{"PORT 32767", Document("<PORT>32767</PORT>"), Filled(kPath, kServer, 32767, kRegister, kUpgrade),
                   std::nullopt},
        ConfigCase{"PORT 32768", Document("<PORT>32768</PORT>"), Filled(kPath, kServer), kOverflow},
        ConfigCase{"PORT 32767.5 rounds to 32768", Document("<PORT>32767.5</PORT>"), Filled(kPath, kServer), kOverflow},
        ConfigCase{"PORT with a fraction", Document("<PORT> 8080.5 </PORT>"), kAll, std::nullopt},
        ConfigCase{"PORT rounded up", Document("<PORT>8079.51</PORT>"), kAll, std::nullopt},
        ConfigCase{"REGISTRATIONPAGE missing", Without(Document(), "REGISTRATIONPAGE"), Filled(kPath, kServer, 8080),
                   kObjectNotSet},
        ConfigCase{"UPGRADEPAGE missing", Without(Document(), "UPGRADEPAGE"), Filled(kPath, kServer, 8080, kRegister),
                   kObjectNotSet},
        ConfigCase{"first of two SERVERURL",
                   Document("<PORT>8080</PORT><SERVERURL>http://second</SERVERURL>"), kAll, std::nullopt},
        ConfigCase{"UPGRADEPAGE with a child element",
                   "<C><REGISTRYPATH>p</REGISTRYPATH><SERVERURL>s</SERVERURL><PORT>1</PORT>"
                   "<REGISTRATIONPAGE>r</REGISTRATIONPAGE><UPGRADEPAGE>http://h/<B>up.asp</B></UPGRADEPAGE></C>",
                   Filled("p", "s", 1, "r", "http://h/up.asp"), std::nullopt}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(StartupConfigFileTest, ConfigurationWrittenWithAnotherKeyIsReported) {
    StoreProductKey();
    app.Cipher().WriteCipherFile(ProgramFile(kConfigFileName), "another-key-9", Document());
    GetConfig(app);
    EXPECT_EQ(app.License, kLicense);
    EXPECT_EQ(app.RegistryPath, "");
    EXPECT_EQ(ui.seen.size(), 2u);
}

TEST_F(StartupConfigFileTest, PlainTextConfigurationIsRefused) {
    StoreProductKey();
    files::ReplaceFileContents(ProgramFile(kConfigFileName), Document());
    GetConfig(app);
    EXPECT_EQ(app.RegistryPath, "") << "a plain file is enciphered, not read";
    ASSERT_EQ(ui.seen.size(), 2u);
    EXPECT_EQ(ui.seen[1].text.substr(0, 3), "91 ");
}

TEST_F(StartupConfigFileTest, ConfigurationWithoutStoredLicenseIsReported) {
    app.Cipher().WriteCipherFile(ProgramFile(kConfigFileName), kLicense, Document());
    GetConfig(app);
    EXPECT_EQ(app.License, "0");
    EXPECT_EQ(app.RegistryPath, "");
    ASSERT_EQ(ui.seen.size(), 2u);
    EXPECT_EQ(ui.seen[1].text.substr(0, 3), "91 ");
}

TEST_F(StartupConfigFileTest, ConfigurationReadFromTheProductKeyWithTrailingBackslash) {
    // License comes from the product key whatever key the file names.
    StoreProductKey();
    app.Cipher().WriteCipherFile(ProgramFile(kConfigFileName), kLicense,
                                 "<C><REGISTRYPATH>Software\\Other</REGISTRYPATH><SERVERURL>s</SERVERURL><PORT>1</PORT>"
                                 "<REGISTRATIONPAGE>r</REGISTRATIONPAGE><UPGRADEPAGE>u</UPGRADEPAGE></C>");
    GetConfig(app);
    EXPECT_EQ(app.License, kLicense);
    EXPECT_EQ(app.RegistryPath, "Software\\Other");
    EXPECT_TRUE(ui.seen.empty());
}

TEST_F(StartupConfigFileTest, QuietServerSettingsTakeWhatTheFileHasAndNothingElse) {
    app.License = kLicense;
    app.RegistryPath = kPath;
    ReadServerSettingsQuietly(app);  // no file: nothing changes, nothing shown
    EXPECT_EQ(app.ServerURL, "");

    app.Cipher().WriteCipherFile(ProgramFile(kConfigFileName), kLicense,
                                 "<C><REGISTRYPATH>Software\\Other</REGISTRYPATH><SERVERURL>s</SERVERURL>"
                                 "<PORT>x</PORT><REGISTRATIONPAGE>r</REGISTRATIONPAGE><UPGRADEPAGE>u</UPGRADEPAGE></C>");
    ReadServerSettingsQuietly(app);
    EXPECT_EQ(app.ServerURL, "s");
    EXPECT_EQ(app.UpgradePage, "u");
    EXPECT_EQ(app.Port, 0) << "an unusable PORT is left out";
    EXPECT_EQ(app.RegistryPath, kPath);
    EXPECT_EQ(app.RegistrationPage, "");
    EXPECT_TRUE(ui.seen.empty());
}

// The vendor's public key is an optional setting of the configuration file, read
// quietly in both modes that read the file; a key already known (the one built into
// the program) wins.
TEST_F(StartupConfigFileTest, PublicKeyIsTakenQuietlyWhenNoneIsKnown) {
    const std::string key = "MCowBQYDK2VwAyEAGb9ECWmEzf6FQbrBZ9w7lshQhqo=";
    StoreProductKey();
    app.Cipher().WriteCipherFile(ProgramFile(kConfigFileName), kLicense,
                                 "<C><X><PUBLICKEY>" + key + "</PUBLICKEY></X><REGISTRYPATH>p</REGISTRYPATH></C>");
    GetConfig(app);  // fails at SERVERURL, yet the key was read before
    EXPECT_EQ(app.VendorPublicKeys, std::vector<std::string>{key});
    EXPECT_EQ(ui.seen.size(), 2u);

    app.VendorPublicKeys.clear();
    ReadServerSettingsQuietly(app);
    EXPECT_EQ(app.VendorPublicKeys, std::vector<std::string>{key});

    app.VendorPublicKeys = {"built-in"};
    GetConfig(app);
    ReadServerSettingsQuietly(app);
    EXPECT_EQ(app.VendorPublicKeys, std::vector<std::string>{"built-in"});

    // A vendor moving to a new key lists both, old and new, in document order.
    app.VendorPublicKeys.clear();
    app.Cipher().WriteCipherFile(ProgramFile(kConfigFileName), kLicense,
                                 "<C><PUBLICKEY>old</PUBLICKEY><X><PUBLICKEY>new</PUBLICKEY></X></C>");
    ReadServerSettingsQuietly(app);
    EXPECT_EQ(app.VendorPublicKeys, (std::vector<std::string>{"old", "new"}));

    app.VendorPublicKeys.clear();
    app.Cipher().WriteCipherFile(ProgramFile(kConfigFileName), kLicense, Document());
    ui.seen.clear();
    GetConfig(app);
    EXPECT_TRUE(app.VendorPublicKeys.empty());
    EXPECT_TRUE(ui.seen.empty()) << "no PUBLICKEY is no failure";
}

}  // namespace
}  // namespace relaydesk
