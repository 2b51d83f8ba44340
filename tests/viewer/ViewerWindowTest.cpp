// The viewer on help files in other code pages, on damaged files, and as a user drives
// its window: history, toolbar, find bar, printing, remembered places, index, search
// and links. Real windows under the offscreen platform, driven through the engine.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QSplitter>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/help/ViewerHelpEngine.h"
#include "platform/registry/Registry.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/CompiledTopics.h"
#include "tests/viewer/DamagedHelpFiles.h"
#include "viewer/HelpViewer.h"

namespace relaydesk::viewer {
namespace {

using namespace relaydesk::helpengine;
using relaydesk::testing::TempDir;

std::string HelpFile(const char* name) { return std::string(std::getenv("RELAYDESK_TEST_HELP_DIR")) + "/" + name; }

// Each test gets its own temporary folder with a registry store in it, a recording user interface
// for message boxes, and an engine. The engine's services write settings to that store and record
// in opened every URL handed on, instead of opening it. Members are built in declaration order, so
// settings and opened already exist when Services() is called for engine.
class ViewerWindowTest : public ::testing::Test {
protected:
    ViewerWindowTest() { relaydesk::testing::TestApplication(); }
    // The engine is released before any member is destroyed, while the settings store, the
    // recorder and the opened list it was given are still alive.
    ~ViewerWindowTest() override { engine.reset(); }

    // The opener lambda keeps this, so the engine must not outlive the fixture. It answers true
    // for every URL.
    ViewerServices Services() {
        return {&settings, [this](const std::string& url) {
                    opened.push_back(url);
                    return true;
                }};
    }

    // Gives null when the engine opens no viewer, as with a cut file, so tests assert on the
    // result before using it.
    HelpViewer* Open(const std::string& file, std::uint32_t command = HH_DISPLAY_TOC, HelpData data = 0) {
        WindowHandle handle = engine->HtmlHelpA(0, file.c_str(), command, data);
        return engine->Viewer(handle);
    }

    // Shortcuts reach only the active window.
    static void Activate(HelpViewer* viewer) {
        viewer->show();
        viewer->activateWindow();
        // On failure this ASSERT leaves only this helper, not the test.
        ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
    }

    // Types text that QTest's key names do not cover, a key press a character.
    static void Type(QWidget* box, const QString& text) {
        for (QChar c : text) {
            // Key_unknown with the character as its text makes the box insert that text, Cyrillic
            // included, without needing a key code.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
        }
    }

    static QString Text(HelpViewer* viewer) { return viewer->topicPane()->toPlainText(); }
    static QString Selected(HelpViewer* viewer) {
        QTreeWidgetItem* item = viewer->contentsTree()->currentItem();
        // An empty string when nothing is selected in the contents tree.
        return item == nullptr ? QString() : item->text(0);
    }

    // Answers the next modal dialog: picks the row of its list and presses its
    // accepting button; the dialog's title and list texts are kept.
    void AnswerNextDialog(int row) {
        // The zero timer runs only once the caller has entered the dialog's event loop, so this
        // must be called just before the call that opens the dialog. With no modal widget up it
        // does nothing, and dialogTitle stays empty.
        QTimer::singleShot(0, [this, row] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            dialogTitle = dialog->windowTitle();
            auto* list = dialog->findChild<QListWidget*>();
            // Texts are appended, so they pile up if more than one dialog is answered in a test.
            for (int i = 0; list != nullptr && i < list->count(); ++i) dialogTexts << list->item(i)->text();
            if (list != nullptr) list->setCurrentRow(row);
            dialog->accept();
        });
    }

