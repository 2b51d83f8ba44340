// The viewer engine on a help file compiled during the build, with real windows under
// the offscreen platform.
#include "platform/help/ViewerHelpEngine.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <cstdlib>
#include <fstream>

#include "viewer/HelpViewer.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/TempDir.h"

namespace relaydesk::helpengine {
namespace {

using namespace relaydesk::viewer;

using relaydesk::ui::RecordingUserInterface;
using relaydesk::testing::TempDir;

// Runs the viewer engine against the compiled sample file named by an environment variable. It
// records message boxes instead of showing them, and shares one QApplication across the whole
// suite.
class HelpViewerTest : public ::testing::Test {
protected:
    // argc and argv are static because QApplication keeps references to them, which must stay
    // valid for as long as the application exists.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "help_viewer_test";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    // Created once before the first test and deleted after the last, so every test's widgets live
    // under the same application.
    static inline QApplication* app = nullptr;

    // Passes the file as a C string to the engine's HtmlHelpA entry point; data and owner default
    // to 0, as the calls that need nothing more leave them.
    WindowHandle Call(const std::string& file, std::uint32_t command, HelpData data = 0, WindowHandle owner = 0) {
        return engine.HtmlHelpA(owner, file.c_str(), command, data);
    }

    // Uses EXPECT rather than ASSERT, so a wrong count is reported and the test goes on. With no
    // viewers at all, at(0) throws instead of returning a bad reference.
    HelpViewer& OnlyViewer() {
        auto viewers = engine.Viewers();
        EXPECT_EQ(viewers.size(), 1u);
        return *viewers.at(0);
    }

    QString TopicText(HelpViewer& viewer) { return viewer.topicPane()->toPlainText(); }

    // Path of the compiled sample help file, read from the environment when each test's fixture is
    // built.
    std::string sample = std::getenv("RELAYDESK_SAMPLE_CHM");
    RecordingUserInterface ui;
    // Declared after ui, so ui is already constructed when it is handed to the engine.
    ViewerHelpEngine engine{ui};
};

// With no topic given, HH_DISPLAY_TOC opens one viewer on the file's default topic (/intro.htm).
// The contents tree holds two top-level entries, and the first one is selected.
TEST_F(HelpViewerTest, ContentsShowTheTreeBesideTheDefaultTopic) {
    WindowHandle handle = Call(sample, HH_DISPLAY_TOC);
    ASSERT_NE(handle, 0);
    HelpViewer& viewer = OnlyViewer();
    EXPECT_EQ(engine.Viewer(handle), &viewer);
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(viewer.windowTitle(), "Sample Help");
    EXPECT_EQ(viewer.CurrentTab(), HelpViewer::Tab::Contents);
    EXPECT_EQ(viewer.CurrentTopic(), "/intro.htm");
    EXPECT_TRUE(TopicText(viewer).contains("The apple orchard world."));

    QTreeWidget* tree = viewer.contentsTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* first = tree->topLevelItem(0);
    EXPECT_EQ(first->text(0), "Introduction");
    ASSERT_EQ(first->childCount(), 2);
    EXPECT_EQ(first->child(0)->text(0), "Second page");
    EXPECT_EQ(first->child(1)->text(0), "Third page");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "Fruit & trees");
    EXPECT_EQ(tree->currentItem(), first);

