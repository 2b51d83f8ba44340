// Enter presses the button that has the focus: the upgrade window on the X server, a
// real Return key sent through the server to whichever of its buttons has the focus.
#include <QPushButton>

#include "tests/display/DisplaySupport.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/WizardWindows.h"
#include "wizard/frmInstallUpgrades.h"
#include "wizard/frmUpgrade.h"

namespace relaydesk::wizard::testing {
namespace {

using display::WaitUntil;
using namespace std::chrono_literals;

struct EnterCase {
    const char* button;  // the button with the focus
    bool helpShown;      // Help: the help file's contents
    bool downloaded;     // Download: the file fetched, the install window next
    bool closed;         // Close: the window gone, nothing else
};

void PrintTo(const EnterCase& c, std::ostream* out) { *out << c.button; }

class EnterKey : public WizardFixture, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterKey, PressesTheFocusedButtonOnly) {
    const EnterCase& c = GetParam();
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
    ASSERT_TRUE(upgrade->cmdDownload->isEnabled());

    ASSERT_TRUE(display::Activate(upgrade)) << "the window did not get the keyboard";
    auto* button = upgrade->findChild<QPushButton*>(c.button);
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitUntil([&] { return button->hasFocus(); }, 5s));

    display::PressKey("Return");
    auto helpShown = [&] { return helpEngine.calls().size() == 1; };
    auto downloaded = [&] { return FindWindow<frmInstallUpgrades>() != nullptr; };
    auto closed = [&] { return FindWindow<frmUpgrade>() == nullptr && !downloaded(); };
    EXPECT_TRUE(WaitUntil([&] { return helpShown() || downloaded() || closed(); }, 10s));
    Settle();
    EXPECT_EQ(helpShown(), c.helpShown);
    EXPECT_EQ(downloaded(), c.downloaded);
    EXPECT_EQ(closed(), c.closed);
    EXPECT_EQ(ServerRequests(c.downloaded ? 2 : 1).size(), c.downloaded ? 2u : 1u);
    EXPECT_EQ(ReadBytes(ProgramFile("UpgradeA.exe")), c.downloaded ? "the upgrade" : "<missing>");

    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* open = dynamic_cast<WizardForm*>(window); open != nullptr && open->isVisible()) {
            QTest::mouseClick(open->findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
        }
    }
    Settle();
}

INSTANTIATE_TEST_SUITE_P(Buttons, EnterKey,
                         ::testing::Values(EnterCase{"cmdHelp", true, false, false},
                                           EnterCase{"cmdDownload", false, true, false},
                                           EnterCase{"cmdClose", false, false, true}),
                         [](const ::testing::TestParamInfo<EnterCase>& info) {
                             return std::string(info.param.button);
                         });

}  // namespace
}  // namespace relaydesk::wizard::testing