    TempDir dir;
    registry::RegistryStore settings{dir.file("registry")};
    std::vector<std::string> opened;
    ui::RecordingUserInterface ui;
    std::unique_ptr<ViewerHelpEngine> engine = std::make_unique<ViewerHelpEngine>(ui, Services());
    QString dialogTitle;
    QStringList dialogTexts;
};

// The file's own code page decides how its title, contents entries, page text, picture paths and
// search words decode. Every expected string here is written in UTF-8.
TEST_F(ViewerWindowTest, ARussianFileReadsInItsCodePage) {
    HelpViewer* viewer = Open(HelpFile("Russian.chm"));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), QString::fromUtf8("Справка по импорту"));
    EXPECT_EQ(viewer->contentsTree()->topLevelItem(0)->text(0), QString::fromUtf8("Импорт & экспорт"));
    // A name spelt as Latin-1 references to the bytes of the file's code page.
    EXPECT_EQ(viewer->contentsTree()->topLevelItem(0)->child(0)->text(0), QString::fromUtf8("Экспорт"));
    // The current topic is an archive path with a leading slash, kept as Cyrillic text.
    EXPECT_EQ(viewer->CurrentTopic(), "/импорт.htm");
    // The page names its charset; entities of every kind decode.
    EXPECT_TRUE(Text(viewer).contains(QString::fromUtf8("Импорт «файлов» — быстро. Буква Ф и Я. Греческая α и €.")))
        << Text(viewer).toStdString();
    // The picture lies in a folder with a Cyrillic name.
    QVariant picture = viewer->topicPane()->document()->resource(
        QTextDocument::ImageResource, viewer->topicPane()->source().resolved(QUrl(QString::fromUtf8("картинки/рис.png"))));
    // The picture is fetched from the pane's document by the relative path resolved against the
    // page's source, so a wrong decoding of the folder name would give an invalid variant.
    EXPECT_TRUE(picture.isValid());
    EXPECT_FALSE(picture.value<QImage>().isNull());

    // A page without a charset of its own is read in the file's code page.
    viewer->ShowTopic("экспорт.htm");
    EXPECT_TRUE(Text(viewer).contains(QString::fromUtf8("Экспорт таблиц и отчётов.")));
    // Search in Cyrillic, case ignored: the topic with the word in its title first.
    viewer->ShowSearch("ИМПОРТ", true);
    // Three topics hold the word in some case, and the one with it in its title ranks first.
    ASSERT_EQ(viewer->searchResults()->count(), 3);
    EXPECT_EQ(viewer->searchResults()->item(0)->text(), QString::fromUtf8("Импорт данных"));
    viewer->ShowSearch("отчётов", true);
    ASSERT_EQ(viewer->searchResults()->count(), 1);
    EXPECT_EQ(viewer->searchResults()->item(0)->text(), QString::fromUtf8("Экспорт данных"));

    // Context numbers and keyword look-ups with Cyrillic names.
    EXPECT_EQ(engine->HtmlHelpA(0, HelpFile("Russian.chm").c_str(), HH_HELP_CONTEXT, 2002),
              ViewerHelpEngine::HandleOf(viewer));
    EXPECT_EQ(viewer->CurrentTopic(), "/экспорт.htm");
    // Keyword look-up ignores case too.
    EXPECT_EQ(viewer->catalogue().FindKeywords("ВЫГРУЗКА"), std::vector<std::string>{"/экспорт.htm"});
}

TEST_F(ViewerWindowTest, AJapaneseFileReadsInShiftJis) {
    HelpViewer* viewer = Open(HelpFile("Japanese.chm"));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), QString::fromUtf8("ヘルプの表示"));
    EXPECT_EQ(viewer->contentsTree()->topLevelItem(1)->text(0), QString::fromUtf8("表示の説明"));
    EXPECT_TRUE(Text(viewer).contains(QString::fromUtf8("このヘルプは表示の説明です。"))) << Text(viewer).toStdString();
    // Bytes of Shift-JIS that look like "\" or "|" inside characters stay characters.
    viewer->ShowTopic("setsumei.htm");
    EXPECT_TRUE(Text(viewer).contains(QString::fromUtf8("予定表と能力の設定。"))) << Text(viewer).toStdString();
    // Words are not set apart by spaces: a part of the text is found inside it.
    viewer->ShowSearch("説明", true);
    // With no spaces between words, the search matches a part of the text, so two topics hit. The
    // topic titled with the word comes first.
    ASSERT_EQ(viewer->searchResults()->count(), 2);
    EXPECT_EQ(viewer->searchResults()->item(0)->text(), QString::fromUtf8("説明"));
    EXPECT_EQ(viewer->searchResults()->item(1)->text(), QString::fromUtf8("はじめに"));
    emit viewer->searchResults()->itemActivated(viewer->searchResults()->item(1));
    // Opening the second result marks the word at each place it occurs in that topic, twice here.
    EXPECT_EQ(viewer->HighlightedTexts(), (QStringList{QString::fromUtf8("説明"), QString::fromUtf8("説明")}));
}

