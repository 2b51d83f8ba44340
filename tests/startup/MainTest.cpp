#include "startup/Main.h"

#include <gtest/gtest.h>

#include "startup/Config.h"
#include "tests/startup/StartupFixture.h"

namespace relaydesk {
namespace {

using testing::kLicense;

// Records which window Main opened and how many boxes had been shown by then.
class RecordingWindows : public WindowFactory {
public:
    explicit RecordingWindows(const std::vector<testing::SeenBox>& boxes) : boxes_(boxes) {}
    void OpenRegister() override { Opened("frmRegister"); }
    void OpenUpgrade() override { Opened("frmUpgrade"); }

    std::vector<std::string> opened;
    std::size_t boxesBeforeOpening = 0;

private:
    void Opened(const std::string& name) {
        opened.push_back(name);
        boxesBeforeOpening = boxes_.size();
    }
    const std::vector<testing::SeenBox>& boxes_;
};

class StartupMainTest : public testing::StartupFixture {
protected:
    void WriteConfiguration() {
        app.Cipher().WriteCipherFile(
            ProgramFile(kConfigFileName), kLicense,
            "<CONFIG><REGISTRYPATH>Software\\Brightfold\\Quillmark</REGISTRYPATH><SERVERURL>http://s/files</SERVERURL>"
            "<PORT>81</PORT><REGISTRATIONPAGE>http://s/reg.asp</REGISTRATIONPAGE>"
            "<UPGRADEPAGE>http://s/up.asp</UPGRADEPAGE></CONFIG>");
    }

    RecordingWindows windows{ui.seen};
};

TEST_F(StartupMainTest, FirstInstallationReadsTheStoreAndTheServerFromTheConfiguration) {
    StoreProductKey();
    WriteConfiguration();
    app.CommandLine = "/I";
    Main(app, windows);
    EXPECT_EQ(windows.opened, std::vector<std::string>{"frmRegister"});
    EXPECT_EQ(app.CompanyName, "Acme & Sons");
    EXPECT_EQ(app.RegistrationPage, "http://127.0.0.1:1/register.asp") << "the store's page, not the file's";
    EXPECT_EQ(app.ServerURL, "http://s/files");
    EXPECT_EQ(app.UpgradePage, "http://s/up.asp");
    EXPECT_EQ(app.Port, 81);
    EXPECT_TRUE(ui.seen.empty());
}

TEST_F(StartupMainTest, FirstInstallationWithoutAnythingStoredOpensQuietly) {
    Main(app, windows);  // no command line: mode 1
    EXPECT_EQ(windows.opened, std::vector<std::string>{"frmRegister"});
    EXPECT_EQ(app.RegistryPath, "Software\\Brightfold\\Quillmark");
    EXPECT_EQ(app.License, "0");
    EXPECT_EQ(app.ServerURL, "");
    EXPECT_TRUE(ui.seen.empty());
}

TEST_F(StartupMainTest, ModeTwoReadsNothing) {
    StoreProductKey();
    WriteConfiguration();
    app.CommandLine = "/i";
    Main(app, windows);
    EXPECT_EQ(windows.opened, std::vector<std::string>{"frmRegister"});
    for (auto* setting : {&app.RegistryPath, &app.ServerURL, &app.RegistrationPage, &app.UpgradePage, &app.License,
                          &app.CompanyName, &app.UserName, &app.ComponentsB, &app.ComponentsC, &app.ComponentsD,
                          &app.AppVersion, &app.DBVersion}) {
        EXPECT_EQ(*setting, "");
    }
    EXPECT_EQ(app.Port, 0);
}

TEST_F(StartupMainTest, UpgradeReadsTheConfigurationAndTheProductValues) {
    StoreProductKey();
    WriteConfiguration();
    app.CommandLine = "x MODE=u";
    Main(app, windows);
    EXPECT_EQ(windows.opened, std::vector<std::string>{"frmUpgrade"});
    EXPECT_EQ(app.UpgradePage, "http://s/up.asp");
    EXPECT_EQ(app.RegistrationPage, "http://s/reg.asp") << "the file's page, not the store's";
    EXPECT_EQ(app.AppVersion, "4.2.7");
    EXPECT_EQ(app.ComponentsB, "1");
    EXPECT_EQ(app.UserName, "Jo Smith");
    EXPECT_TRUE(ui.seen.empty());
}

TEST_F(StartupMainTest, UpgradeOpensAfterAConfigurationFailure) {
    StoreProductKey();
    app.CommandLine = "/U";
    Main(app, windows);
    EXPECT_EQ(windows.opened, std::vector<std::string>{"frmUpgrade"});
    EXPECT_EQ(windows.boxesBeforeOpening, 2u) << "both failure boxes come before the window";
    EXPECT_EQ(app.License, kLicense);
    EXPECT_EQ(app.RegistryPath, "");
    EXPECT_EQ(app.AppVersion, "") << "no product key is named";
}

// A second wizard started in the same folder says that one runs already and gets no
// folder; the first one's lock ends with it.
TEST_F(StartupMainTest, OneWizardAtATimeWorksInTheProgramDirectory) {
    std::unique_ptr<files::FolderLock> first = LockProgramDirectory(app);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(ui.seen.empty());

    EXPECT_EQ(LockProgramDirectory(app), nullptr);
    ASSERT_EQ(ui.seen.size(), 1u);
    EXPECT_EQ(ui.seen[0].title, kApplicationTitle);
    EXPECT_NE(ui.seen[0].text.find("already running from this folder"), std::string::npos);

    first.reset();
    EXPECT_NE(LockProgramDirectory(app), nullptr);
    EXPECT_EQ(ui.seen.size(), 1u);
}

}  // namespace
}  // namespace relaydesk
