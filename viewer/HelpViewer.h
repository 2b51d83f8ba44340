#pragma once
// The help viewer window: a navigation pane with the tabs Contents, Index and Search
// beside the topic pane. It shows one help file; links between its topics and the
// images they use are read from the file.
#include <QWidget>
#include <memory>
#include <string>

#include "viewer/HelpCatalogue.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;

namespace relaydesk::viewer {

class TopicBrowser;

class HelpViewer : public QWidget {
public:
    enum class Tab { Contents = 0, Index = 1, Search = 2 };

    // `windowName` is the window type the viewer was opened for ("" for the default).
    HelpViewer(std::shared_ptr<HelpCatalogue> catalogue, std::string windowName, QWidget* parent = nullptr);
    ~HelpViewer() override;

    HelpCatalogue& catalogue() { return *catalogue_; }
    const std::string& windowName() const { return windowName_; }

    // Shows a topic of the file: a stored path or any reference the archive resolves.
    // A topic the file does not hold shows a short "not found" page; gives false then.
    bool ShowTopic(const std::string& reference);
    // Shows the default topic when no topic is shown yet.
    void ShowDefaultTopicIfBlank();

    void ShowTab(Tab tab);
    // The index tab with the text typed in and the first matching keyword selected.
    void ShowIndex(const std::string& keyword);
    // The search tab with the query typed in; runs it when asked.
    void ShowSearch(const std::string& query, bool execute);
    void RunSearch();

    // What the window shows, for its users and its tests.
    std::string CurrentTopic() const { return currentTopic_; }
    Tab CurrentTab() const;
    QTreeWidget* contentsTree() const { return contents_; }
    QListWidget* indexList() const { return indexList_; }
    QLineEdit* indexBox() const { return indexBox_; }
    QLineEdit* searchBox() const { return searchBox_; }
    QListWidget* searchResults() const { return searchResults_; }
    QTextBrowser* topicPane() const;

private:
    friend class TopicBrowser;
    void FillContents();
    void FillIndex();
    void SelectInContents(const std::string& storedPath);
    void TopicShown(const std::string& storedPath);

    std::shared_ptr<HelpCatalogue> catalogue_;
    std::string windowName_;
    std::string currentTopic_;
    QTabWidget* tabs_ = nullptr;
    QTreeWidget* contents_ = nullptr;
    QLineEdit* indexBox_ = nullptr;
    QListWidget* indexList_ = nullptr;
    QLineEdit* searchBox_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QListWidget* searchResults_ = nullptr;
    TopicBrowser* browser_ = nullptr;
};

}  // namespace relaydesk::viewer
