// Text pop-ups, what's-this mode and the help window's system menu, with the real
// window system under the offscreen platform. The pop-up requests go to a recording
// help engine, which keeps the structure it was handed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QWhatsThis>
#include <QWidget>
#include <functional>
#include <filesystem>
#include <fstream>

#include "help/HTMLHelp.h"
#include "platform/help/RecordingHelpEngine.h"
#include "platform/help/ViewerHelpEngine.h"
#include "platform/registry/Registry.h"
#include "platform/ui/WindowHandle.h"
#include "platform/windows/QtWindowSystem.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/TempDir.h"

namespace relaydesk::help {
namespace {

using namespace relaydesk::helpengine;
using relaydesk::ui::RecordingUserInterface;
using ShownBox = relaydesk::ui::RecordingUserInterface::Box;
using relaydesk::testing::TempDir;

// Passed as the calling form's handle and expected back unchanged as the engine call's owner; no
// such window exists.
constexpr HTMLHelp::Long kForm = 0x5151;

class HTMLHelpPopupTest : public ::testing::Test {
protected:
    // Makes sure a Qt application exists and that the help file exists. The cursor is placed at
    // (321, 123), where pop-ups are expected to appear.
    HTMLHelpPopupTest() {
        relaydesk::testing::TestApplication();
        std::filesystem::create_directories(dir.file("app"));
        std::ofstream(helpFile) << "help";
        QCursor::setPos(321, 123);
    }

    // Unlike the checks fixture, this HTMLHelp gets the Qt window system, which the what's-this
    // and system-menu calls use.
    HTMLHelp MakeHelp() { return HTMLHelp({&engine, &ui, &store, dir.file("app"), &windows}); }

    // The pop-up structure of the only engine call so far.
    const RecordedPopup& OnlyPopup() {
        EXPECT_EQ(engine.calls().size(), 1u);
        const RecordedHelpCall& call = engine.calls().at(0);
        EXPECT_EQ(call.command, HH_DISPLAY_TEXT_POPUP);
        EXPECT_TRUE(call.popup.has_value());
        return *call.popup;
    }

