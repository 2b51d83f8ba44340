/*
 * A help-file viewer window: navigation tabs (contents tree, keyword index, full-text search) sit
 * beside a topic browser, and every page, image and style sheet is read from a HelpCatalogue
 * through "chm" URLs. TopicBrowser hands each link click and its Back, Forward and Home keys to
 * HelpViewer. Navigate is the single path that shows a page, records it in history_ at position_,
 * selects it in the contents tree, re-marks highlights and updates the Back and Forward actions.
 * The search index is built on a worker thread while a nested event loop keeps the window live.
 * The window's frame and pane width are read from a settings store at construction and written
 * back on destruction.
 */
#include "viewer/HelpViewer.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

#include "platform/registry/Registry.h"
#include "viewer/HelpText.h"

namespace relaydesk::viewer {

namespace {

// Scheme of URLs that name a path stored in the help file. ResourceOf answers only this scheme,
// and FollowLink treats it as a topic of this file.
constexpr const char* kScheme = "chm";
// Contents and index items keep a QStringList of stored paths under this role; search results and
// chooser items keep a single path string.
constexpr int kPathRole = Qt::UserRole;
// The case-folded keyword without indentation, which ShowIndex prefix-matches against.
constexpr int kNameRole = Qt::UserRole + 1;
constexpr int kDepthRole = Qt::UserRole + 2;  // an index keyword's level, 0 for the top
// Item count above which FillContents expands only the top level of the contents tree.
constexpr int kEntriesExpandedWhole = 2000;

// Builds a URL whose path is the stored path, e.g. "/sub/a.htm" gives chm:/sub/a.htm, so that
// relative references in the page resolve inside the help file.
QUrl UrlOf(const std::string& storedPath) {
    QUrl url;
    url.setScheme(kScheme);
    url.setPath(FromUtf8(storedPath));
    return url;
}

// The resources of a page (images, style sheets) come from the help file.
QVariant ResourceOf(HelpCatalogue& catalogue, int type, const QUrl& url) {
    // An invalid QVariant tells the caller nothing was found here; PrintDocument then falls back
    // to QTextDocument's own loader.
    if (url.scheme() != kScheme) return {};
    const std::string path = ToUtf8(url.path());
    // HTML goes through the catalogue's page text with scripts removed; every other resource type
    // is handed over as the archive's raw bytes.
    if (type == QTextDocument::HtmlResource) {
        auto page = catalogue.PageText(path);
        return page ? QVariant(FromUtf8(WithoutScripts(*page))) : QVariant();
    }
    auto bytes = catalogue.archive().Read(path);
    if (!bytes) return {};
    return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

// A document for the printer that reads its images from the help file.
class PrintDocument : public QTextDocument {
public:
    // Holds the catalogue by reference, so the catalogue must outlive the document; PrintTo
    // creates it on the stack while catalogue_ keeps the catalogue alive.
    explicit PrintDocument(HelpCatalogue& catalogue) : catalogue_(catalogue) {}

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        QVariant found = ResourceOf(catalogue_, type, name);
        // Resources with another scheme still load the way QTextDocument would load them.
        return found.isValid() ? found : QTextDocument::loadResource(type, name);
    }

private:
    HelpCatalogue& catalogue_;
};

// The reference is HTML-escaped because it can come from a link in a help page.
QString NotFoundPage(const std::string& reference) {
    return QStringLiteral("<h3>The page cannot be found</h3><p>%1 is not part of this help file.</p>")
        .arg(FromUtf8(reference).toHtmlEscaped());
}

// The places of a window are remembered as "x,y,width,height,pane".
QString PlaceText(const QRect& frame, int pane) {
    // For example, a frame at (10,20) of 760x520 with a 240-pixel pane gives "10,20,760,520,240";
    // RememberedPlace reads back exactly these five integers.
    return QStringLiteral("%1,%2,%3,%4,%5").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()).arg(pane);
}

}  // namespace

// The topic pane: pages and images come from the help file; every link, and Back and
// Forward of its own keys, go through the viewer.
class TopicBrowser : public QTextBrowser {
public:
    // Links stay enabled so that clicks reach doSetSource; external links are not opened directly
    // but go through the viewer as well.
    explicit TopicBrowser(HelpViewer& viewer) : QTextBrowser(&viewer), viewer_(viewer) {
        setOpenLinks(true);
        setOpenExternalLinks(false);
    }

    // Every resource, including the page itself, is read from the help file; nothing falls back to
    // QTextBrowser's search paths.
    QVariant loadResource(int type, const QUrl& url) override {
        return ResourceOf(viewer_.catalogue(), type, url);
    }

    // Shows a stored page; only the viewer calls this.
    void ShowPage(const QUrl& url) {
        // The flag lets this one call through doSetSource; any other change of source is treated
        // as a link click.
        showing_ = true;
        QTextBrowser::doSetSource(url, QTextDocument::HtmlResource);
        showing_ = false;
    }

    // Overridden so that QTextBrowser's own history is never used; the viewer's history_ drives
    // these keys as well.
    void backward() override { viewer_.Back(); }
    void forward() override { viewer_.Forward(); }
    void home() override { viewer_.Home(); }

protected:
    // Reached from link clicks and from setSource. Outside ShowPage, the URL goes to FollowLink,
    // which decides whether and what to display.
    void doSetSource(const QUrl& url, QTextDocument::ResourceType type) override {
        if (showing_) {
            QTextBrowser::doSetSource(url, type);
            return;
        }
        viewer_.FollowLink(url);
    }

private:
    HelpViewer& viewer_;
    bool showing_ = false;
};

