#pragma once
// The help viewer window: a toolbar (Hide/Show, Back, Forward, Home, Print, Options),
// a navigation pane with the tabs Contents, Index and Search beside the topic pane,
// and a find bar for the topic shown. It shows one help file; links between its
// topics and the images they use are read from the file; web and mail links go to the
// system's browser or mailer.
#include <QRect>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "viewer/HelpCatalogue.h"

class QAction;
class QCheckBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPrinter;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTextBrowser;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace relaydesk::registry {
class RegistryStore;
}

namespace relaydesk::viewer {

class TopicBrowser;

// What a viewer works with besides its help file.
struct ViewerServices {
    // Where window places are remembered (HKEY_CURRENT_USER "Software\Relaydesk\Help
    // Viewer"); null: nothing is remembered.
    registry::RegistryStore* settings = nullptr;
    // Opens an http, https or mailto address with the system's browser or mailer.
    std::function<bool(const std::string& url)> openUrl;
};

// The settings key of remembered viewer windows.
inline constexpr const char* kViewerSettingsKey = "Software\\Relaydesk\\Help Viewer";

class HelpViewer : public QWidget {
public:
    enum class Tab { Contents = 0, Index = 1, Search = 2 };

    // `windowName` is the window type the viewer was opened for ("" for the default).
    HelpViewer(std::shared_ptr<HelpCatalogue> catalogue, std::string windowName, ViewerServices services = {},
               QWidget* parent = nullptr);
    ~HelpViewer() override;

    HelpCatalogue& catalogue() { return *catalogue_; }
    const std::string& windowName() const { return windowName_; }

    // Shows a topic of the file: a stored path or any reference the archive resolves
    // (UTF-8). A topic the file does not hold, or cannot read, shows the "page cannot
    // be found" page; gives false then. The page joins the history.
    bool ShowTopic(const std::string& reference);
    // Shows the default topic when no topic is shown yet.
    void ShowDefaultTopicIfBlank();
    // The toolbar's commands.
    void Back();
    void Forward();
    void Home();
    void SetNavigationShown(bool shown);
    void ChangeTextSize(int steps);  // + larger, - smaller
    // Prints the topic shown, or it and the topics under its contents entry.
    void PrintTo(QPrinter& printer, bool withSubtopics);

    // Find in the topic: every match highlighted, the current one selected.
    void ShowFindBar();
    void Find(const QString& text);
    void FindNext(bool backwards = false);

    void ShowTab(Tab tab);
    // The index tab with the text typed in and the first matching keyword selected.
    void ShowIndex(const std::string& keyword);
    // Opens the selected index keyword: its topic, or the "Topics Found" chooser when
    // it has several.
    void DisplayIndexSelection();
    // The search tab with the query typed in; runs it when asked.
    void ShowSearch(const std::string& query, bool execute);
    // Lists the topics found for the query typed in. The first search of a file
    // reads its topics on another thread first, while the Search tab shows how far
    // it is and the window goes on answering; the search then takes the query as it
    // is by then. Closing the window stops the reading.
    void RunSearch();

    // What the window shows, for its users and its tests.
    std::string CurrentTopic() const { return currentTopic_; }
    Tab CurrentTab() const;
    bool CanGoBack() const { return position_ > 0; }
    bool CanGoForward() const { return position_ + 1 < history_.size(); }
    QTreeWidget* contentsTree() const { return contents_; }
    QListWidget* indexList() const { return indexList_; }
    QLineEdit* indexBox() const { return indexBox_; }
    QLineEdit* searchBox() const { return searchBox_; }
    QCheckBox* titlesOnlyBox() const { return titlesOnly_; }
    QListWidget* searchResults() const { return searchResults_; }
    QLabel* searchProgress() const { return searchProgress_; }
    QTextBrowser* topicPane() const;
    QToolBar* toolBar() const { return toolBar_; }
    QWidget* findBar() const { return findBar_; }
    QLineEdit* findBox() const { return findBox_; }
    QLabel* findStatus() const { return findStatus_; }
    QSplitter* splitter() const { return splitter_; }
    // The texts highlighted in the topic (find matches and search words).
    QStringList HighlightedTexts() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TopicBrowser;
    struct Place {
        std::string reference;  // a stored path with its "#fragment", or what was asked for
    };
    void BuildToolBar();
    void BuildFindBar();
    void FillContents();
    void FillIndex();
    // Reads the topics for the search on another thread (see RunSearch); false when
    // the reading was stopped.
    bool PrepareSearch();
    void StopPreparingSearch();
    // The one place a page changes: shows it, keeps the topic, the history and the
    // contents highlight in step.
    bool Navigate(const std::string& reference, bool addToHistory);
    // A link of the topic pane.
    void FollowLink(const QUrl& url);
    void SelectInContents(const std::string& storedPath);
    void UpdateActions();
    void UpdateHighlights();
    void OpenTopics(const std::vector<std::string>& paths);
    void RestorePlace();
    struct WindowPlace {
        QRect frame;
        int pane = 0;
    };
    std::optional<WindowPlace> RememberedPlace();
    void UseWindowDefinition();
    void RememberPlace() const;
    std::string PlaceName() const;

    std::shared_ptr<HelpCatalogue> catalogue_;
    std::string windowName_;
    ViewerServices services_;
    std::string currentTopic_;
    std::vector<Place> history_;
    std::size_t position_ = 0;
    int rememberedPane_ = 0;  // the pane width to take once shown
    std::vector<SearchWord> highlightWords_;
    QString findText_;
    QToolBar* toolBar_ = nullptr;
    QAction* hideAction_ = nullptr;
    QAction* backAction_ = nullptr;
    QAction* forwardAction_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTreeWidget* contents_ = nullptr;
    QLineEdit* indexBox_ = nullptr;
    QListWidget* indexList_ = nullptr;
    QLineEdit* searchBox_ = nullptr;
    QCheckBox* titlesOnly_ = nullptr;
    QListWidget* searchResults_ = nullptr;
    QLabel* searchProgress_ = nullptr;
    std::thread searchIndexer_;
    std::atomic<bool> stopIndexing_{false};
    QEventLoop* indexingLoop_ = nullptr;  // while the first search waits for its topics
    TopicBrowser* browser_ = nullptr;
    QWidget* findBar_ = nullptr;
    QLineEdit* findBox_ = nullptr;
    QLabel* findStatus_ = nullptr;
};

// The "Topics Found" chooser: the titles of the topics; the stored path of the one
// chosen, nothing when it was cancelled.
std::optional<std::string> ChooseTopic(QWidget* parent, HelpCatalogue& catalogue,
                                       const std::vector<std::string>& paths);

}  // namespace relaydesk::viewer