// Three kinds of damage are tried: a topic entry claiming more bytes than the file holds, a file
// cut short, and flipped bytes.
TEST_F(ViewerWindowTest, DamagedFilesNeverEndTheProgram) {
    const std::string sample = HelpFile("Sample.chm");
    // A topic whose stated size is beyond what the file holds is a page that cannot be found.
    const std::string huge = dir.file("huge.chm");
    ASSERT_TRUE(testing::WriteWithHugeStatedSize(sample, "/second.htm", huge));
    HelpViewer* viewer = Open(huge);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->CurrentTopic(), "/intro.htm");
    // The entry is still listed in the archive, yet reading it fails, so the viewer shows its
    // not-found page and the current topic becomes empty.
    EXPECT_TRUE(viewer->catalogue().archive().Contains("/second.htm"));
    EXPECT_FALSE(viewer->ShowTopic("second.htm"));
    EXPECT_TRUE(Text(viewer).contains("The page cannot be found"));
    EXPECT_EQ(viewer->CurrentTopic(), "");

    // A cut file opens no window and says why.
    const std::string cut = dir.file("cut.chm");
    testing::WriteCut(sample, 512, cut);
    EXPECT_EQ(Open(cut), nullptr);
    // Exactly one box appears, because the file with the oversized topic opened without any.
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "The help file " + cut + " cannot be opened: it is damaged or is not a help file.");

    // Flipped bytes anywhere: whatever opens, nothing crashes.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const std::string flipped = dir.file("flipped" + std::to_string(seed) + ".chm");
        testing::WriteFlipped(sample, seed, flipped);
        // A copy may fail to open. Only the copies that open are driven through topics, a search
        // and closing.
        if (HelpViewer* damaged = Open(flipped)) {
            for (const char* topic : {"intro.htm", "second.htm", "pages/third.htm"}) damaged->ShowTopic(topic);
            damaged->ShowSearch("apple", true);
            damaged->close();
        }
    }
}

// The tree is cut at kDeepestSitemapLevel, yet the entry from level 30000 stays reachable as the
// deepest one and still opens its topic.
TEST_F(ViewerWindowTest, ContentsNestedThirtyThousandLevelsDeepOpen) {
    const std::string deep = testing::CompileTopics(dir.file("deep"), 20, 30000);
    ASSERT_FALSE(deep.empty());
    HelpViewer* viewer = Open(deep);
    ASSERT_NE(viewer, nullptr);
    viewer->show();
    // The tree goes no deeper than the deepest level kept; its last entry still leads
    // to its topic.
    QTreeWidgetItem* item = viewer->contentsTree()->topLevelItem(0);
    ASSERT_NE(item, nullptr);
    int depth = 1;
    // Follows the last child down from the first top-level entry, counting levels until an entry
    // has no children.
    for (; item->childCount() > 0; ++depth) item = item->child(item->childCount() - 1);
    EXPECT_EQ(depth, kDeepestSitemapLevel);
    EXPECT_EQ(item->text(0), "Level 30000");
    emit viewer->contentsTree()->itemClicked(item, 0);
    EXPECT_EQ(viewer->CurrentTopic(), "/t20.htm");
    viewer->close();
}