// Tabs are added in the order Contents, Index, Search; ShowTab and CurrentTab convert Tab to and
// from these indices by cast, so the order must stay in step with that enum.
HelpViewer::HelpViewer(std::shared_ptr<HelpCatalogue> catalogue, std::string windowName, ViewerServices services,
                       QWidget* parent)
    : QWidget(parent, Qt::Window),
      catalogue_(std::move(catalogue)),
      windowName_(std::move(windowName)),
      services_(std::move(services)) {
    // A closed window deletes itself, which runs the destructor and so saves its place.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("relaydesk-help-viewer"));
    std::string title = catalogue_->archive().Title();
    setWindowTitle(title.empty() ? QStringLiteral("Help") : FromUtf8(title));
    resize(760, 520);

    tabs_ = new QTabWidget;
    contents_ = new QTreeWidget;
    contents_->setHeaderHidden(true);
    tabs_->addTab(contents_, QStringLiteral("Contents"));

    auto* indexPage = new QWidget;
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexLayout->addWidget(new QLabel(QStringLiteral("Type in the keyword to find:")));
    indexBox_ = new QLineEdit;
    indexList_ = new QListWidget;
    auto* indexDisplay = new QPushButton(QStringLiteral("Display"));
    indexLayout->addWidget(indexBox_);
    indexLayout->addWidget(indexList_);
    indexLayout->addWidget(indexDisplay, 0, Qt::AlignRight);
    tabs_->addTab(indexPage, QStringLiteral("Index"));

    auto* searchPage = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchPage);
    searchLayout->addWidget(new QLabel(QStringLiteral("Type in the word(s) to search for:")));
    auto* queryRow = new QHBoxLayout;
    searchBox_ = new QLineEdit;
    auto* searchButton = new QPushButton(QStringLiteral("List Topics"));
    queryRow->addWidget(searchBox_);
    queryRow->addWidget(searchButton);
    titlesOnly_ = new QCheckBox(QStringLiteral("Search titles only"));
    searchResults_ = new QListWidget;
    searchProgress_ = new QLabel;
    searchProgress_->hide();
    auto* searchDisplay = new QPushButton(QStringLiteral("Display"));
    searchLayout->addLayout(queryRow);
    searchLayout->addWidget(searchProgress_);
    searchLayout->addWidget(new QLabel(QStringLiteral("Select topic to display:")));
    searchLayout->addWidget(searchResults_);
    searchLayout->addWidget(titlesOnly_);
    searchLayout->addWidget(searchDisplay, 0, Qt::AlignRight);
    tabs_->addTab(searchPage, QStringLiteral("Search"));

    browser_ = new TopicBrowser(*this);
    auto* topicSide = new QWidget;
    auto* topicLayout = new QVBoxLayout(topicSide);
    topicLayout->setContentsMargins(0, 0, 0, 0);
    topicLayout->setSpacing(0);
    topicLayout->addWidget(browser_);
    // BuildFindBar creates findBar_, so it must run before findBar_ is added to the layout.
    BuildFindBar();
    topicLayout->addWidget(findBar_);

    splitter_ = new QSplitter;
    splitter_->addWidget(tabs_);
    splitter_->addWidget(topicSide);
    splitter_->setStretchFactor(1, 3);
    splitter_->setSizes({240, 520});
    splitter_->setChildrenCollapsible(false);

    // The tool bar's actions must exist before UpdateActions runs at the end of construction.
    BuildToolBar();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar_);
    layout->addWidget(splitter_);

    // Converts an item's path list to UTF-8 strings; a heading without a page yields an empty
    // list, which OpenTopics ignores.
    auto openPaths = [this](const QVariant& paths) {
        std::vector<std::string> list;
        for (const QString& path : paths.toStringList()) list.push_back(ToUtf8(path));
        OpenTopics(list);
    };
    // Both activation and a single click open the entry's topic.
    connect(contents_, &QTreeWidget::itemActivated, this,
            [openPaths](QTreeWidgetItem* item) { openPaths(item->data(0, kPathRole)); });
    connect(contents_, &QTreeWidget::itemClicked, this,
            [openPaths](QTreeWidgetItem* item) { openPaths(item->data(0, kPathRole)); });
    connect(indexList_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        indexList_->setCurrentItem(item);
        DisplayIndexSelection();
    });
    connect(indexBox_, &QLineEdit::returnPressed, this, [this] { DisplayIndexSelection(); });
    connect(indexDisplay, &QPushButton::clicked, this, [this] { DisplayIndexSelection(); });
    // textEdited fires only on typing, not on setText, so ShowIndex setting the box does not call
    // itself again.
    connect(indexBox_, &QLineEdit::textEdited, this, [this](const QString& text) { ShowIndex(ToUtf8(text)); });
    // Opens the selected search result with the query's words marked; they are computed before
    // ShowTopic because Navigate's UpdateHighlights reads highlightWords_.
    auto openResult = [this] {
        QListWidgetItem* item = searchResults_->currentItem();
        if (item == nullptr) return;
        highlightWords_ = SearchWords(ToUtf8(searchBox_->text()));
        ShowTopic(ToUtf8(item->data(kPathRole).toString()));
    };
    connect(searchResults_, &QListWidget::itemActivated, this, [this, openResult](QListWidgetItem* item) {
        searchResults_->setCurrentItem(item);
        openResult();
    });
    connect(searchDisplay, &QPushButton::clicked, this, openResult);
    connect(searchButton, &QPushButton::clicked, this, [this] { RunSearch(); });
    connect(searchBox_, &QLineEdit::returnPressed, this, [this] { RunSearch(); });

    // FillContents must precede RestorePlace and any Home call, because Home falls back to the
    // first contents entry that has a page.
    FillContents();
    FillIndex();
    UpdateActions();
    RestorePlace();
}