    // Choosing an entry shows its topic.
    emit tree->itemActivated(first->child(1), 0);
    // Activating the second child of Introduction switches the topic pane to that entry's page.
    EXPECT_EQ(viewer.CurrentTopic(), "/pages/third.htm");
}

// Every way of naming a topic: no topic gives the default. A bare name gets a leading slash
// ("second.htm" becomes "/second.htm"). A "::/topic" suffix on the file works too, and a trailing
// ">window" is not part of the topic.
TEST_F(HelpViewerTest, TopicsByPathDefaultAndFileForms) {
    struct Case {
        std::string file;
        const char* topic;
        std::string shown;
        const char* text;
    };
    const Case cases[] = {
        {sample, nullptr, "/intro.htm", "apple orchard"},
        {sample, "second.htm", "/second.htm", "Banana and cherry & more."},
        {sample, "/pages/third.htm", "/pages/third.htm", "Plum trees."},
        {sample + "::/second.htm", nullptr, "/second.htm", "Banana"},
        {sample + "::/pages/third.htm>side", nullptr, "/pages/third.htm", "Plum"},
    };
    for (const Case& c : cases) {
        WindowHandle handle = Call(c.file, HH_DISPLAY_TOPIC, DataOf(c.topic));
        HelpViewer* viewer = engine.Viewer(handle);
        ASSERT_NE(viewer, nullptr) << c.file;
        EXPECT_EQ(viewer->CurrentTopic(), c.shown) << c.file;
        EXPECT_TRUE(TopicText(*viewer).contains(c.text)) << c.file;
        // Closing every viewer between cases means each handle is looked up in an engine that
        // holds only that case's window.
        Call("", HH_CLOSE_ALL);
    }

    // A topic the file does not hold still shows the window, with a note.
    WindowHandle handle = Call(sample, HH_DISPLAY_TOPIC, DataOf("missing.htm"));
    ASSERT_NE(engine.Viewer(handle), nullptr);
    EXPECT_TRUE(TopicText(*engine.Viewer(handle)).contains("missing.htm is not part of this help file"));
}

// The same file and window type reuse one viewer, so the topic call returns the contents call's
// handle and only moves its topic. A named window type ">main" gets a second viewer.
TEST_F(HelpViewerTest, OneWindowPerFileAndWindowType) {
    WindowHandle contents = Call(sample, HH_DISPLAY_TOC);
    WindowHandle topic = Call(sample, HH_DISPLAY_TOPIC, DataOf("second.htm"));
    EXPECT_EQ(topic, contents);
    EXPECT_EQ(engine.Viewer(contents)->CurrentTopic(), "/second.htm");
    // The contents call again keeps the topic shown.
    Call(sample, HH_DISPLAY_TOC);
    EXPECT_EQ(engine.Viewer(contents)->CurrentTopic(), "/second.htm");

    WindowHandle other = Call(sample + ">main", HH_DISPLAY_TOC);
    EXPECT_NE(other, contents);
    EXPECT_EQ(engine.Viewer(other)->windowName(), "main");
    EXPECT_EQ(engine.Viewers().size(), 2u);
}

// Resources and links resolve inside the help file. The image is read through the pane's own
// loadResource, and pic.png is a 4 by 4 picture whose top-left pixel is pure red.
TEST_F(HelpViewerTest, LinksAndImagesComeFromTheFile) {
    Call(sample, HH_DISPLAY_TOPIC, DataOf("intro.htm"));
    HelpViewer& viewer = OnlyViewer();
    QTextBrowser* pane = viewer.topicPane();

    QVariant image = pane->loadResource(QTextDocument::ImageResource, pane->source().resolved(QUrl("pic.png")));
    QImage picture = QImage::fromData(image.toByteArray());
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(4, 4));
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(255, 0, 0));

    // A relative link, then a link from a subfolder back up.
    pane->setSource(pane->source().resolved(QUrl("second.htm")));
    EXPECT_EQ(viewer.CurrentTopic(), "/second.htm");
    pane->setSource(pane->source().resolved(QUrl("pages/third.htm")));
    EXPECT_EQ(viewer.CurrentTopic(), "/pages/third.htm");
    pane->setSource(pane->source().resolved(QUrl("../intro.htm")));
    EXPECT_EQ(viewer.CurrentTopic(), "/intro.htm");
    // A link in the "file::/topic" form names a topic of this file.
    pane->setSource(QUrl("ms-its:Other.chm::/second.htm"));
    // The file named in the link (Other.chm) is not checked; only the part after "::" decides the
    // topic.
    EXPECT_EQ(viewer.CurrentTopic(), "/second.htm");
    // A link out of the file changes nothing.
    pane->setSource(QUrl("http://127.0.0.1/elsewhere.htm"));
    EXPECT_EQ(viewer.CurrentTopic(), "/second.htm");
}