    TempDir dir;
    // Initialised from dir, which is declared first and so already exists.
    std::string helpFile = dir.file("app/Install.chm");
    registry::RegistryStore store{dir.file("registry")};
    RecordingHelpEngine engine;
    RecordingUserInterface ui;
    windows::QtWindowSystem windows;
};

TEST_F(HTMLHelpPopupTest, TextPopupWithDefaults) {
    // The recording engine answers the first two calls with 99 and 77. The index call's 99 is not
    // kept, the topic call's 77 is, and the pop-up leaves it in place.
    engine.AnswerWith({99, 77});
    HTMLHelp help = MakeHelp();
    help.CHMFile(helpFile);
    help.HHDisplayIndex(0);  // no window: the handle is not kept
    help.HHDisplayTopicURL(0);
    // Clears the index and topic calls, so the pop-up is the engine's only call.
    engine.clear();
    help.HHPopupType(4);
    help.HHPopupText("Enter the name of your company.");
    help.HHPopupID(1234);
    help.HHDisplayPopup(kForm);

    const RecordedHelpCall& call = engine.calls().at(0);
    EXPECT_EQ(call.owner, kForm);  // the calling form, whatever HHShowOnTop says
    // A text pop-up passes no file, and the ID set before it is ignored, as idString shows.
    EXPECT_EQ(call.file, std::nullopt);
    const RecordedPopup& popup = OnlyPopup();
    EXPECT_EQ(popup.cbStruct, 50);
    EXPECT_EQ(popup.hinst, 0);
    EXPECT_EQ(popup.idString, 0u);
    EXPECT_EQ(popup.text, "Enter the name of your company.");
    EXPECT_EQ(popup.pt.x, 321);
    EXPECT_EQ(popup.pt.y, 123);
    EXPECT_EQ(popup.clrForeground, 0u);
    EXPECT_EQ(popup.clrBackground, 0u);
    EXPECT_EQ(popup.rcMargins.left, -1);
    EXPECT_EQ(popup.rcMargins.top, -1);
    EXPECT_EQ(popup.rcMargins.right, -1);
    EXPECT_EQ(popup.rcMargins.bottom, -1);
    // Default font: name, size and character set separated by ", ", then an empty style part.
    EXPECT_EQ(popup.font, "Arial, 10, ascii, ");
    EXPECT_EQ(help.HHWndHandle(), 77);  // the pop-up's handle is not kept
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(HTMLHelpPopupTest, TextFromATextFileInsideTheHelpFile) {
    HTMLHelp help = MakeHelp();
    help.CHMFile(helpFile);
    help.HHPopupType(1);
    help.HHPopupFile("cshelp.txt");
    help.HHPopupID(1001);
    help.HHPopupText("not used");
    help.HHDisplayPopup(kForm);
    // For a type 1 pop-up, the file is the help file joined to the pop-up file with "::/". The ID
    // goes in idString and the text is left out even though one was set.
    EXPECT_EQ(engine.calls().at(0).file, helpFile + "::/cshelp.txt");
    const RecordedPopup& popup = OnlyPopup();
    EXPECT_EQ(popup.idString, 1001u);
    EXPECT_EQ(popup.text, std::nullopt);
}

// Font, size, styles and colours apply to one shown pop-up and then return to their defaults. The
// text stays, and a style set again applies once more.
TEST_F(HTMLHelpPopupTest, StylesAreSingleUse) {
    HTMLHelp help = MakeHelp();
    help.HHPopupType(4);
    help.HHPopupText("text");
    help.HHPopupTextFont("Tahoma");
    help.HHPopupTextSize("12");
    help.HHPopupTextBold(true);
    help.HHPopupTextItalic(true);
    help.HHPopupTextUnderline(true);
    help.HHPopupTextColor(0x0000FF);
    help.HHPopupBackColor(0xE0FFFF);
    help.HHDisplayPopup(kForm);
    help.HHDisplayPopup(kForm);
    help.HHPopupTextBold(true);
    help.HHDisplayPopup(kForm);
    help.HHDisplayPopup(kForm);

    ASSERT_EQ(engine.calls().size(), 4u);
    const RecordedPopup& first = *engine.calls()[0].popup;
    EXPECT_EQ(first.font, "Tahoma, 12, ascii, Bold Italic Underline");
    EXPECT_EQ(first.clrForeground, 0x0000FFu);
    EXPECT_EQ(first.clrBackground, 0xE0FFFFu);
    const RecordedPopup& second = *engine.calls()[1].popup;
    EXPECT_EQ(second.font, "Arial, 10, ascii, ");
    EXPECT_EQ(second.clrForeground, 0u);
    EXPECT_EQ(second.clrBackground, 0u);
    // A lone style carries a trailing space after it, unlike the full three-style text.
    EXPECT_EQ(engine.calls()[2].popup->font, "Arial, 10, ascii, Bold ");
    EXPECT_EQ(engine.calls()[3].popup->font, "Arial, 10, ascii, ");
    // The source settings stay.
    EXPECT_EQ(engine.calls()[3].popup->text, "text");
}

// Custom colours replace the text and background colours for one shown pop-up, after which both
// read 0 while the custom-colour flag stays true.
TEST_F(HTMLHelpPopupTest, CustomColoursAreUsedOnceWhileTheFlagStays) {
    HTMLHelp help = MakeHelp();
    help.HHPopupType(4);
    help.HHPopupText("text");
    help.HHPopupTextColor(0x111111);
    help.HHPopupBackColor(0x222222);
    help.HHPopupCustomTextColor(0x333333);
    help.HHPopupCustomBackColor(0x444444);
    help.HHPopupCustomColors(true);
    help.HHDisplayPopup(kForm);
    help.HHDisplayPopup(kForm);
    ASSERT_EQ(engine.calls().size(), 2u);
    EXPECT_EQ(engine.calls()[0].popup->clrForeground, 0x333333u);
    EXPECT_EQ(engine.calls()[0].popup->clrBackground, 0x444444u);
    EXPECT_EQ(engine.calls()[1].popup->clrForeground, 0u);
    EXPECT_EQ(engine.calls()[1].popup->clrBackground, 0u);
    EXPECT_TRUE(help.HHPopupCustomColors());
}

// Calls that show nothing also reset nothing: a bold style set before them is still
// in force for the next pop-up that is shown.
TEST_F(HTMLHelpPopupTest, CallsThatShowNothingResetNothing) {
    struct Case {
        const char* what;
        std::function<void(HTMLHelp&)> arrange;
        std::vector<ShownBox> boxes;
    };
    const std::string missingHelp = dir.file("app/Missing.chm");
    // Each case lists the boxes it should show; style 48 is used for every warning here.
    const std::vector<Case> cases = {
        {"type 0", [](HTMLHelp& h) { h.HHPopupType(0); }, {}},
        {"type 3", [](HTMLHelp& h) { h.HHPopupType(3); }, {}},
        {"type 4 without text", [](HTMLHelp& h) { h.HHPopupType(4); h.HHPopupText(""); }, {}},
        // The program carries no string table: the read of any number fails.
        {"type 2", [](HTMLHelp& h) { h.HHPopupType(2); h.HHPopupID(101); }, {}},
        {"type 1, not a text file",
         [this](HTMLHelp& h) {
             h.CHMFile(helpFile);
             h.HHPopupType(1);
             h.HHPopupFile("cshelp.htm");
         },
         {{"The file specified as the text popup source, 'cshelp.htm', is not a valid popup file.", 48,
           "HTML Help Class"}}},
        {"type 1, help file missing",
         [&](HTMLHelp& h) {
             h.CHMFile(missingHelp);
             h.HHPopupType(1);
             h.HHPopupFile("cshelp.txt");
         },
         {{"The file " + missingHelp + " does not exist.\nPlease make sure the correct path and file name have "
           "been specified.",
           48, "HTML Help Class"}}},
        {"type 1, not a help file",
         [](HTMLHelp& h) {
             // A help-file name of this kind is rejected with its own message, and no engine call
             // is made.
             h.CHMFile("Install.chi");
             h.HHPopupType(1);
             h.HHPopupFile("cshelp.txt");
         },
         {{"Install.chi is not a valid HTML Help file.", 48, "HTML Help Class"}}},
    };
    // Each case starts a fresh HTMLHelp with bold set and arranges a pop-up that shows nothing. A
    // following text pop-up must still be bold, proving the failed call reset nothing.
    for (const auto& c : cases) {
        engine.clear();
        ui.boxes.clear();
        HTMLHelp help = MakeHelp();
        help.HHPopupTextBold(true);
        c.arrange(help);
        help.HHDisplayPopup(kForm);
        EXPECT_TRUE(engine.calls().empty()) << c.what;
        ASSERT_EQ(ui.boxes.size(), c.boxes.size()) << c.what;
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(ui.boxes[i].text, c.boxes[i].text) << c.what;
            EXPECT_EQ(ui.boxes[i].style, c.boxes[i].style) << c.what;
            EXPECT_EQ(ui.boxes[i].title, c.boxes[i].title) << c.what;
        }
        help.HHPopupType(4);
        help.HHPopupText("next");
        help.HHDisplayPopup(kForm);
        ASSERT_EQ(engine.calls().size(), 1u) << c.what;
        EXPECT_EQ(engine.calls()[0].popup->font, "Arial, 10, ascii, Bold ") << c.what;
    }
}

// A zero handle leaves what's-this mode off; the form's real handle turns it on. The mode is left
// at the end so later tests do not start inside it.
TEST_F(HTMLHelpPopupTest, WhatsThisModeOnARealForm) {
    QWidget form;
    form.show();
    HTMLHelp help = MakeHelp();
    help.HHInvokeWhatsThisHelp(0);
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    help.HHInvokeWhatsThisHelp(static_cast<HTMLHelp::Long>(ui::HandleOf(&form)));
    EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
    QWhatsThis::leaveWhatsThisMode();
}

// Collects the item IDs in menu order, by position, up to the count the window system reports.
std::vector<unsigned> MenuItems(windows::WindowSystem& system, windows::HMENU menu) {
    std::vector<unsigned> ids;
    for (int i = 0; i < system.MenuItemCount(menu); ++i) ids.push_back(system.MenuItemId(menu, i));
    return ids;
}

// A separator and the jump item (ID 61439) are appended to the window's system menu. Deleting the
// jump item removes only that last item and leaves the separator, and a second call finds nothing
// to remove.
TEST_F(HTMLHelpPopupTest, TheJumpItemLeavesTheSystemMenuOnce) {
    QWidget helpWindow;
    helpWindow.show();
    const auto handle = ui::HandleOf(&helpWindow);
    windows::HMENU menu = windows.SystemMenu(handle, false);
    ASSERT_NE(menu, 0);
    ASSERT_TRUE(windows.AppendMenuItem(menu, windows::kMfSeparator, 0, nullptr));
    ASSERT_TRUE(windows.AppendMenuItem(menu, windows::kMfString, 61439, "&Jump to URL..."));
    const std::vector<unsigned> before = MenuItems(windows, menu);
    ASSERT_EQ(before.back(), 61439u);

    HTMLHelp help = MakeHelp();
    help.HHDeleteJumpURLSysMenu(0);  // no window: nothing happens
    EXPECT_EQ(MenuItems(windows, menu), before);
    help.HHDeleteJumpURLSysMenu(static_cast<HTMLHelp::Long>(handle));
    std::vector<unsigned> after(before.begin(), before.end() - 1);
    EXPECT_EQ(MenuItems(windows, menu), after);
    help.HHDeleteJumpURLSysMenu(static_cast<HTMLHelp::Long>(handle));  // harmless
    EXPECT_EQ(MenuItems(windows, menu), after);
    EXPECT_EQ(windows.SystemMenu(handle, false), menu);  // the same copy each time
    EXPECT_TRUE(ui.boxes.empty());
}

// The standard copy of the menu has five IDs, the fourth reading as 0xFFFFFFFF. Asking for it with
// true discards the changed copy and returns 0, after which the old handle reports a count of -1.
// The window's own Qt menu still has five actions, and its last action hides the window.
TEST_F(HTMLHelpPopupTest, SystemMenuCommandsActOnTheirWindow) {
    QWidget window;
    window.show();
    const auto handle = ui::HandleOf(&window);
    windows::HMENU menu = windows.SystemMenu(handle, false);
    EXPECT_EQ(MenuItems(windows, menu),
              (std::vector<unsigned>{0xF120, 0xF020, 0xF030, 0xFFFFFFFFu, 0xF060}));
    ASSERT_TRUE(windows.RemoveMenuItem(menu, 0xF060, windows::kMfByCommand));
    EXPECT_EQ(windows.SystemMenu(handle, true), 0);  // back to the standard menu
    EXPECT_EQ(windows.MenuItemCount(menu), -1);      // the old copy is gone
    QMenu* qmenu = windows::SystemMenuOf(&window);
    ASSERT_EQ(qmenu->actions().size(), 5);
    qmenu->actions().last()->trigger();  // Close
    EXPECT_FALSE(window.isVisible());
    // A zero handle yields no menu, and removing from menu 0 fails.
    EXPECT_EQ(windows.SystemMenu(0, false), 0);
    EXPECT_FALSE(windows.RemoveMenuItem(0, 61439, windows::kMfByCommand));
}

// With the platform's own help engine: real help windows and pop-up windows.
class HTMLHelpOnTheViewerTest : public HTMLHelpPopupTest {
protected:
    // The same fixture, but HTMLHelp is built over the platform's help engine, which opens real
    // windows.
    HTMLHelp MakeViewerHelp() { return HTMLHelp({&viewerEngine, &ui, &store, dir.file("app"), &windows}); }