// The indexer thread captures this, so it is told to stop and joined before any member is
// destroyed; the place is then saved.
HelpViewer::~HelpViewer() {
    StopPreparingSearch();
    if (searchIndexer_.joinable()) searchIndexer_.join();
    RememberPlace();
}

QTextBrowser* HelpViewer::topicPane() const { return browser_; }

void HelpViewer::BuildToolBar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar_->setIconSize(QSize(24, 24));
    QStyle* look = style();
    hideAction_ = toolBar_->addAction(look->standardIcon(QStyle::SP_ArrowLeft), QStringLiteral("Hide"));
    hideAction_->setObjectName(QStringLiteral("Hide"));
    // The button toggles according to whether the tabs are currently visible.
    connect(hideAction_, &QAction::triggered, this, [this] { SetNavigationShown(!tabs_->isVisible()); });
    backAction_ = toolBar_->addAction(look->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Back"));
    backAction_->setObjectName(QStringLiteral("Back"));
    backAction_->setShortcut(QKeySequence::Back);
    connect(backAction_, &QAction::triggered, this, [this] { Back(); });
    forwardAction_ = toolBar_->addAction(look->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Forward"));
    forwardAction_->setObjectName(QStringLiteral("Forward"));
    forwardAction_->setShortcut(QKeySequence::Forward);
    connect(forwardAction_, &QAction::triggered, this, [this] { Forward(); });
    QAction* home = toolBar_->addAction(look->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("Home"));
    home->setObjectName(QStringLiteral("Home"));
    connect(home, &QAction::triggered, this, [this] { Home(); });
    QAction* print = toolBar_->addAction(QIcon::fromTheme(QStringLiteral("document-print"),
                                                          look->standardIcon(QStyle::SP_FileIcon)),
                                         QStringLiteral("Print"));
    print->setObjectName(QStringLiteral("Print"));
    print->setShortcut(QKeySequence::Print);
    connect(print, &QAction::triggered, this, [this] {
        bool withSubtopics = false;
        QTreeWidgetItem* entry = contents_->currentItem();
        // The choice is offered only when the selected contents entry has children and a topic is
        // shown; otherwise only the shown topic (or the pane's own HTML) is printed.
        if (entry != nullptr && entry->childCount() > 0 && !currentTopic_.empty()) {
            QDialog ask(this);
            ask.setWindowTitle(QStringLiteral("Print Topics"));
            auto* column = new QVBoxLayout(&ask);
            column->addWidget(new QLabel(QStringLiteral("You can do one of the following:")));
            auto* topicOnly = new QRadioButton(QStringLiteral("Print the selected topic"));
            auto* heading = new QRadioButton(QStringLiteral("Print the selected heading and all subtopics"));
            topicOnly->setChecked(true);
            column->addWidget(topicOnly);
            column->addWidget(heading);
            auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
            column->addWidget(buttons);
            connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
            connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
            // Cancelling this question prints nothing.
            if (ask.exec() != QDialog::Accepted) return;
            withSubtopics = heading->isChecked();
        }
        QPrinter printer(QPrinter::HighResolution);
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted) PrintTo(printer, withSubtopics);
    });
    auto* options = new QMenu(this);
    QAction* larger = options->addAction(QStringLiteral("Larger Text"));
    larger->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(larger, &QAction::triggered, this, [this] { ChangeTextSize(1); });
    QAction* smaller = options->addAction(QStringLiteral("Smaller Text"));
    smaller->setShortcut(QKeySequence::ZoomOut);
    connect(smaller, &QAction::triggered, this, [this] { ChangeTextSize(-1); });
    options->addSeparator();
    QAction* find = options->addAction(QStringLiteral("Find in Topic..."));
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, [this] { ShowFindBar(); });
    QAction* refresh = options->addAction(QStringLiteral("Refresh"));
    // Refresh re-reads the current history entry without adding one; it does nothing while the
    // not-found page is shown.
    connect(refresh, &QAction::triggered, this, [this] {
        if (!currentTopic_.empty()) Navigate(history_[position_].reference, false);
    });
    // The menu's shortcuts work while the menu is closed.
    for (QAction* action : options->actions()) addAction(action);
    auto* optionsButton = new QToolButton;
    optionsButton->setObjectName(QStringLiteral("Options"));
    optionsButton->setText(QStringLiteral("Options"));
    optionsButton->setIcon(look->standardIcon(QStyle::SP_FileDialogDetailedView));
    optionsButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    optionsButton->setPopupMode(QToolButton::InstantPopup);
    optionsButton->setMenu(options);
    toolBar_->addWidget(optionsButton);
}

