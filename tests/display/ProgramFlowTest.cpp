// The upgrade through the real program, driven by keys and buttons on the X server:
// Enter presses the window's main button and Escape closes nothing, an installer's
// exit code decides between the completion window and the "Installation Did Not
// Finish" box, and Help opens the help file's window.
#include <filesystem>
#include <thread>

#include "tests/display/DisplaySupport.h"
#include "tests/display/ProgramRun.h"

namespace relaydesk::display {
namespace {

constexpr const char* kCaption = "^Quillmark Web Installation$";

class ProgramFlow : public ProgramRun {
protected:
    // The demo server offers one upgrade, UpgradeA.exe, a stand-in installer that ends
    // with `exitCode`; the upgrade window lists it.
    ClientWindow ListOneUpgrade(int exitCode = 0) {
        PutStandIn(vendor + "/UpgradeA.exe", "installs upgrade A", exitCode);
        ServeUpgrades("file Application 4 3 0 UpgradeA.exe Program files 4.3\n");
        return OpenUpgradeList();
    }

    // Closes whatever window of the program is open and expects the program to end
    // with exit code 0.
    void CloseAndExpectTheEnd(const std::vector<unsigned long>& windows) {
        for (unsigned long window : windows) PressCloseBox(window);
        const std::optional<int> ended = WaitForEnd(10s);
        ASSERT_TRUE(ended) << ProgramOutput();
        EXPECT_EQ(DescribeEnd(*ended), "exit status 0") << ProgramOutput();
    }
};

TEST_F(ProgramFlow, EnterPressesDownloadTheMainButton) {
    const ClientWindow upgrade = ListOneUpgrade();
    ASSERT_NE(upgrade.id, 0u);
    PressKeyOn(upgrade.id, "Return");
    const std::optional<unsigned long> install = WaitForWindow(kCaption, upgrade.id);
    ASSERT_TRUE(install) << "Enter did not download; " << SavePicture(Picture(upgrade), "after-enter")
                         << "; the program's output:\n" << ProgramOutput();
    SavePicture(PaintedPicture(*install), "install");
    EXPECT_TRUE(std::filesystem::exists(product + "/UpgradeA.exe"));
    EXPECT_TRUE(ProgramsRun().empty()) << "an installer ran before Install was pressed";
    CloseAndExpectTheEnd({*install, upgrade.id});
}

TEST_F(ProgramFlow, EscapeClosesNothing) {
    const ClientWindow upgrade = ListOneUpgrade();
    ASSERT_NE(upgrade.id, 0u);
    PressKeyOn(upgrade.id, "Escape");
    std::this_thread::sleep_for(1500ms);
    WaitUntil([] { return false; }, 100ms);  // the test's own events
    SavePicture(Picture(upgrade), "after-escape");
    EXPECT_EQ(FindProgramWindow(pid, kCaption), upgrade.id) << "the upgrade window went";
    EXPECT_FALSE(WaitForEnd(0ms)) << "the program ended";
    EXPECT_FALSE(std::filesystem::exists(product + "/UpgradeA.exe")) << "Escape downloaded";
    CloseAndExpectTheEnd({upgrade.id});
}

struct InstallerCase {
    const char* name;
    int exitCode;   // the installer's
    bool complete;  // the completion window, else the "Installation Did Not Finish" box
};

void PrintTo(const InstallerCase& c, std::ostream* out) { *out << c.name; }

class InstallerEnd : public ProgramFlow, public ::testing::WithParamInterface<InstallerCase> {};

TEST_P(InstallerEnd, DecidesBetweenCompletionAndTheBox) {
    const InstallerCase& c = GetParam();
    const ClientWindow upgrade = ListOneUpgrade(c.exitCode);
    ASSERT_NE(upgrade.id, 0u);
    ClickAt(upgrade, kDownload);
    const std::optional<unsigned long> installId = WaitForWindow(kCaption, upgrade.id);
    ASSERT_TRUE(installId) << ProgramOutput();
    const ClientWindow install = Client(*installId, kInstallWindow);
    SavePicture(PaintedPicture(install.id), "install");
    ClickAt(install, kInstall);

    if (c.complete) {
        // The install window goes and the completion window comes.
        std::optional<unsigned long> complete;
        ASSERT_TRUE(WaitUntil(
            [&] {
                complete = WaitForWindow(kCaption, upgrade.id, 100ms);
                return complete && *complete != install.id;
            },
            20s))
            << ProgramOutput();
        SavePicture(PaintedPicture(*complete), "complete");
        EXPECT_EQ(ProgramsRun(), std::vector<std::string>{"UpgradeA.exe: installs upgrade A"});
        EXPECT_FALSE(std::filesystem::exists(product + "/UpgradeA.exe")) << "the installer that ran stays";
        CloseAndExpectTheEnd({*complete, upgrade.id});
    } else {
        const std::optional<unsigned long> box = WaitForWindow("^Installation Did Not Finish$");
        ASSERT_TRUE(box) << ProgramOutput();
        SavePicture(PaintedPicture(*box), "did-not-finish");
        EXPECT_EQ(ProgramsRun(), std::vector<std::string>{"UpgradeA.exe: installs upgrade A"});
        // The failed download is removed, so that the next run fetches it afresh.
        EXPECT_FALSE(std::filesystem::exists(product + "/UpgradeA.exe"));
        PressCloseBox(*box);
        ASSERT_TRUE(WaitUntil([&] { return !FindProgramWindow(pid, "^Installation Did Not Finish$"); }, 10s));
        CloseAndExpectTheEnd({install.id, upgrade.id});
    }
}

// The Linux program sees only the low 8 bits of an exit code, so the codes that ask
// for a restart (3010, 1641) reach it only as the Windows program.
std::vector<InstallerCase> InstallerCases() {
    std::vector<InstallerCase> cases{{"Success", 0, true}, {"Failure", 1, false}};
    if (TestedWay() == Way::kWine) {
        cases.push_back({"RestartRequired3010", 3010, true});
        cases.push_back({"RestartStarted1641", 1641, true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ExitCodes, InstallerEnd, ::testing::ValuesIn(InstallerCases()),
                         [](const ::testing::TestParamInfo<InstallerCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ProgramFlow, HelpOpensTheHelpFileWithItsContents) {
    const ClientWindow upgrade = ListOneUpgrade();
    ASSERT_NE(upgrade.id, 0u);
    ClickAt(upgrade, kHelp);
    const std::optional<unsigned long> help = WaitForWindow("^Quillmark Web Installation Help$");
    ASSERT_TRUE(help) << ProgramOutput();
    // The help window shows the file's contents on its left: the contents tab's
    // entries are text. (Wine's HTML Help shows a blank topic page beside them: the
    // test prefix has no browser engine.)
    QImage picture;
    const bool contents = WaitUntil(
        [&] {
            picture = PaintedPicture(*help);
            // Inside the contents tree: below the toolbar and the tabs (the top 15 %, in
            // the Linux viewer and in Wine's HTML Help alike) down to the middle, clear
            // of the tree's frame (from 4 % to 30 % of the width).
            const QRect left(picture.width() * 4 / 100, picture.height() * 15 / 100, picture.width() * 26 / 100,
                             picture.height() * 35 / 100);
            return BlackShare(picture) < 0.02 && !InkBounds(picture, left).isEmpty();
        },
        10s);
    const std::string path = SavePicture(picture, "help");
    EXPECT_TRUE(contents) << path;
    PressCloseBox(*help);
    ASSERT_TRUE(WaitUntil([&] { return !FindProgramWindow(pid, "^Quillmark Web Installation Help$"); }, 10s));
    EXPECT_EQ(FindProgramWindow(pid, kCaption), upgrade.id);
    CloseAndExpectTheEnd({upgrade.id});
}

}  // namespace
}  // namespace relaydesk::display
