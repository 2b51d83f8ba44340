// Text pop-ups: the topic texts of a pop-up text file, the font text, and the pop-up
// window itself under the offscreen platform.
#include "viewer/TextPopup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include "platform/help/ViewerHelpEngine.h"
#include "platform/ui/RecordingUserInterface.h"
#include "platform/ui/WindowHandle.h"
#include "platform/windows/QtWindowSystem.h"
#include "tests/support/QtTestApplication.h"

namespace relaydesk::viewer {
namespace {

using namespace relaydesk::helpengine;

// The cases trace the file format: a #define line gives a name its number, a .topic line starts a
// topic by name or by number, and its text runs to the next .topic line. For 1002 the blank line
// right after .topic is dropped, the CR LF endings become \n and the trailing blank line is
// dropped. The keyword also matches as .TOPIC.
TEST(TextPopup, TopicTextsOfAPopupFile) {
    const std::string file =
        "#define IDH_COMPANY 1001\r\n"
        "#define IDH_USER    1002\r\n"
        ".topic IDH_COMPANY\r\n"
        "Enter the name of your company.\r\n"
        "\r\n"
        ".topic IDH_USER\r\n"
        "\r\n"
        "Enter your name.\r\n"
        "It is shown in the product's About box.\r\n"
        "\r\n"
        ".TOPIC 2000\n"
        "Numbered topic.\n"
        ".topic 3000 Port   settings\n"
        "Trailing words are ignored.\n"
        ".topic IDH_USER_2 with a note\n"
        ".topic 2001\n";
    struct Case {
        std::uint32_t id;
        std::optional<std::string> text;
    };
    // IDH_USER_2 has no #define, so its .topic line matches no number, yet it still ends topic
    // 3000, whose text is just its one line. 2001 is the file's last line and gives an empty text
    // rather than nullopt. 1003 is never defined, and 0 matches nothing.
    const Case cases[] = {
        {1001, "Enter the name of your company."},
        {1002, "Enter your name.\nIt is shown in the product's About box."},
        {2000, "Numbered topic."},
        {2001, ""},
        {3000, "Trailing words are ignored."},
        {1003, std::nullopt},
        {0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PopupTopicText(file, c.id), c.text) << c.id;
    // Empty input gives no text for any id.
    EXPECT_EQ(PopupTopicText("", 1), std::nullopt);
    // An undefined name does not fall back to 0: the topic under NOT_DEFINED is not returned for
    // id 0.
    EXPECT_EQ(PopupTopicText(".topic NOT_DEFINED\nx\n", 0), std::nullopt);
}

// Fields are read comma-separated as face, point size, a charset word and a list of style words in
// any order and case. A blank face falls back to Arial, and a missing or non-numeric size falls
// back to 10.
TEST(TextPopup, FontTexts) {
    struct Case {
        const char* text;
        std::string face;
        int size;
        bool bold, italic, underline;
    };
    // The Courier case shows that spaces around the commas are optional and that a face may hold a
    // space. The last four cases, down to a null pointer, all give Arial 10 with no styles.
    const Case cases[] = {
        {"Arial, 10, ascii, ", "Arial", 10, false, false, false},
        {"Tahoma, 12, ascii, Bold Italic Underline", "Tahoma", 12, true, true, true},
        {"Verdana, 9, ascii, Italic ", "Verdana", 9, false, true, false},
        {"Courier New,8,ascii,underline bold", "Courier New", 8, true, false, true},
        {", , ascii, ", "Arial", 10, false, false, false},
        {"Arial, big, ascii, ", "Arial", 10, false, false, false},
        {"Arial", "Arial", 10, false, false, false},
        {"", "Arial", 10, false, false, false},
        {nullptr, "Arial", 10, false, false, false},
    };
    for (const auto& c : cases) {
        PopupFont font = ParsePopupFont(c.text);
        // The null case needs a printable label for the failure messages.
        const char* text = c.text ? c.text : "(null)";
        EXPECT_EQ(font.face, c.face) << text;
        EXPECT_EQ(font.pointSize, c.size) << text;
        EXPECT_EQ(font.bold, c.bold) << text;
        EXPECT_EQ(font.italic, c.italic) << text;
        EXPECT_EQ(font.underline, c.underline) << text;
    }
}

// Each window test starts from a pop-up structure placed at (240, 160) with a bold Arial font, red
// text and a white background. Tests change single fields before calling ShowTextPopup.
class TextPopupWindowTest : public ::testing::Test {
protected:
    TextPopupWindowTest() {
        // Runs first, before any test in the fixture makes a widget.
        relaydesk::testing::TestApplication();
        popup.cbStruct = 50;
        popup.pt = POINT{240, 160};
        popup.rcMargins = RECT{-1, -1, -1, -1};
        popup.pszFont = "Arial, 10, ascii, Bold ";
        // The low byte holds red: 0x000000FF is expected back as QColor(255, 0, 0), and 0x00FFFFFF
        // as white.
        popup.clrForeground = 0x000000FF;  // red
        popup.clrBackground = 0x00FFFFFF;
    }

    // Gives the label behind a handle, or null once the window no longer exists, which is how the
    // closing checks tell that a pop-up was destroyed.
    static QLabel* Shown(WindowHandle handle) { return qobject_cast<QLabel*>(ui::WindowOf(handle)); }

    HH_POPUP popup;
};

TEST_F(TextPopupWindowTest, ShowsTheTextFramelessAtThePoint) {
    QWidget owner;
    owner.show();
    // The owner becomes the pop-up's parent. The narrow text is compared with the UTF-8 literal
    // below, so its byte 0xE9 is expected to come out as é.
    WindowHandle handle = ShowTextPopup(&owner, "Caf\xe9 hours", popup);
    QLabel* window = Shown(handle);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->text(), QString::fromUtf8("Caf\xc3\xa9 hours"));
    // The window's position equals popup.pt exactly.
    EXPECT_EQ(window->pos(), QPoint(240, 160));
    EXPECT_EQ(window->parentWidget(), &owner);
    EXPECT_TRUE(window->font().bold());
    EXPECT_EQ(window->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(255, 255, 255));
    QTest::mouseClick(window, Qt::LeftButton);
    // The click closes the pop-up, which is then deleted through a deferred delete. Flushing the
    // posted deferred deletes lets the next line see the handle resolve to nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Shown(handle), nullptr);  // closed and gone
}

TEST_F(TextPopupWindowTest, AKeyClosesItAndHiddenColoursFallBack) {
    popup.clrForeground = 0;
    popup.clrBackground = 0;  // black on black would hide the text
    WindowHandle handle = ShowTextPopup(nullptr, "text", popup);
    QLabel* window = Shown(handle);
    ASSERT_NE(window, nullptr);
    // Only that the two colours differ is required, not which fallback is used.
    EXPECT_NE(window->palette().color(QPalette::WindowText), window->palette().color(QPalette::Window));
    // Escape closes the pop-up the same way the click does.
    QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Shown(handle), nullptr);
}

// The engine command, as the help class sends it.
class TextPopupEngineTest : public TextPopupWindowTest {
protected:
    ui::RecordingUserInterface ui;
    ViewerHelpEngine engine{ui};
    // The path of the help file that holds the pop-up text file, taken from the environment.
    const std::string popups = std::getenv("RELAYDESK_POPUPS_CHM");
};

TEST_F(TextPopupEngineTest, ShowsTheGivenText) {
    popup.pszText = "Enter the server's name.";
    // No window and no file: the text comes from the structure's pszText, passed in through
    // DataOf.
    WindowHandle handle = engine.HtmlHelpA(0, nullptr, HH_DISPLAY_TEXT_POPUP, DataOf(&popup));
    QLabel* window = Shown(handle);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->text(), "Enter the server's name.");
    window->close();
}