// The find bar searches on each edit; Return and Next go forward, Previous goes back, and Close
// clears the orange marks along with the text.
void HelpViewer::BuildFindBar() {
    findBar_ = new QWidget;
    auto* row = new QHBoxLayout(findBar_);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QStringLiteral("Find:")));
    findBox_ = new QLineEdit;
    row->addWidget(findBox_, 1);
    auto* previous = new QPushButton(QStringLiteral("Previous"));
    auto* next = new QPushButton(QStringLiteral("Next"));
    findStatus_ = new QLabel;
    auto* close = new QToolButton;
    close->setText(QStringLiteral("Close"));
    close->setAutoRaise(true);
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(findStatus_);
    row->addWidget(close);
    findBar_->hide();
    connect(findBox_, &QLineEdit::textChanged, this, [this](const QString& text) { Find(text); });
    connect(findBox_, &QLineEdit::returnPressed, this, [this] { FindNext(false); });
    connect(next, &QPushButton::clicked, this, [this] { FindNext(false); });
    connect(previous, &QPushButton::clicked, this, [this] { FindNext(true); });
    connect(close, &QToolButton::clicked, this, [this] {
        findBar_->hide();
        Find(QString());
    });
}

// F3 opens the find bar while nothing has been searched, and otherwise finds the next match
// (Shift+F3 the previous one). Escape closes the bar only when it is visible; any other key goes
// to QWidget.
void HelpViewer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F3) {
        if (findText_.isEmpty()) {
            ShowFindBar();
        } else {
            FindNext(event->modifiers().testFlag(Qt::ShiftModifier));
        }
        return;
    }
    if (event->key() == Qt::Key_Escape && findBar_->isVisible()) {
        findBar_->hide();
        Find(QString());
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpViewer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The pane's width holds only once the window has its size.
    if (rememberedPane_ > 0) {
        // For example, a remembered pane of 240 in a splitter 760 wide gives sizes {240, 520}; in
        // a 300-wide splitter the topic side still keeps 100. Resetting to 0 lets later shows keep
        // the user's own sizes.
        splitter_->setSizes({rememberedPane_, std::max(100, splitter_->width() - rememberedPane_)});
        rememberedPane_ = 0;
    }
}

// Quits a search preparation that is waiting, so the nested loop in PrepareSearch returns; the
// destructor later joins the thread.
void HelpViewer::closeEvent(QCloseEvent* event) {
    StopPreparingSearch();
    QWidget::closeEvent(event);
}

// The recursive lambda is held in a std::function so that it can call itself. A contents item
// keeps only the first local of its entry.
void HelpViewer::FillContents() {
    std::function<void(const std::vector<SitemapEntry>&, QTreeWidgetItem*)> add =
        [&](const std::vector<SitemapEntry>& entries, QTreeWidgetItem* parent) {
            for (const auto& entry : entries) {
                auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(contents_);
                item->setText(0, FromUtf8(entry.name));
                if (!entry.locals.empty()) {
                    // A local the file lacks stays on the entry: it leads to the "page
                    // cannot be found" page.
                    auto stored = catalogue_->archive().Resolve(entry.locals.front());
                    item->setData(0, kPathRole, QStringList{FromUtf8(stored ? *stored : entry.locals.front())});
                }
                add(entry.children, item);
            }
        };
    add(catalogue_->Contents(), nullptr);
    // A small tree opens whole; a large one only its first level, so that opening
    // the window does not lay out every entry at once.
    int entries = 0;
    // Counting stops once the threshold is passed, so a huge tree is not walked in full: 5000
    // entries stop the count at 2001, and only the top-level items open.
    for (QTreeWidgetItemIterator it(contents_); *it && entries <= kEntriesExpandedWhole; ++it) ++entries;
    if (entries <= kEntriesExpandedWhole) {
        contents_->expandAll();
    } else {
        for (int i = 0; i < contents_->topLevelItemCount(); ++i) contents_->topLevelItem(i)->setExpanded(true);
    }
}

// Flattens the index tree into a list indented four spaces per level. Each item's paths are
// resolved and deduplicated, so two locals naming the same stored page give a single path and no
// chooser.
void HelpViewer::FillIndex() {
    std::function<void(const std::vector<SitemapEntry>&, int)> add = [&](const std::vector<SitemapEntry>& entries,
                                                                        int depth) {
        for (const auto& entry : entries) {
            auto* item = new QListWidgetItem(QString(depth * 4, QLatin1Char(' ')) + FromUtf8(entry.name), indexList_);
            item->setData(kNameRole, FromUtf8(Folded(entry.name)));
            item->setData(kDepthRole, depth);
            QStringList paths;
            for (const auto& local : entry.locals) {
                auto stored = catalogue_->archive().Resolve(local);
                QString path = FromUtf8(stored ? *stored : local);
                if (!paths.contains(path)) paths.push_back(path);
            }
            item->setData(kPathRole, paths);
            add(entry.children, depth + 1);
        }
    };
    add(catalogue_->Index(), 0);
}

// Showing a topic from any navigation tab records it as a new history entry.
bool HelpViewer::ShowTopic(const std::string& reference) { return Navigate(reference, true); }