// The index lists its keywords as the file has them, "apple" then "banana", and activating one
// shows its topic.
TEST_F(HelpViewerTest, IndexAndSearchTabs) {
    Call(sample, HH_DISPLAY_INDEX);
    HelpViewer& viewer = OnlyViewer();
    EXPECT_EQ(viewer.CurrentTab(), HelpViewer::Tab::Index);
    ASSERT_EQ(viewer.indexList()->count(), 2);
    EXPECT_EQ(viewer.indexList()->item(0)->text(), "apple");
    EXPECT_EQ(viewer.indexList()->item(1)->text(), "banana");
    emit viewer.indexList()->itemActivated(viewer.indexList()->item(1));
    EXPECT_EQ(viewer.CurrentTopic(), "/second.htm");

    // An empty query still switches to the Search tab and leaves the result list empty.
    HH_FTS_QUERY empty{32, 0, "", 0, 0, 0, 1, ""};
    Call(sample, HH_DISPLAY_SEARCH, DataOf(&empty));
    EXPECT_EQ(viewer.CurrentTab(), HelpViewer::Tab::Search);
    EXPECT_EQ(viewer.searchResults()->count(), 0);

    struct Case {
        const char* query;
        QStringList titles;
    };
    // Matching ignores case ("CHERRY"), and every word must match: "apple cherry" finds nothing,
    // because the two words are never in one topic. A match in a topic's title ranks that topic
    // before matches in its body alone.
    const Case cases[] = {
        {"CHERRY", {"Second page"}},
        {"apple world", {"Introduction"}},
        {"apple cherry", {}},
        {"third", {"Third page", "Second page"}},  // a title's hit comes first
        {"page", {"Second page", "Third page", "Introduction"}},
    };
    for (const Case& c : cases) {
        HH_FTS_QUERY query{32, 0, c.query, 0, 0, 0, 1, ""};
        Call(sample, HH_DISPLAY_SEARCH, DataOf(&query));
        QStringList titles;
        for (int i = 0; i < viewer.searchResults()->count(); ++i) titles << viewer.searchResults()->item(i)->text();
        EXPECT_EQ(titles.join("|").toStdString(), c.titles.join("|").toStdString()) << c.query;
    }
    // Typing a query and pressing Enter runs it; choosing a result shows it.
    viewer.searchBox()->setText("plum");
    emit viewer.searchBox()->returnPressed();
    ASSERT_EQ(viewer.searchResults()->count(), 1);
    emit viewer.searchResults()->itemActivated(viewer.searchResults()->item(0));
    EXPECT_EQ(viewer.CurrentTopic(), "/pages/third.htm");
}