TEST_F(ViewerWindowTest, BackAndForwardKeepTopicHistoryAndHighlightInStep) {
    HelpViewer* viewer = Open(HelpFile("Sample.chm"));
    ASSERT_NE(viewer, nullptr);
    viewer->ShowTopic("second.htm");
    viewer->ShowTopic("pages/third.htm");
    EXPECT_EQ(Selected(viewer), "Third page");
    // Alt+Left in the topic pane, as a user presses it.
    QTest::keyClick(viewer->topicPane(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(viewer->CurrentTopic(), "/second.htm");
    EXPECT_EQ(Selected(viewer), "Second page");
    EXPECT_TRUE(Text(viewer).contains("Banana"));
    viewer->Back();
    EXPECT_EQ(viewer->CurrentTopic(), "/intro.htm");
    // Two steps back reach the first page of the history, the one the viewer opened with.
    EXPECT_FALSE(viewer->CanGoBack());
    viewer->Forward();
    EXPECT_EQ(viewer->CurrentTopic(), "/second.htm");
    EXPECT_EQ(Selected(viewer), "Second page");
    // A new page drops what lay ahead.
    viewer->ShowTopic("intro.htm");
    // Going to intro.htm while second.htm lay ahead discards the forward entry.
    EXPECT_FALSE(viewer->CanGoForward());
    // A topic without a contents entry leaves no entry highlighted; so does a missing one.
    viewer->ShowTopic("second.htm");
    // A missing page still takes a place in the history. The current topic becomes empty, and Back
    // from it returns to second.htm rather than further.
    EXPECT_FALSE(viewer->ShowTopic("nowhere.htm"));
    EXPECT_EQ(viewer->CurrentTopic(), "");
    EXPECT_EQ(viewer->contentsTree()->currentItem(), nullptr);
    viewer->Back();
    EXPECT_EQ(viewer->CurrentTopic(), "/second.htm");
}

TEST_F(ViewerWindowTest, ASecondHelpPressBringsAMinimisedViewerBack) {
    HelpViewer* viewer = Open(HelpFile("Sample.chm"));
    ASSERT_NE(viewer, nullptr);
    viewer->showMinimized();
    ASSERT_TRUE(viewer->isMinimized());
    // Opening the same file again gives back the same viewer, restored from minimised and visible.
    EXPECT_EQ(Open(HelpFile("Sample.chm")), viewer);
    EXPECT_FALSE(viewer->isMinimized());
    EXPECT_TRUE(viewer->isVisible());
}

TEST_F(ViewerWindowTest, LinksOpenTopicsTheBrowserOrNothing) {
    HelpViewer* viewer = Open(HelpFile("Russian.chm"));
    ASSERT_NE(viewer, nullptr);
    viewer->ShowTopic("ссылки.htm");
    QTextBrowser* pane = viewer->topicPane();
    // follow resolves an href against the current page and sets the result as the pane's source,
    // as a clicked link would.
    auto follow = [&](const char* href) { pane->setSource(pane->source().resolved(QUrl(QString::fromUtf8(href)))); };
    follow("http://www.brightfold.example/help");
    follow("mailto:support@brightfold.example");
    // The http and mailto links go, in order, to the services' opener and leave the topic as it
    // was.
    EXPECT_EQ(opened, (std::vector<std::string>{"http://www.brightfold.example/help", "mailto:support@brightfold.example"}));
    EXPECT_EQ(viewer->CurrentTopic(), "/ссылки.htm");
    // A javascript link is neither passed on nor followed.
    follow("javascript:void(0)");
    EXPECT_EQ(viewer->CurrentTopic(), "/ссылки.htm");
    EXPECT_EQ(opened.size(), 2u);
    // A relative link to a page that is not in the file shows the not-found page.
    follow("нет-такой.htm");
    EXPECT_TRUE(Text(viewer).contains("The page cannot be found"));
    follow("импорт.htm#конец");
    // The fragment is dropped from the current topic's path.
    EXPECT_EQ(viewer->CurrentTopic(), "/импорт.htm");
}

TEST_F(ViewerWindowTest, ToolbarHidesThePaneGoesHomeAndSizesText) {
    HelpViewer* viewer = Open(HelpFile("Sample.chm"));
    ASSERT_NE(viewer, nullptr);
    QToolBar* bar = viewer->toolBar();
    QStringList names;
    for (QAction* action : bar->actions()) {
        if (!action->objectName().isEmpty()) names << action->objectName();
    }
    // Only actions with object names count. The Options control is a widget rather than an action,
    // so it is looked up separately.
    EXPECT_EQ(names.join(","), "Hide,Back,Forward,Home,Print");
    EXPECT_NE(bar->findChild<QWidget*>("Options"), nullptr);

    QAction* hide = bar->findChild<QAction*>("Hide");
    ASSERT_NE(hide, nullptr);
    hide->trigger();
    EXPECT_FALSE(viewer->contentsTree()->isVisible());
    // Hide toggles the contents pane and turns its own text into Show.
    EXPECT_EQ(hide->text(), "Show");
    hide->trigger();
    EXPECT_TRUE(viewer->contentsTree()->isVisible());

    viewer->ShowTopic("pages/third.htm");
    // Home goes to intro.htm as a new history entry, so Back returns to the page shown before it.
    bar->findChild<QAction*>("Home")->trigger();
    EXPECT_EQ(viewer->CurrentTopic(), "/intro.htm");
    bar->findChild<QAction*>("Back")->trigger();
    EXPECT_EQ(viewer->CurrentTopic(), "/pages/third.htm");

    // The font shortcuts reach the pane only when its window is active.
    Activate(viewer);
    const qreal before = viewer->topicPane()->font().pointSizeF();
    QTest::keyClick(viewer->topicPane(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_GT(viewer->topicPane()->font().pointSizeF(), before);
    QTest::keyClick(viewer->topicPane(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(viewer->topicPane(), Qt::Key_Minus, Qt::ControlModifier);
    // One step up and then two down ends below the starting size.
    EXPECT_LT(viewer->topicPane()->font().pointSizeF(), before);
}

TEST_F(ViewerWindowTest, FindHighlightsEveryMatchAndF3Moves) {
    HelpViewer* viewer = Open(HelpFile("Sample.chm"));
    ASSERT_NE(viewer, nullptr);
    viewer->ShowTopic("pages/third.htm");  // "Third", "Plum trees. Back to the introduction."
    Activate(viewer);
    QTest::keyClick(viewer->topicPane(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(viewer->findBar()->isVisibleTo(viewer));
    QTest::keyClicks(viewer->findBox(), "t");
    // Case is ignored: the T of Third, the t of trees, to and the, and two in introduction make
    // six.
    EXPECT_EQ(viewer->findStatus()->text(), "6 matches");  // case ignored
    EXPECT_EQ(viewer->HighlightedTexts().size(), 6);
    const int first = viewer->topicPane()->textCursor().selectionStart();
    // F3 moves the selection to the next match, and Shift+F3 moves it back to the first.
    QTest::keyClick(viewer, Qt::Key_F3);
    const int second = viewer->topicPane()->textCursor().selectionStart();
    EXPECT_GT(second, first);
    QTest::keyClick(viewer, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(viewer->topicPane()->textCursor().selectionStart(), first);
    viewer->findBox()->setText("zzz");
    EXPECT_EQ(viewer->findStatus()->text(), "No matches");
}

// Counts page objects in the written PDF: /Type /Page followed by anything but s, so the /Pages
// tree node is not counted. A file that cannot be read counts 0.
int PdfPages(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const std::regex page("/Type\\s*/Page[^s]");
    return static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

TEST_F(ViewerWindowTest, PrintsTheTopicOrTheTopicAndItsSubtopics) {
    HelpViewer* viewer = Open(HelpFile("Sample.chm"));
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(Selected(viewer), "Introduction");  // a heading with two sub-topics
    for (bool withSubtopics : {false, true}) {
        const std::string pdf = dir.file(withSubtopics ? "all.pdf" : "one.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        viewer->PrintTo(printer, withSubtopics);
        // Printing the topic alone gives one page, and with its sub-topics the PDF has three.
        EXPECT_EQ(PdfPages(pdf), withSubtopics ? 3 : 1) << pdf;
    }
}

TEST_F(ViewerWindowTest, PrintAsksWhatToPrintThenShowsThePrintDialog) {
    HelpViewer* viewer = Open(HelpFile("Sample.chm"));
    ASSERT_NE(viewer, nullptr);
    QStringList choices;
    QString printDialog;
    // The question: the topic alone or with its sub-topics; then the system's dialog,
    // which is cancelled here.
    QTimer::singleShot(0, [&] {
        auto* ask = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (ask == nullptr) return;
        for (auto* choice : ask->findChildren<QRadioButton*>()) choices << choice->text();
        // The second choice, the heading and all subtopics, is picked before accepting, which
        // leads on to the print dialog.
        ask->findChildren<QRadioButton*>().value(1)->setChecked(true);
        // This inner timer is queued before the question is accepted, so it fires inside the print
        // dialog's loop that the acceptance leads to.
        QTimer::singleShot(0, [&] {
            auto* print = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (print == nullptr) return;
            printDialog = print->windowTitle();
            print->reject();
        });
        ask->accept();
    });
    viewer->toolBar()->findChild<QAction*>("Print")->trigger();
    EXPECT_EQ(choices, (QStringList{"Print the selected topic", "Print the selected heading and all subtopics"}));
    EXPECT_FALSE(printDialog.isEmpty()) << "the print dialog was shown";

    // A topic that heads nothing goes straight to the print dialog.
    viewer->ShowTopic("second.htm");
    bool straight = false;
    // No question appears for this topic, so the first modal widget must already be the print
    // dialog. It is rejected whatever it is, so that the trigger returns.
    QTimer::singleShot(0, [&] {
        auto* print = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        straight = print != nullptr;
        if (QWidget* open = QApplication::activeModalWidget()) static_cast<QDialog*>(open)->reject();
    });
    viewer->toolBar()->findChild<QAction*>("Print")->trigger();
    EXPECT_TRUE(straight);
}

TEST_F(ViewerWindowTest, EachWindowRemembersItsPlace) {
    HelpViewer* viewer = Open(HelpFile("Sample.chm"));
    ASSERT_NE(viewer, nullptr);
    // The default window's size, position and splitter are set here and stored when the window
    // closes. processEvents lets the close finish.
    viewer->resize(640, 480);
    viewer->move(30, 40);
    viewer->splitter()->setSizes({300, 340});
    viewer->close();
    QApplication::processEvents();
    // Another window type of the same file has a place of its own: at first the one
    // its definition in the file gives.
    HelpViewer* other = Open(HelpFile("Sample.chm") + ">side");
    // The side window has no stored place yet, so it takes the size, position and splitter width
    // defined in the file.
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->windowTitle(), "Sample Side Window");
    EXPECT_EQ(other->size(), QSize(660, 510));
    EXPECT_EQ(other->pos(), QPoint(40, 50));
    EXPECT_EQ(other->splitter()->sizes().value(0), 250);

    // Reopening the default window restores what was stored at close, untouched by the side
    // window.
    HelpViewer* again = Open(HelpFile("Sample.chm"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->size(), QSize(640, 480));
    EXPECT_EQ(again->pos(), QPoint(30, 40));
    EXPECT_EQ(again->splitter()->sizes().value(0), 300);

    // The places are kept in the fixture's registry store, under this key.
    registry::HKEY key = 0;
    EXPECT_EQ(settings.RegOpenKeyExA(registry::kCurrentUser, "Software\\Relaydesk\\Help Viewer", 0,
                                     registry::kKeyQueryValue, &key),
              registry::kSuccess);
    settings.RegCloseKey(key);
}

TEST_F(ViewerWindowTest, IndexTypingFindsSubKeywordsAndSeveralTopicsAreChosen) {
    HelpViewer* viewer = Open(HelpFile("Russian.chm"), HH_DISPLAY_INDEX);
    ASSERT_NE(viewer, nullptr);
    viewer->show();
    // Typing matches regardless of case and can select a sub-keyword.
    Type(viewer->indexBox(), QString::fromUtf8("Фа"));
    ASSERT_NE(viewer->indexList()->currentItem(), nullptr);
    EXPECT_EQ(viewer->indexList()->currentItem()->text().trimmed(), QString::fromUtf8("файлов"));
    // Return opens the selected keyword's topic.
    QTest::keyClick(viewer->indexBox(), Qt::Key_Return);
    EXPECT_EQ(viewer->CurrentTopic(), "/импорт.htm");
    // A keyword of the top level wins over a sub-keyword listed before it.
    viewer->indexBox()->clear();
    Type(viewer->indexBox(), QString::fromUtf8("табл"));
    ASSERT_NE(viewer->indexList()->currentItem(), nullptr);
    EXPECT_EQ(viewer->indexList()->currentItem()->text(), QString::fromUtf8("таблицы"));

    // A keyword with two topics asks which one.
    viewer->indexBox()->clear();
    Type(viewer->indexBox(), QString::fromUtf8("дан"));
    // Set up before the blocking call: row 1 of the chooser is the export topic, which the viewer
    // then shows.
    AnswerNextDialog(1);
    viewer->DisplayIndexSelection();
    EXPECT_EQ(dialogTitle, "Topics Found");
    EXPECT_EQ(dialogTexts, (QStringList{QString::fromUtf8("Импорт данных"), QString::fromUtf8("Экспорт данных")}));
    EXPECT_EQ(viewer->CurrentTopic(), "/экспорт.htm");
}

TEST_F(ViewerWindowTest, ScriptAndStyleBodiesAreNeitherShownNorSearched) {
    HelpViewer* viewer = Open(HelpFile("Sample.chm"));
    ASSERT_NE(viewer, nullptr);
    viewer->ShowTopic("pages/third.htm");
    const QString text = Text(viewer);
    EXPECT_TRUE(text.contains("Plum trees.")) << text.toStdString();
    // Words inside the page's script and style bodies must not reach the pane's text.
    for (const char* hidden : {"navigator", "Scripted link", "color", "Styled words", "Quoted words"}) {
        EXPECT_FALSE(text.contains(hidden)) << hidden << " in " << text.toStdString();
    }
    // A link written inside the script is gone from the pane's HTML as well.
    EXPECT_FALSE(viewer->topicPane()->toHtml().contains("gone.htm"));
    // The same words are not found by search either.
    for (const char* word : {"scripted", "styled", "quoted", "navigator"}) {
        viewer->ShowSearch(word, true);
        EXPECT_EQ(viewer->searchResults()->count(), 0) << word;
    }
}

TEST_F(ViewerWindowTest, TheFirstSearchReadsTheTopicsWhileTheWindowAnswers) {
    // Two thousand topics make the first search's reading last long enough to watch the event loop
    // running.
    const std::string file = testing::CompileTopics(dir.file("many"), 2000);
    ASSERT_FALSE(file.empty());
    HelpViewer* viewer = Open(file);
    ASSERT_NE(viewer, nullptr);
    viewer->show();
    // The window's own events go on while the topics are read: a timer sees the
    // progress line, and the query typed meanwhile is the one searched for.
    QStringList progress;
    // An interval of 0 fires on each turn of the event loop, so progress is collected during
    // ShowSearch only if that loop keeps running.
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (viewer->searchProgress()->isVisible()) progress << viewer->searchProgress()->text();
    });
    // Fires during the reading and changes the query, so the result count below belongs to tenth,
    // not to nothing.
    QTimer::singleShot(0, [&] { viewer->searchBox()->setText("tenth"); });
    watcher.start();
    viewer->ShowSearch("nothing", true);
    watcher.stop();
    ASSERT_FALSE(progress.isEmpty());
    // The last progress text seen starts with Preparing the search, some line reported a count out
    // of 2000, and the line is hidden once the reading ends.
    EXPECT_TRUE(progress.back().startsWith("Preparing the search")) << progress.back().toStdString();
    EXPECT_TRUE(progress.filter(" of 2000 topics read").size() > 0) << progress.join("|").toStdString();
    EXPECT_FALSE(viewer->searchProgress()->isVisible());
    EXPECT_EQ(viewer->searchResults()->count(), 200);
    // Later searches use the topics read.
    viewer->ShowSearch("topic 1999", true);
    ASSERT_GT(viewer->searchResults()->count(), 0);
    EXPECT_EQ(viewer->searchResults()->item(0)->text(), "Topic 1999");
}

TEST_F(ViewerWindowTest, SearchRanksWholeWordsAndHighlightsThem) {
    HelpViewer* viewer = Open(HelpFile("Sample.chm"));
    ASSERT_NE(viewer, nullptr);
    struct Case {
        const char* query;
        bool titlesOnly;
        QStringList titles;
    };
    // Queries match regardless of case, and every word must occur, so apple cherry finds nothing.
    // A trailing * matches the start of a word, titles-only looks at titles alone, and a title hit
    // ranks before body hits.
    const Case cases[] = {
        {"CHERRY", false, {"Second page"}},
        {"apple world", false, {"Introduction"}},
        {"apple cherry", false, {}},
        {"third", false, {"Third page", "Second page"}},  // the title's hit first
        {"page", false, {"Second page", "Third page", "Introduction"}},
        {"orch", false, {}},  // whole words only
        {"orch*", false, {"Introduction"}},
        {"page", true, {"Second page", "Third page"}},
        {"plum", true, {}},
        {"fig", false, {"Second page", "Introduction"}},  // three hits before one
    };
    for (const Case& c : cases) {
        // Set before each search because the box's state carries over between cases; it is cleared
        // again afterwards.
        viewer->titlesOnlyBox()->setChecked(c.titlesOnly);
        viewer->ShowSearch(c.query, true);
        QStringList titles;
        for (int i = 0; i < viewer->searchResults()->count(); ++i) titles << viewer->searchResults()->item(i)->text();
        EXPECT_EQ(titles.join("|").toStdString(), c.titles.join("|").toStdString()) << c.query;
    }
    viewer->titlesOnlyBox()->setChecked(false);
    viewer->ShowSearch("orch* world", true);
    emit viewer->searchResults()->itemActivated(viewer->searchResults()->item(0));
    EXPECT_EQ(viewer->CurrentTopic(), "/intro.htm");
    // The highlights are the words as written in the topic, so orch* marks orchard.
    EXPECT_EQ(viewer->HighlightedTexts(), (QStringList{"orchard", "world"}));
    // Leaving the result drops the highlight.
    viewer->ShowTopic("second.htm");
    EXPECT_TRUE(viewer->HighlightedTexts().isEmpty());
}

}  // namespace
}  // namespace relaydesk::viewer