// Returns whether the page was found. A missing page is still recorded in history, so Back and
// Forward can return to its not-found page.
bool HelpViewer::Navigate(const std::string& reference, bool addToHistory) {
    auto stored = catalogue_->archive().Resolve(reference);
    // A page that cannot be read (a damaged file) is as missing as one not stored.
    bool found = stored && catalogue_->PageText(*stored).has_value();
    if (found) {
        QUrl url = UrlOf(*stored);
        auto hash = reference.find('#');
        // The part after '#' becomes the URL fragment, which makes the browser scroll to that
        // anchor.
        if (hash != std::string::npos) url.setFragment(FromUtf8(reference.substr(hash + 1)));
        browser_->ShowPage(url);
        currentTopic_ = *stored;
    } else {
        // currentTopic_ is cleared so that Refresh, Print and in-page jumps all treat the
        // not-found page as no topic.
        browser_->setHtml(NotFoundPage(reference));
        currentTopic_.clear();
    }
    if (addToHistory) {
        // Entries after the current position are dropped first: with history a,b,c at position 0,
        // showing d leaves a,d at position 1.
        if (!history_.empty()) history_.resize(position_ + 1);
        history_.push_back({reference});
        position_ = history_.size() - 1;
    }
    SelectInContents(currentTopic_);
    UpdateHighlights();
    UpdateActions();
    return found;
}

// Web and mail links go to services_.openUrl when one is set; javascript links are ignored; chm
// links are topics of this file; anything else is looked up in this file by its whole URL text.
void HelpViewer::FollowLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        if (services_.openUrl) services_.openUrl(ToUtf8(url.toString(QUrl::FullyEncoded)));
        return;
    }
    if (scheme == QLatin1String("javascript")) return;
    // A followed link shows its page without the search-word marks.
    highlightWords_.clear();
    if (scheme == QLatin1String(kScheme)) {
        std::string reference = ToUtf8(url.path());
        // For example, a link "#sec" on the page "/a.htm" gives "#sec" here, which becomes
        // "/a.htm#sec" on the next line.
        if (url.hasFragment()) reference += "#" + ToUtf8(url.fragment());
        // A jump inside the page shown keeps it and moves to the anchor.
        if (url.path().isEmpty() && !currentTopic_.empty()) reference = currentTopic_ + reference;
        ShowTopic(reference);
        return;
    }
    // Another help file's topic ("other.chm::/a.htm", "ms-its:...::/a.htm"), looked up in this file.
    ShowTopic(ToUtf8(url.toString()));
}

// Moves position_ first and then re-shows that entry without adding to history; Forward mirrors
// this.
void HelpViewer::Back() {
    if (!CanGoBack()) return;
    --position_;
    highlightWords_.clear();
    Navigate(history_[position_].reference, false);
}

void HelpViewer::Forward() {
    if (!CanGoForward()) return;
    ++position_;
    highlightWords_.clear();
    Navigate(history_[position_].reference, false);
}

// Uses the file's default topic and otherwise the first contents entry with a page, in tree order.
// Does nothing if neither exists, and adds the shown topic to history.
void HelpViewer::Home() {
    highlightWords_.clear();
    if (auto topic = catalogue_->DefaultTopic()) {
        ShowTopic(*topic);
        return;
    }
    for (QTreeWidgetItemIterator it(contents_); *it; ++it) {
        QStringList paths = (*it)->data(0, kPathRole).toStringList();
        if (!paths.isEmpty()) {
            ShowTopic(ToUtf8(paths.front()));
            return;
        }
    }
}

// history_ is empty only before anything has been shown; even a not-found page counts as something
// shown.
void HelpViewer::ShowDefaultTopicIfBlank() {
    if (!history_.empty()) return;
    Home();
}

void HelpViewer::UpdateActions() {
    backAction_->setEnabled(CanGoBack());
    forwardAction_->setEnabled(CanGoForward());
}

// Matches each entry's first path; when several entries name the page, the first in tree order is
// selected. An empty path clears the selection.
void HelpViewer::SelectInContents(const std::string& storedPath) {
    QString path = FromUtf8(storedPath);
    if (!storedPath.empty()) {
        for (QTreeWidgetItemIterator it(contents_); *it; ++it) {
            QStringList paths = (*it)->data(0, kPathRole).toStringList();
            if (!paths.isEmpty() && paths.front() == path) {
                contents_->setCurrentItem(*it);
                return;
            }
        }
    }
    // A topic without a contents entry: nothing stays highlighted.
    contents_->setCurrentItem(nullptr);
    contents_->clearSelection();
}

void HelpViewer::SetNavigationShown(bool shown) {
    tabs_->setVisible(shown);
    hideAction_->setText(shown ? QStringLiteral("Hide") : QStringLiteral("Show"));
    hideAction_->setIcon(style()->standardIcon(shown ? QStyle::SP_ArrowLeft : QStyle::SP_ArrowRight));
}

// Positive steps enlarge the text and negative ones shrink it; zero changes nothing.
void HelpViewer::ChangeTextSize(int steps) {
    if (steps > 0) browser_->zoomIn(steps);
    if (steps < 0) browser_->zoomOut(-steps);
}