    // Counts only visible top-level widgets named as text pop-ups, so hidden or other windows are
    // not mistaken for one.
    static std::vector<QWidget*> VisiblePopups() {
        std::vector<QWidget*> shown;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == "relaydesk-text-popup" && window->isVisible()) shown.push_back(window);
        return shown;
    }

    helpengine::ViewerHelpEngine viewerEngine{ui};
};

TEST_F(HTMLHelpOnTheViewerTest, TheJumpItemLeavesARealHelpWindow) {
    HTMLHelp help = MakeViewerHelp();
    // The sample help file is named by RELAYDESK_SAMPLE_CHM; its contents window's system menu is
    // expected to end with the jump item.
    help.CHMFile(std::getenv("RELAYDESK_SAMPLE_CHM"));
    help.HHDisplayContents(0);
    const HTMLHelp::Long handle = help.HHWndHandle();
    ASSERT_NE(handle, 0);
    const windows::HMENU menu = windows.SystemMenu(handle, false);
    std::vector<unsigned> before = MenuItems(windows, menu);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.back(), 61439u);
    help.HHDeleteJumpURLSysMenu(handle);
    before.pop_back();
    EXPECT_EQ(MenuItems(windows, menu), before);
    help.HHDeleteJumpURLSysMenu(handle);
    EXPECT_EQ(MenuItems(windows, menu), before);
    // Closes the help window this test opened.
    help.HHClose();
    EXPECT_TRUE(ui.boxes.empty());
}

