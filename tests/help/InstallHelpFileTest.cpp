// The wizard's help file as built: it opens in the viewer, its contents name the
// pages the wizard's Help buttons lead to, and every contents entry, index entry and
// link between its pages leads to a page of the file. The help class drives the
// viewer the way a Help button does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTextBrowser>
#include <QTextBlock>
#include <QTextFragment>
#include <QTreeWidget>
#include <cstdlib>
#include <functional>

#include "help/HTMLHelp.h"
#include "platform/help/ViewerHelpEngine.h"
#include "platform/ui/RecordingUserInterface.h"
#include "platform/windows/QtWindowSystem.h"
#include "viewer/HelpViewer.h"
#include "viewer/ViewerSystemMenu.h"

namespace relaydesk::helpengine {
namespace {

using namespace relaydesk::viewer;

class InstallHelpFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "install_chm_test";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    static inline QApplication* app = nullptr;

    std::string file = std::getenv("RELAYDESK_INSTALL_CHM");
    ui::RecordingUserInterface ui;
    ViewerHelpEngine engine{ui};
};

TEST_F(InstallHelpFileTest, ContentsOpenOnTheWelcomePage) {
    HelpViewer* viewer = engine.Viewer(engine.HtmlHelpA(0, file.c_str(), HH_DISPLAY_TOC, 0));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), "Quillmark Web Installation Help");
    EXPECT_EQ(viewer->CurrentTopic(), "/welcome.htm");

    QStringList names;
    std::function<void(QTreeWidgetItem*)> collect = [&](QTreeWidgetItem* item) {
        names << item->text(0);
        EXPECT_TRUE(item->data(0, Qt::UserRole).isValid()) << item->text(0).toStdString();
        for (int i = 0; i < item->childCount(); ++i) collect(item->child(i));
    };
    for (int i = 0; i < viewer->contentsTree()->topLevelItemCount(); ++i) {
        collect(viewer->contentsTree()->topLevelItem(i));
    }
    EXPECT_EQ(names.join("|").toStdString(),
              "Quillmark Web Installation|First installation|Upgrading Quillmark|Troubleshooting|Cannot Connect|"
              "Unfinished downloads");
}

TEST_F(InstallHelpFileTest, EveryLinkAndIndexEntryLeadsToAPage) {
    HelpViewer* viewer = engine.Viewer(engine.HtmlHelpA(0, file.c_str(), HH_DISPLAY_INDEX, 0));
    ASSERT_NE(viewer, nullptr);
    HelpCatalogue& catalogue = viewer->catalogue();
    ASSERT_GE(catalogue.Index().size(), 5u);
    for (const auto& entry : catalogue.Index()) {
        ASSERT_FALSE(entry.locals.empty()) << entry.name;
        EXPECT_TRUE(catalogue.archive().Resolve(entry.locals.front()).has_value()) << entry.name;
    }

    int links = 0;
    for (const auto& page : catalogue.archive().Files()) {
        if (page.size() < 4 || page.substr(page.size() - 4) != ".htm") continue;
        ASSERT_TRUE(viewer->ShowTopic(page)) << page;
        QTextBrowser* pane = viewer->topicPane();
        for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                QString href = it.fragment().charFormat().anchorHref();
                if (href.isEmpty()) continue;
                ++links;
                QUrl target = pane->source().resolved(QUrl(href));
                EXPECT_TRUE(catalogue.archive().Contains(target.path().toStdString()))
                    << page << " -> " << href.toStdString();
            }
        }
    }
    EXPECT_GE(links, 5);
}

TEST_F(InstallHelpFileTest, SearchFindsTheTroubleshootingPages) {
    HH_FTS_QUERY query{32, 0, "proxy", 0, 0, 0, 1, ""};
    HelpViewer* viewer = engine.Viewer(engine.HtmlHelpA(0, file.c_str(), HH_DISPLAY_SEARCH, DataOf(&query)));
    ASSERT_NE(viewer, nullptr);
    auto paths = [&](const std::string& query) {
        std::vector<std::string> found;
        for (const auto& hit : viewer->catalogue().Search(query)) found.push_back(hit.path);
        return found;
    };
    EXPECT_EQ(paths("proxy"), std::vector<std::string>{"/cannot-connect.htm"});
    EXPECT_EQ(paths("download cancel"), std::vector<std::string>{"/unfinished-downloads.htm"});
}


TEST_F(InstallHelpFileTest, AHelpButtonOpensTheContentsThroughTheClass) {
    windows::QtWindowSystem windows;
    std::string folder = file.substr(0, file.rfind('/'));
    help::HTMLHelp helpFile({&engine, &ui, nullptr, folder, &windows});
    helpFile.CHMFile(folder + "/Install.chm");
    helpFile.HHDisplayContents(0);
    ASSERT_EQ(engine.Viewers().size(), 1u);
    HelpViewer* viewer = engine.Viewers()[0];
    EXPECT_EQ(helpFile.HHWndHandle(), ViewerHelpEngine::HandleOf(viewer));
    EXPECT_EQ(viewer->CurrentTab(), HelpViewer::Tab::Contents);
    EXPECT_TRUE(ui.boxes.empty());

    // The jump item leaves the help window's system menu once; again, or with 0, nothing changes.
    windows::HMENU menu = windows.SystemMenu(helpFile.HHWndHandle(), false);
    int items = windows.MenuItemCount(menu);
    helpFile.HHDeleteJumpURLSysMenu(helpFile.HHWndHandle());
    EXPECT_EQ(windows.MenuItemCount(menu), items - 1);
    for (int i = 0; i < windows.MenuItemCount(menu); ++i) {
        EXPECT_NE(windows.MenuItemId(menu, i), kJumpToUrlCommand);
    }
    helpFile.HHDeleteJumpURLSysMenu(helpFile.HHWndHandle());
    helpFile.HHDeleteJumpURLSysMenu(0);
    EXPECT_EQ(windows.MenuItemCount(menu), items - 1);

    // Close asks the engine to close every help window.
    helpFile.HHClose();
    EXPECT_TRUE(engine.Viewers().empty());
}

}  // namespace
}  // namespace relaydesk::helpengine