// Collects the shown topic, then the first path of each descendant of the selected entry in
// depth-first order, skipping paths already taken. Unreadable pages are skipped. When no topic is
// shown, the browser's current HTML is printed instead.
void HelpViewer::PrintTo(QPrinter& printer, bool withSubtopics) {
    std::vector<std::string> topics;
    if (!currentTopic_.empty()) topics.push_back(currentTopic_);
    QTreeWidgetItem* entry = contents_->currentItem();
    if (withSubtopics && entry != nullptr) {
        std::function<void(QTreeWidgetItem*)> collect = [&](QTreeWidgetItem* item) {
            for (int i = 0; i < item->childCount(); ++i) {
                QStringList paths = item->child(i)->data(0, kPathRole).toStringList();
                if (!paths.isEmpty()) {
                    std::string path = ToUtf8(paths.front());
                    if (std::find(topics.begin(), topics.end(), path) == topics.end()) topics.push_back(path);
                }
                collect(item->child(i));
            }
        };
        collect(entry);
    }
    // This document loads images from the help file, which the chm URLs written below point to.
    PrintDocument document(*catalogue_);
    document.setDefaultFont(browser_->font());
    QString html;
    for (std::size_t i = 0; i < topics.size(); ++i) {
        auto page = catalogue_->PageText(topics[i]);
        if (!page) continue;
        // Each topic starts on a page of its own; its images resolve against its path.
        QString body = FromUtf8(WithoutScripts(*page));
        QUrl base = UrlOf(topics[i]);
        // The print document has no base URL, so each src value (group 2) is rewritten against the
        // topic's URL: on "/sub/a.htm", src="img/p.gif" becomes chm:/sub/img/p.gif.
        static const QRegularExpression source(QStringLiteral("(src\\s*=\\s*[\"']?)([^\"'\\s>]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        QString resolved;
        qsizetype last = 0;
        for (auto it = source.globalMatch(body); it.hasNext();) {
            auto match = it.next();
            // Copies the text up to the value, then the resolved value; last moves past each value
            // so that nothing is copied twice.
            resolved += body.mid(last, match.capturedStart(2) - last);
            resolved += base.resolved(QUrl(match.captured(2))).toString();
            last = match.capturedEnd(2);
        }
        resolved += body.mid(last);
        // Every topic after the first starts on a new printed page.
        if (i > 0) html += QStringLiteral("<div style=\"page-break-before: always\"></div>");
        html += resolved;
    }
    if (topics.empty()) html = browser_->toHtml();
    document.setHtml(html);
    document.print(&printer);
}

void HelpViewer::ShowFindBar() {
    findBar_->show();
    findBox_->setFocus();
    findBox_->selectAll();
}

// Stores the text, re-marks every match, and moves the cursor to the top so that the first match
// found is the first in the page. Empty text clears the marks and the status.
void HelpViewer::Find(const QString& text) {
    findText_ = text;
    UpdateHighlights();
    QTextCursor start(browser_->document());
    browser_->setTextCursor(start);
    if (!text.isEmpty()) FindNext(false);
}

// Searches from the browser's cursor; the match becomes the new cursor, so repeated calls step
// through matches.
void HelpViewer::FindNext(bool backwards) {
    if (findText_.isEmpty()) return;
    QTextDocument::FindFlags flags;
    if (backwards) flags |= QTextDocument::FindBackward;
    QTextCursor found = browser_->document()->find(findText_, browser_->textCursor(), flags);
    // No match past the cursor: forward searches restart at the top and backward ones at the end,
    // so the last match wraps to the first.
    if (found.isNull()) {
        // Past the last match: start again at the other end.
        QTextCursor wrap(browser_->document());
        if (backwards) wrap.movePosition(QTextCursor::End);
        found = browser_->document()->find(findText_, wrap, flags);
    }
    if (!found.isNull()) browser_->setTextCursor(found);
}

// Rebuilds every mark from scratch, search words in yellow and find matches in orange, so it must
// run after each page change; it also sets the match count shown in the find bar.
void HelpViewer::UpdateHighlights() {
    QList<QTextEdit::ExtraSelection> selections;
    auto mark = [&](const QTextCursor& cursor, const QColor& colour) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = cursor;
        selection.format.setBackground(colour);
        selection.format.setForeground(Qt::black);
        selections.push_back(selection);
    };
    QTextDocument* document = browser_->document();
    // The search words, whole or as prefixes.
    for (const SearchWord& word : highlightWords_) {
        // Whole words, or prefixes; in scripts without spaces, the text wherever it is.
        const QString text = QRegularExpression::escape(FromUtf8(word.text));
        // For example, "print" as a prefix gives \bprint\w*, which also marks "printer", while an
        // exact word gives \bprint\b. When WrittenWithoutSpaces holds, the escaped text alone is
        // used and matches anywhere.
        const QString pattern = WrittenWithoutSpaces(word.text) ? text
                                : word.prefix ? QStringLiteral("\\b%1\\w*").arg(text)
                                              : QStringLiteral("\\b%1\\b").arg(text);
        QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::UseUnicodePropertiesOption);
        // Each search starts after the previous match, so every match is marked once.
        for (QTextCursor at = document->find(expression); !at.isNull(); at = document->find(expression, at)) {
            mark(at, QColor(255, 255, 0));
        }
    }
    int matches = 0;
    if (!findText_.isEmpty()) {
        // Default find flags make this plain text and case-insensitive, the same as FindNext.
        for (QTextCursor at = document->find(findText_); !at.isNull(); at = document->find(findText_, at)) {
            mark(at, QColor(255, 200, 80));
            ++matches;
        }
    }
    browser_->setExtraSelections(selections);
    findStatus_->setText(findText_.isEmpty() ? QString()
                         : matches == 0      ? QStringLiteral("No matches")
                         : matches == 1      ? QStringLiteral("1 match")
                                             : QStringLiteral("%1 matches").arg(matches));
}

