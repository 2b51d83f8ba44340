// The viewer as it is seen on a real X display: the picture of a Russian topic, the
// highlights of the find bar and of search words, and the toolbar. Pictures of the
// windows are saved beside the test (viewer-*.png) for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <cstdlib>

#include "platform/help/ViewerHelpEngine.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/QtTestApplication.h"
#include "viewer/HelpViewer.h"

namespace relaydesk::viewer {
namespace {

using namespace relaydesk::helpengine;

std::string HelpFile(const char* name) { return std::string(std::getenv("RELAYDESK_TEST_HELP_DIR")) + "/" + name; }

class ViewerDisplayTest : public ::testing::Test {
protected:
    ViewerDisplayTest() { relaydesk::testing::TestApplication(); }

    HelpViewer* Open(const std::string& file) {
        HelpViewer* viewer = engine.Viewer(engine.HtmlHelpA(0, file.c_str(), HH_DISPLAY_TOC, 0));
        if (viewer == nullptr) return nullptr;
        viewer->move(20, 20);
        viewer->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer));
        QTest::qWait(200);
        return viewer;
    }

    // What the screen shows of a widget, saved as viewer-NAME.png.
    static QImage Screen(QWidget* widget, const char* name) {
        QApplication::processEvents();
        QTest::qWait(100);
        QWidget* window = widget->window();
        const QPoint at = widget->mapTo(window, QPoint(0, 0));
        QImage picture = window->screen()
                             ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
        picture.save(QStringLiteral("viewer-%1.png").arg(name));
        return picture;
    }

    static int Count(const QImage& picture, QRgb colour) {
        int count = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) count += picture.pixel(x, y) == colour;
        }
        return count;
    }

    ui::RecordingUserInterface ui;
    ViewerHelpEngine engine{ui, ViewerServices{}};
};

TEST_F(ViewerDisplayTest, ARussianTopicShowsItsPictureAndHighlights) {
    HelpViewer* viewer = Open(HelpFile("Russian.chm"));
    ASSERT_NE(viewer, nullptr);
    const QImage shown = Screen(viewer, "russian");
    // The picture from the folder with a Cyrillic name is painted (a red square).
    QImage picture(QString::fromStdString(std::string(std::getenv("RELAYDESK_SAMPLE_PICTURE"))));
    ASSERT_FALSE(picture.isNull());
    const QRgb red = picture.convertToFormat(QImage::Format_RGB32).pixel(1, 1);
    EXPECT_GE(Count(Screen(viewer->topicPane(), "russian-topic"), red), 16);
    EXPECT_FALSE(shown.isNull());

    // Every match of the find bar is marked.
    viewer->ShowFindBar();
    viewer->findBox()->setText(QString::fromUtf8("импорт"));
    const QImage found = Screen(viewer->topicPane(), "find");
    EXPECT_GT(Count(found, qRgb(255, 200, 80)), 50);

    // The words of a search are marked in the topic it opens.
    viewer->ShowSearch("отчётов", true);
    emit viewer->searchResults()->itemActivated(viewer->searchResults()->item(0));
    viewer->findBox()->clear();
    const QImage searched = Screen(viewer, "search");
    EXPECT_GT(Count(Screen(viewer->topicPane(), "search-topic"), qRgb(255, 255, 0)), 50);
    EXPECT_FALSE(searched.isNull());

    // The index with a keyword typed, and the chooser of a keyword with two topics.
    viewer->ShowIndex("дан");
    Screen(viewer, "index");
    QImage chooser;
    QTimer::singleShot(300, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            chooser = Screen(dialog, "topics-found");
            static_cast<QDialog*>(dialog)->accept();
        }
    });
    viewer->DisplayIndexSelection();
    EXPECT_FALSE(chooser.isNull());
    EXPECT_EQ(viewer->CurrentTopic(), "/импорт.htm");
    viewer->close();
}

TEST_F(ViewerDisplayTest, TheToolbarAndAJapaneseFileAsSeen) {
    HelpViewer* viewer = Open(HelpFile("Japanese.chm"));
    ASSERT_NE(viewer, nullptr);
    const QImage bar = Screen(viewer->toolBar(), "toolbar");
    // Something is painted on the toolbar besides its background.
    const QRgb background = bar.pixel(bar.width() - 1, bar.height() / 2);
    EXPECT_GT(bar.width() * bar.height() - Count(bar, background), 500);
    Screen(viewer, "japanese");
    viewer->close();
}

}  // namespace
}  // namespace relaydesk::viewer