// The pop-up text is read from cshelp.txt inside the help file, for ID 1001, and the pop-up
// appears at the cursor set in the fixture.
TEST_F(HTMLHelpOnTheViewerTest, PopupsAppearAtTheCursorAndCloseOnAClick) {
    QWidget form;
    form.show();
    const auto formHandle = static_cast<HTMLHelp::Long>(ui::HandleOf(&form));
    HTMLHelp help = MakeViewerHelp();
    help.CHMFile(std::getenv("RELAYDESK_POPUPS_CHM"));
    help.HHPopupType(1);
    help.HHPopupFile("cshelp.txt");
    help.HHPopupID(1001);
    help.HHDisplayPopup(formHandle);
    auto shown = VisiblePopups();
    ASSERT_EQ(shown.size(), 1u);
    auto* label = qobject_cast<QLabel*>(shown[0]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Enter the name of your company as it appears on your licence.");
    EXPECT_EQ(label->pos(), QPoint(321, 123));
    QTest::mouseClick(label, Qt::LeftButton);
    // Runs the deferred deletions posted by the click, so a closed pop-up is gone before the
    // pop-ups are counted again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(VisiblePopups().empty());

    // The program has no string table: a string-resource pop-up shows nothing.
    help.HHPopupType(2);
    // ID 1001 is still set, but with no string table to read, type 2 shows no pop-up and no box.
    help.HHDisplayPopup(formHandle);
    EXPECT_TRUE(VisiblePopups().empty());
    EXPECT_TRUE(ui.boxes.empty());
}

}  // namespace
}  // namespace relaydesk::help