// Returns the text of each mark, search words first and then find matches, in document order
// within each group.
QStringList HelpViewer::HighlightedTexts() const {
    QStringList texts;
    for (const auto& selection : browser_->extraSelections()) texts.push_back(selection.cursor.selectedText());
    return texts;
}

void HelpViewer::ShowTab(Tab tab) { tabs_->setCurrentIndex(static_cast<int>(tab)); }

HelpViewer::Tab HelpViewer::CurrentTab() const { return static_cast<Tab>(tabs_->currentIndex()); }

// The box is set only when its text differs, so typing does not reset the cursor position inside
// it.
void HelpViewer::ShowIndex(const std::string& keyword) {
    ShowTab(Tab::Index);
    if (ToUtf8(indexBox_->text()) != keyword) indexBox_->setText(FromUtf8(keyword));
    if (keyword.empty()) return;
    // The first keyword of the top level that begins with the text, case ignored;
    // else the first at any level.
    const QString wanted = FromUtf8(Folded(keyword));
    QListWidgetItem* found = nullptr;
    for (int row = 0; row < indexList_->count(); ++row) {
        QListWidgetItem* item = indexList_->item(row);
        // For example, "pri" against "print" at level 1 followed by "Printer" at level 0 picks
        // "Printer"; with no top-level match, "print" would be picked.
        if (!item->data(kNameRole).toString().startsWith(wanted)) continue;
        if (item->data(kDepthRole).toInt() == 0) {
            found = item;
            break;
        }
        if (found == nullptr) found = item;
    }
    if (found != nullptr) {
        indexList_->setCurrentItem(found);
        indexList_->scrollToItem(found, QAbstractItemView::PositionAtTop);
    }
}

void HelpViewer::DisplayIndexSelection() {
    QListWidgetItem* item = indexList_->currentItem();
    if (item == nullptr) return;
    std::vector<std::string> paths;
    for (const QString& path : item->data(kPathRole).toStringList()) paths.push_back(ToUtf8(path));
    OpenTopics(paths);
}

// No paths opens nothing, one path opens directly, and several open the chooser; the marks are
// cleared even when nothing opens.
void HelpViewer::OpenTopics(const std::vector<std::string>& paths) {
    highlightWords_.clear();
    if (paths.empty()) return;
    if (paths.size() == 1) {
        ShowTopic(paths.front());
        return;
    }
    if (auto chosen = ChooseTopic(this, *catalogue_, paths)) ShowTopic(*chosen);
}

// A modal list of the pages' titles with the first row preselected; activating a row accepts it.
// Returns the chosen path, or nothing when cancelled.
std::optional<std::string> ChooseTopic(QWidget* parent, HelpCatalogue& catalogue,
                                       const std::vector<std::string>& paths) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("Topics Found"));
    dialog.setWindowTitle(QStringLiteral("Topics Found"));
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(new QLabel(QStringLiteral("Click a topic, then click Display.")));
    auto* list = new QListWidget;
    for (const auto& path : paths) {
        auto* item = new QListWidgetItem(FromUtf8(catalogue.TitleOf(path)), list);
        item->setData(kPathRole, FromUtf8(path));
    }
    list->setCurrentRow(0);
    column->addWidget(list);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Display"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    dialog.resize(360, 240);
    if (dialog.exec() != QDialog::Accepted || list->currentItem() == nullptr) return std::nullopt;
    return ToUtf8(list->currentItem()->data(kPathRole).toString());
}

void HelpViewer::ShowSearch(const std::string& query, bool execute) {
    ShowTab(Tab::Search);
    searchBox_->setText(FromUtf8(query));
    // An empty query only fills the box and does not search.
    if (execute && !query.empty()) RunSearch();
}

// Builds the search topics on a worker thread while a nested event loop keeps the window
// responsive. indexingLoop_ is set while waiting, so RunSearch refuses to start again and
// StopPreparingSearch can end the wait. Returns false when the topics did not become ready, e.g.
// after a stop.
bool HelpViewer::PrepareSearch() {
    QEventLoop waiting;
    indexingLoop_ = &waiting;
    stopIndexing_ = false;
    searchProgress_->setText(QStringLiteral("Preparing the search..."));
    searchProgress_->show();
    searchIndexer_ = std::thread([this, catalogue = catalogue_] {
        // The window hears of every whole per cent.
        catalogue->BuildTopics([this](std::size_t done, std::size_t total) {
            // Reports each whole per cent once: with 400 topics, 4 done gives 1 against 0 and is
            // reported, and 5 done gives 1 against 1 and is not.
            if (done == 0 || done * 100 / total != (done - 1) * 100 / total) {
                QMetaObject::invokeMethod(
                    this,
                    [this, done, total] {
                        searchProgress_->setText(
                            QStringLiteral("Preparing the search: %1 of %2 topics read").arg(done).arg(total));
                    },
                    Qt::QueuedConnection);
            }
            // Returns false once a stop was asked for, which is how the worker learns of it.
            return !stopIndexing_.load();
        });
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The queued call can arrive after PrepareSearch has returned and cleared the
                // pointer; the check keeps it from touching a finished loop.
                if (indexingLoop_ != nullptr) indexingLoop_->quit();
            },
            Qt::QueuedConnection);
    });
    waiting.exec();
    indexingLoop_ = nullptr;
    // After an early quit, this join waits until the worker has seen the stop flag and finished.
    if (searchIndexer_.joinable()) searchIndexer_.join();
    searchProgress_->hide();
    return catalogue_->TopicsReady();
}