TEST_F(TextPopupEngineTest, ShowsATopicOfATextFileInsideTheHelpFile) {
    QWidget form;
    form.show();
    popup.idString = 1002;
    // The file argument names a text file inside a help file after ::/, the topic comes from
    // idString, and the form's handle becomes the pop-up's parent.
    WindowHandle handle = engine.HtmlHelpA(static_cast<WindowHandle>(ui::HandleOf(&form)),
                                           (popups + "::/cshelp.txt").c_str(), HH_DISPLAY_TEXT_POPUP, DataOf(&popup));
    QLabel* window = Shown(handle);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->text(), "Enter your own name.");
    EXPECT_EQ(window->parentWidget(), &form);
    window->close();

    // Words after a topic's number are a note for the writer.
    popup.idString = 200;
    window = Shown(engine.HtmlHelpA(0, (popups + "::/cshelp.txt").c_str(), HH_DISPLAY_TEXT_POPUP, DataOf(&popup)));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->text(), "The vendor server listens here.");
    window->close();

    // A Russian help file's text file is in the file's code page.
    popup.idString = 10;
    window = Shown(engine.HtmlHelpA(0, (std::string(std::getenv("RELAYDESK_RUSSIAN_CHM")) + "::/cshelp.txt").c_str(),
                                    HH_DISPLAY_TEXT_POPUP, DataOf(&popup)));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->text(), QString::fromUtf8("Введите название компании."));
    window->close();
}