// Keyword (HH_KEYWORD_LOOKUP) and associative (HH_ALINK_LOOKUP) look-ups through an HH_AKLINK
// structure. When nothing is found, the URL is used if one is given. Otherwise the message text is
// shown if one is given, and no window opens.
TEST_F(HelpViewerTest, KeywordAndAssociativeLookups) {
    struct Case {
        std::uint32_t command;
        const char* names;
        const char* url;
        const char* msgText;
        std::string shown;  // "" : nothing opens
    };
    // "none; APPLE" is a semicolon-separated list: the unknown "none" is skipped, and the match on
    // "apple" ignores case. In the "setup" case the URL wins, so the message text "unused" never
    // appears.
    const Case cases[] = {
        {HH_KEYWORD_LOOKUP, "banana", nullptr, nullptr, "/second.htm"},
        {HH_KEYWORD_LOOKUP, "none; APPLE", nullptr, nullptr, "/intro.htm"},
        {HH_KEYWORD_LOOKUP, "plum", nullptr, nullptr, "/pages/third.htm"},  // a keyword link in a topic
        {HH_KEYWORD_LOOKUP, "setup", "pages/third.htm", "unused", "/pages/third.htm"},
        {HH_ALINK_LOOKUP, "install", nullptr, nullptr, "/second.htm"},
        {HH_ALINK_LOOKUP, "banana", nullptr, "Nothing", ""},  // index words are not link names
        {HH_KEYWORD_LOOKUP, "nothing", nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        HH_AKLINK link{28, 0, c.names, c.url, c.msgText, nullptr, nullptr, 0};
        WindowHandle handle = Call(sample, c.command, DataOf(&link));
        if (c.shown.empty()) {
            EXPECT_EQ(handle, 0) << c.names;
            EXPECT_TRUE(engine.Viewers().empty()) << c.names;
        } else {
            ASSERT_NE(engine.Viewer(handle), nullptr) << c.names;
            EXPECT_EQ(engine.Viewer(handle)->CurrentTopic(), c.shown) << c.names;
        }
        Call("", HH_CLOSE_ALL);
    }
    // Only the ALINK "banana" case has a message text and finds nothing, so exactly one box,
    // "Nothing", is recorded across all seven cases.
    EXPECT_TRUE(ui.boxes.size() == 1 && ui.boxes[0].text == "Nothing");

    // Nothing found, no topic given: the message with its title.
    ui.boxes.clear();
    // The name "zzz" matches nothing and no URL is given, so the message text is shown with the
    // structure's title.
    HH_AKLINK link{28, 0, "zzz", nullptr, "No topic found", "Look-up", "main", 0};
    EXPECT_EQ(Call(sample, HH_KEYWORD_LOOKUP, DataOf(&link)), 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "No topic found");
    EXPECT_EQ(ui.boxes[0].title, "Look-up");

    // The window named in the structure is the one used.
    HH_AKLINK inWindow{28, 0, "banana", nullptr, nullptr, nullptr, "side", 0};
    WindowHandle handle = Call(sample, HH_KEYWORD_LOOKUP, DataOf(&inWindow));
    ASSERT_NE(engine.Viewer(handle), nullptr);
    EXPECT_EQ(engine.Viewer(handle)->windowName(), "side");
}

// HH_HELP_CONTEXT maps numbers to topics through the file's map: 1001, 1002 and 1003 give the
// three pages. An unmapped number (9999) returns 0 and opens no viewer.
TEST_F(HelpViewerTest, ContextNumbersFollowTheFilesMap) {
    struct Case {
        std::uint32_t context;
        std::string shown;
    };
    for (Case c : {Case{1001, "/intro.htm"}, Case{1002, "/second.htm"}, Case{1003, "/pages/third.htm"}}) {
        WindowHandle handle = Call(sample, HH_HELP_CONTEXT, c.context);
        ASSERT_NE(engine.Viewer(handle), nullptr) << c.context;
        EXPECT_EQ(engine.Viewer(handle)->CurrentTopic(), c.shown);
    }
    Call("", HH_CLOSE_ALL);
    EXPECT_EQ(Call(sample, HH_HELP_CONTEXT, 9999), 0);
    EXPECT_TRUE(engine.Viewers().empty());
}

TEST_F(HelpViewerTest, CloseAllClosesEveryViewer) {
    Call(sample, HH_DISPLAY_TOC);
    Call(sample + ">main", HH_DISPLAY_TOC);
    Call(sample + ">side", HH_DISPLAY_INDEX);
    ASSERT_EQ(engine.Viewers().size(), 3u);
    // HH_CLOSE_ALL returns 0 and needs no file name. Afterwards no top-level widget of the
    // application is still visible.
    EXPECT_EQ(engine.HtmlHelpA(0, "", HH_CLOSE_ALL, 0), 0);
    EXPECT_TRUE(engine.Viewers().empty());
    for (QWidget* window : QApplication::topLevelWidgets()) EXPECT_FALSE(window->isVisible());

    // A viewer the user closed is gone from the engine too.
    WindowHandle handle = Call(sample, HH_DISPLAY_TOC);
    engine.Viewer(handle)->close();
    // The viewer is removed through a deferred delete, so the posted DeferredDelete events are
    // flushed before checking that the engine forgot the handle.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(engine.Viewer(handle), nullptr);
    EXPECT_TRUE(engine.Viewers().empty());
}

// Three files are tried: a file with the wrong contents, a path with no file, and an empty name.
// None of them opens a window for any command.
TEST_F(HelpViewerTest, AFileThatIsNotAHelpFileOpensNothing) {
    TempDir dir;
    std::ofstream(dir.file("bad.chm")) << "this is not a compiled help file";
    for (const std::string& file : {dir.file("bad.chm"), dir.file("missing.chm"), std::string()}) {
        for (std::uint32_t command : {HH_DISPLAY_TOC, HH_DISPLAY_TOPIC, HH_DISPLAY_INDEX, HH_HELP_CONTEXT}) {
            EXPECT_EQ(Call(file, command, command == HH_HELP_CONTEXT ? 1001 : 0), 0) << file;
        }
        HH_AKLINK link{28, 0, "banana", "intro.htm", "text", nullptr, nullptr, 0};
        EXPECT_EQ(Call(file, HH_KEYWORD_LOOKUP, DataOf(&link)), 0) << file;
    }
    EXPECT_TRUE(engine.Viewers().empty());
    // Each attempt on a file that is there but cannot be read says so; no file at all
    // says nothing.
    int boxes = 0;
    for (const auto& box : ui.boxes) {
        EXPECT_EQ(box.title, "HTML Help");
        boxes += box.text == "The help file " + dir.file("bad.chm") +
                                 " cannot be opened: it is damaged or is not a help file.";
        boxes += box.text == "The help file " + dir.file("missing.chm") +
                                 " cannot be opened: it is damaged or is not a help file.";
    }
    // bad.chm and missing.chm each give one box per call, five calls each (four commands and one
    // keyword look-up), so 2 × 5 = 10. The empty name adds none, and the link's own message text
    // "text" is never shown.
    EXPECT_EQ(boxes, 10);
    EXPECT_EQ(ui.boxes.size(), 10u);
}

}  // namespace
}  // namespace relaydesk::helpengine