// Safe to call when nothing is being prepared: the flag is reset at the start of each preparation.
void HelpViewer::StopPreparingSearch() {
    stopIndexing_ = true;
    if (indexingLoop_ != nullptr) indexingLoop_->quit();
}

void HelpViewer::RunSearch() {
    // A search asked for while the topics are being read is the one under way.
    if (indexingLoop_ != nullptr) return;
    // Topics are built on the first search only; when building fails or is stopped, the results
    // list keeps its old contents.
    if (!catalogue_->TopicsReady() && !PrepareSearch()) return;
    searchResults_->clear();
    for (const auto& hit : catalogue_->Search(ToUtf8(searchBox_->text()), titlesOnly_->isChecked())) {
        auto* item = new QListWidgetItem(FromUtf8(hit.title), searchResults_);
        item->setData(kPathRole, FromUtf8(hit.path));
    }
    // Selecting the first hit lets Display open it without a click.
    if (searchResults_->count() > 0) searchResults_->setCurrentRow(0);
}

// The settings value name, e.g. "x.chm>default" for the help file x.chm with no window name.
std::string HelpViewer::PlaceName() const {
    return catalogue_->archive().path() + ">" + (windowName_.empty() ? std::string("default") : windowName_);
}

// Nothing remembered: the file's own definition of the window type, when it has one.
void HelpViewer::UseWindowDefinition() {
    const ChmArchive& archive = catalogue_->archive();
    auto window = archive.Window(windowName_.empty() ? archive.DefaultWindow() : windowName_);
    if (!window) return;
    if (!window->caption.empty()) setWindowTitle(FromUtf8(window->caption));
    // For example, left 100 and right 860 give a width of 760.
    const int width = window->right - window->left;
    const int height = window->bottom - window->top;
    // Frames outside 200..10000 wide or 150..10000 tall are ignored, keeping the 760x520 default.
    if (width >= 200 && height >= 150 && width <= 10000 && height <= 10000) {
        resize(width, height);
        move(window->left, window->top);
    }
    // The pane width is applied later by showEvent, once the splitter has its size.
    if (window->navigationWidth > 0 && window->navigationWidth < 2000) rememberedPane_ = window->navigationWidth;
}

// A remembered place takes priority over the file's own window definition.
void HelpViewer::RestorePlace() {
    if (auto place = RememberedPlace()) {
        resize(place->frame.size());
        move(place->frame.topLeft());
        rememberedPane_ = place->pane;
    } else {
        UseWindowDefinition();
    }
}

// The window's place as last left, read from the settings store: nothing when none was
// remembered or what is there does not read as one.
std::optional<HelpViewer::WindowPlace> HelpViewer::RememberedPlace() {
    if (services_.settings == nullptr) return std::nullopt;
    using namespace registry;
    HKEY key = 0;
    if (services_.settings->RegOpenKeyExA(kCurrentUser, kViewerSettingsKey, 0, kKeyQueryValue, &key) !=
        kSuccess) {
        return std::nullopt;
    }
    char data[256] = {};
    // One byte less than the buffer, so the zero-filled last byte always ends the string.
    DWORD size = sizeof data - 1, type = 0;
    LONG read = services_.settings->RegQueryValueExA(key, PlaceName().c_str(), nullptr, &type,
                                                      reinterpret_cast<BYTE*>(data), &size);
    services_.settings->RegCloseKey(key);
    if (read != kSuccess || type != kTypeString) return std::nullopt;
    const QStringList parts = QString::fromLatin1(data).trimmed().split(QLatin1Char(','));
    if (parts.size() != 5) return std::nullopt;
    int numbers[5];
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok) return std::nullopt;
    }
    // Width and height must lie in 100..10000 and the pane must not be negative; the position is
    // not checked.
    if (numbers[2] < 100 || numbers[3] < 100 || numbers[2] > 10000 || numbers[3] > 10000 || numbers[4] < 0) {
        return std::nullopt;
    }
    return WindowPlace{QRect(numbers[0], numbers[1], numbers[2], numbers[3]), numbers[4]};
}

// Creates the settings key when it is missing. The stored length includes the terminating zero.
void HelpViewer::RememberPlace() const {
    if (services_.settings == nullptr) return;
    using namespace registry;
    HKEY key = 0;
    if (services_.settings->RegCreateKeyA(kCurrentUser, kViewerSettingsKey, &key) != kSuccess) return;
    // isHidden is also checked because the window may no longer be visible when it is closing; a
    // hidden navigation pane is stored as 0, which showEvent does not apply.
    const int pane = tabs_->isVisible() || !tabs_->isHidden() ? splitter_->sizes().value(0) : 0;
    const std::string text = PlaceText(QRect(pos(), size()), pane).toStdString();
    services_.settings->RegSetValueExA(key, PlaceName().c_str(), 0, kTypeString, reinterpret_cast<const BYTE*>(text.c_str()),
                                       static_cast<DWORD>(text.size() + 1));
    services_.settings->RegCloseKey(key);
}

}  // namespace relaydesk::viewer