// Each case must return the handle 0: no text, no structure at all, an id missing from the file,
// empty topics, a missing text file and a missing help file. PopupTopicText returns an empty topic
// as an empty string, yet the engine shows nothing for it.
TEST_F(TextPopupEngineTest, NothingToShowGivesNoWindow) {
    struct Case {
        const char* what;
        std::optional<std::string> file;
        std::uint32_t id;
        bool withStructure;
    };
    const std::vector<Case> cases = {
        {"no text", std::nullopt, 0, true},
        {"no structure", std::nullopt, 0, false},
        {"topic not in the file", popups + "::/cshelp.txt", 1003, true},
        {"an empty topic", popups + "::/cshelp.txt", 201, true},
        {"an empty topic at the end", popups + "::/cshelp.txt", 202, true},
        {"no such text file", popups + "::/other.txt", 1001, true},
        {"no such help file", popups + ".missing::/cshelp.txt", 1001, true},
    };
    for (const auto& c : cases) {
        popup.idString = c.id;
        WindowHandle handle = engine.HtmlHelpA(0, c.file ? c.file->c_str() : nullptr, HH_DISPLAY_TEXT_POPUP,
                                               c.withStructure ? DataOf(&popup) : 0);
        EXPECT_EQ(handle, 0) << c.what;
    }
    // A failed call must also leave no visible pop-up behind, checked by the object name
    // relaydesk-text-popup.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->objectName() == "relaydesk-text-popup" && window->isVisible());
}

// A contents window opened through the engine is asked for its system menu. The item with id 61439
// is expected last, can be removed by command once, and a second removal fails and changes
// nothing.
TEST_F(TextPopupEngineTest, ViewerWindowsCarryTheJumpItemInTheirSystemMenu) {
    WindowHandle handle = engine.HtmlHelpA(0, std::getenv("RELAYDESK_SAMPLE_CHM"), HH_DISPLAY_TOC, 0);
    ASSERT_NE(handle, 0);
    windows::QtWindowSystem system;
    windows::HMENU menu = system.SystemMenu(handle, false);
    const int count = system.MenuItemCount(menu);
    ASSERT_GT(count, 0);
    EXPECT_EQ(system.MenuItemId(menu, count - 1), 61439u);
    EXPECT_TRUE(system.RemoveMenuItem(menu, 61439, windows::kMfByCommand));
    EXPECT_FALSE(system.RemoveMenuItem(menu, 61439, windows::kMfByCommand));
    EXPECT_EQ(system.MenuItemCount(menu), count - 1);
}

}  // namespace
}  // namespace relaydesk::viewer
