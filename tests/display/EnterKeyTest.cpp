// Enter presses the button that has the focus: the upgrade window on the X server, a
// real Return key sent through the server to whichever of its buttons has the focus.
#include <QPushButton>

#include "tests/display/DisplaySupport.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/WizardWindows.h"
#include "wizard/frmComplete.h"
#include "wizard/frmInstall.h"
#include "wizard/frmInstallUpgrades.h"
#include "wizard/frmRegister.h"
#include "wizard/frmUpgrade.h"

namespace relaydesk::wizard::testing {
namespace {

using display::WaitUntil;
using namespace std::chrono_literals;

// One row per focused button, with exactly one of the three outcome flags true in each
// instantiated row; each flag is checked against the matching predicate once Return has had its
// effect.
struct EnterCase {
    const char* button;  // the button with the focus
    bool helpShown;      // Help: the help file's contents
    bool downloaded;     // Download: the file fetched, the install window next
    bool closed;         // Close: the window gone, nothing else
};

// Google Test calls this to print the parameter in failure messages, so a failing case shows just
// the button's object name.
void PrintTo(const EnterCase& c, std::ostream* out) { *out << c.button; }

class EnterKey : public WizardFixture, public ::testing::WithParamInterface<EnterCase> {};

// Each case sets up the same listing, gives one button the focus and presses a real Return, then
// checks that only that button's outcome happened.
TEST_P(EnterKey, PressesTheFocusedButtonOnly) {
    const EnterCase& c = GetParam();
    // The program folder gets the help file and the vendor folder the upgrade before the server
    // starts, so the window lists the upgrade and Download is enabled, which is asserted just
    // below.
    WriteBytes(ProgramFile("Install.chm"), "ITSF");
    WriteBytes(vendor + "/UpgradeA.exe", "the upgrade");
    Catalogue("server db1\ndatabase main\n[upgrade]\nfile Application 4 3 0 UpgradeA.exe Core\n");
    StartServer();
    app.RegistryPath = kProductKey;
    app.License = "QM-7731-ALPHA-204";
    WizardWindows windows(app, services);
    windows.OpenUpgrade();
    frmUpgrade* upgrade = FindWindow<frmUpgrade>();
    ASSERT_NE(upgrade, nullptr);
    ASSERT_TRUE(upgrade->cmdDownload->Enabled());

    // Return is sent through the X server, so the window must hold the keyboard first; otherwise
    // the key would go to another window.
    ASSERT_TRUE(display::Activate(QtWindow(*upgrade))) << "the window did not get the keyboard";
    auto* button = QtWindow(*upgrade)->findChild<QPushButton*>(c.button);
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    // Waits for the focus to show so that Return is not sent before the focus has moved.
    ASSERT_TRUE(WaitUntil([&] { return button->hasFocus(); }, 5s));

    display::PressKey("Return");
    auto helpShown = [&] { return helpEngine.calls().size() == 1; };
    auto downloaded = [&] { return FindWindow<frmInstallUpgrades>() != nullptr; };
    // The upgrade window closing while the install window opens counts as a download, not a close,
    // which keeps the three predicates apart.
    auto closed = [&] { return FindWindow<frmUpgrade>() == nullptr && !downloaded(); };
    // Waits for any one outcome. Settle then lets late effects land, so a second outcome from the
    // same key would still make one of the equality checks below fail.
    EXPECT_TRUE(WaitUntil([&] { return helpShown() || downloaded() || closed(); }, 10s));
    Settle();
    EXPECT_EQ(helpShown(), c.helpShown);
    EXPECT_EQ(downloaded(), c.downloaded);
    EXPECT_EQ(closed(), c.closed);
    // Expects two server requests when Download fetched the file and one otherwise.
    EXPECT_EQ(ServerRequests(c.downloaded ? 2 : 1).size(), c.downloaded ? 2u : 1u);
    // The upgrade reaches the program folder only through a download; otherwise ReadBytes is
    // expected to give "<missing>".
    EXPECT_EQ(ReadBytes(ProgramFile("UpgradeA.exe")), c.downloaded ? "the upgrade" : "<missing>");

    // The open forms are taken as a copy first, so clicking Close on one does not change the list
    // being walked.
    const std::vector<WizardForm*> forms = WizardForm::Existing();
    for (WizardForm* open : forms) {
        if (open->Visible()) QTest::mouseClick(QtWindow(*open)->findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
    }
    Settle();
}

// The name generator makes names such as Buttons/EnterKey.PressesTheFocusedButtonOnly/cmdDownload.
// Object names are letters only, so they are valid test names.
INSTANTIATE_TEST_SUITE_P(Buttons, EnterKey,
                         ::testing::Values(EnterCase{"cmdHelp", true, false, false},
                                           EnterCase{"cmdDownload", false, true, false},
                                           EnterCase{"cmdClose", false, false, true}),
                         [](const ::testing::TestParamInfo<EnterCase>& info) {
                             return std::string(info.param.button);
                         });

// Enter on a window just opened, the focus left where the window put it, presses the
// window's main button: Download on the list windows (once the list is in), Install on
// the install windows, Finish on the last one.
enum class Step { kUpgradeList, kRegisterList, kInstallUpgrades, kInstall, kComplete };

// `name` names the test, `step` picks both the setup and the expected effect of Return, and
// `focused` is the object name expected to hold the focus after activation.
struct FirstFocusCase {
    const char* name;
    Step step;
    const char* focused;  // the button that has the focus before Enter
};

void PrintTo(const FirstFocusCase& c, std::ostream* out) { *out << c.name; }

class FirstFocus : public WizardFixture, public ::testing::WithParamInterface<FirstFocusCase> {};

TEST_P(FirstFocus, EnterPressesTheMainButton) {
    const FirstFocusCase& c = GetParam();
    app.RegistryPath = kProductKey;
    app.License = "QM-7731-ALPHA-204";
    WizardWindows windows(app, services);
    WizardForm* window = nullptr;
    // The two list windows need the demo server and a catalogue that lists Setup.exe as both an
    // install and an upgrade. The other windows are built directly from app.FileList and need no
    // server.
    switch (c.step) {
        case Step::kUpgradeList:
        case Step::kRegisterList:
            WriteBytes(vendor + "/Setup.exe", "the installer");
            Catalogue("server db1\ndatabase main\n[install]\nfile Application 4 3 0 Setup.exe Core\n"
                      "[upgrade]\nfile Application 4 3 0 Setup.exe Core\n");
            StartServer();
            if (c.step == Step::kUpgradeList) {
                windows.OpenUpgrade();
                window = FindWindow<frmUpgrade>();
            } else {
                windows.OpenRegister();
                window = FindWindow<frmRegister>();
            }
            break;
        case Step::kInstallUpgrades:
            PutProgram(program, "UpgradeA.exe");
            app.FileList = {{kApplicationFile, "UpgradeA.exe", "4.3.0"}, {}};
            window = new frmInstallUpgrades(app, services);
            // The pointer is kept as WizardForm for the shared checks, so Show is called on the
            // concrete type.
            static_cast<frmInstallUpgrades*>(window)->Show();
            break;
        case Step::kInstall:
            PutProgram(program, "Setup.exe");
            app.FileList = {{kApplicationFile, "Setup.exe", "4.3.0"}, {}};
            window = new frmInstall(app, services);
            static_cast<frmInstall*>(window)->Show();
            break;
        case Step::kComplete:
            window = new frmComplete(app, services);
            static_cast<frmComplete*>(window)->Show();
            break;
    }
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(display::Activate(QtWindow(*window))) << "the window did not get the keyboard";
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // The focus is left wherever the window put it on opening; it must be on the expected button.
    EXPECT_EQ(focus->objectName().toStdString(), c.focused);
    auto* button = qobject_cast<QPushButton*>(focus);
    ASSERT_NE(button, nullptr);
    // The focused button must also be the default button, so that Enter and the default agree.
    EXPECT_TRUE(button->isDefault());

    display::PressKey("Return");
    // Each window's main button leads to a different effect: the next window opens, the installer
    // runs, the shell opens the file, or the last window closes without Help being called.
    switch (c.step) {
        case Step::kUpgradeList:
            EXPECT_TRUE(WaitUntil([&] { return FindWindow<frmInstallUpgrades>() != nullptr; }, 10s));
            EXPECT_EQ(ReadBytes(ProgramFile("Setup.exe")), "the installer");
            break;
        case Step::kRegisterList:
            EXPECT_TRUE(WaitUntil([&] { return FindWindow<frmInstall>() != nullptr; }, 10s));
            EXPECT_EQ(ReadBytes(ProgramFile("Setup.exe")), "the installer");
            break;
        case Step::kInstallUpgrades:
            EXPECT_TRUE(WaitUntil([&] { return FindWindow<frmComplete>() != nullptr; }, 10s));
            EXPECT_EQ(Runs().size(), 2u) << "the upgrade ran";
            break;
        case Step::kInstall:
            EXPECT_TRUE(WaitUntil([&] { return !shellOpened.empty(); }, 10s));
            EXPECT_EQ(shellOpened, std::vector<std::string>{ProgramFile("Setup.exe")});
            break;
        case Step::kComplete:
            EXPECT_TRUE(WaitUntil([&] { return FindWindow<frmComplete>() == nullptr; }, 10s));
            EXPECT_TRUE(helpEngine.calls().empty()) << "Help was pressed";
            break;
    }
    Settle();
    // Any message box raised through ui during the step fails the case.
    EXPECT_TRUE(ui.boxes.empty());
    // Every visible Qt top-level window is closed, so no window carries over into the next case.
    for (QWidget* open : QApplication::topLevelWidgets()) {
        if (open->isVisible()) open->close();
    }
    Settle();
}

INSTANTIATE_TEST_SUITE_P(Windows, FirstFocus,
                         ::testing::Values(FirstFocusCase{"UpgradeList", Step::kUpgradeList, "cmdDownload"},
                                           FirstFocusCase{"RegisterList", Step::kRegisterList, "cmdDownload"},
                                           FirstFocusCase{"InstallUpgrades", Step::kInstallUpgrades, "cmdInstall"},
                                           FirstFocusCase{"Install", Step::kInstall, "cmdInstall"},
                                           FirstFocusCase{"Complete", Step::kComplete, "cmdClose"}),
                         [](const ::testing::TestParamInfo<FirstFocusCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace relaydesk::wizard::testing
