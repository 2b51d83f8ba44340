#include "viewer/HelpViewer.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "viewer/HelpText.h"

namespace relaydesk::viewer {

namespace {

constexpr const char* kScheme = "chm";
constexpr int kPathRole = Qt::UserRole;

QUrl UrlOf(const std::string& storedPath) {
    QUrl url;
    url.setScheme(kScheme);
    url.setPath(FromAnsi(storedPath));
    return url;
}

}  // namespace

// The topic pane: pages and images come from the help file. A link to another help
// file's topic ("other.chm::/a.htm", "ms-its:…::/a.htm") is looked up in this file.
class TopicBrowser : public QTextBrowser {
public:
    explicit TopicBrowser(HelpViewer& viewer) : QTextBrowser(&viewer), viewer_(viewer) {
        setOpenLinks(true);
        setOpenExternalLinks(false);
    }

    QVariant loadResource(int type, const QUrl& url) override {
        if (url.scheme() != kScheme) return {};
        auto bytes = viewer_.catalogue().archive().Read(ToAnsi(url.path()));
        if (!bytes) return {};
        if (type == QTextDocument::HtmlResource) return PageText(*bytes);
        return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
    }

protected:
    void doSetSource(const QUrl& url, QTextDocument::ResourceType type) override {
        QUrl target = url;
        if (url.scheme() != kScheme) {
            std::string text = ToAnsi(url.toString());
            if (text.find("::") == std::string::npos && !url.isRelative()) return;  // outside the file
            auto stored = viewer_.catalogue().archive().Resolve(text);
            if (!stored) return;
            target = UrlOf(*stored);
            target.setFragment(url.fragment());
        }
        QTextBrowser::doSetSource(target, type);
        viewer_.TopicShown(ToAnsi(target.path()));
    }

private:
    HelpViewer& viewer_;
};

HelpViewer::HelpViewer(std::shared_ptr<HelpCatalogue> catalogue, std::string windowName, QWidget* parent)
    : QWidget(parent, Qt::Window), catalogue_(std::move(catalogue)), windowName_(std::move(windowName)) {
    setAttribute(Qt::WA_DeleteOnClose);
    std::string title = catalogue_->archive().Title();
    setWindowTitle(title.empty() ? QStringLiteral("Help") : FromAnsi(title));
    resize(760, 520);

    tabs_ = new QTabWidget;
    contents_ = new QTreeWidget;
    contents_->setHeaderHidden(true);
    tabs_->addTab(contents_, QStringLiteral("Contents"));

    auto* indexPage = new QWidget;
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexBox_ = new QLineEdit;
    indexList_ = new QListWidget;
    indexLayout->addWidget(indexBox_);
    indexLayout->addWidget(indexList_);
    tabs_->addTab(indexPage, QStringLiteral("Index"));

    auto* searchPage = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchPage);
    auto* queryRow = new QHBoxLayout;
    searchBox_ = new QLineEdit;
    searchButton_ = new QPushButton(QStringLiteral("List Topics"));
    queryRow->addWidget(searchBox_);
    queryRow->addWidget(searchButton_);
    searchResults_ = new QListWidget;
    searchLayout->addLayout(queryRow);
    searchLayout->addWidget(searchResults_);
    tabs_->addTab(searchPage, QStringLiteral("Search"));

    browser_ = new TopicBrowser(*this);
    auto* splitter = new QSplitter;
    splitter->addWidget(tabs_);
    splitter->addWidget(browser_);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({220, 540});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    auto openItemPath = [this](const QVariant& path) {
        if (path.isValid()) ShowTopic(ToAnsi(path.toString()));
    };
    connect(contents_, &QTreeWidget::itemActivated, this,
            [openItemPath](QTreeWidgetItem* item) { openItemPath(item->data(0, kPathRole)); });
    connect(contents_, &QTreeWidget::itemClicked, this,
            [openItemPath](QTreeWidgetItem* item) { openItemPath(item->data(0, kPathRole)); });
    connect(indexList_, &QListWidget::itemActivated, this,
            [openItemPath](QListWidgetItem* item) { openItemPath(item->data(kPathRole)); });
    connect(searchResults_, &QListWidget::itemActivated, this,
            [openItemPath](QListWidgetItem* item) { openItemPath(item->data(kPathRole)); });
    connect(indexBox_, &QLineEdit::textEdited, this, [this](const QString& text) {
        auto matches = indexList_->findItems(text, Qt::MatchStartsWith);
        if (!matches.isEmpty()) indexList_->setCurrentItem(matches.first());
    });
    connect(searchButton_, &QPushButton::clicked, this, [this] { RunSearch(); });
    connect(searchBox_, &QLineEdit::returnPressed, this, [this] { RunSearch(); });

    FillContents();
    FillIndex();
}

HelpViewer::~HelpViewer() = default;

QTextBrowser* HelpViewer::topicPane() const { return browser_; }

void HelpViewer::FillContents() {
    std::function<void(const std::vector<SitemapEntry>&, QTreeWidgetItem*)> add =
        [&](const std::vector<SitemapEntry>& entries, QTreeWidgetItem* parent) {
            for (const auto& entry : entries) {
                auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(contents_);
                item->setText(0, FromAnsi(entry.name));
                if (!entry.locals.empty()) {
                    if (auto stored = catalogue_->archive().Resolve(entry.locals.front())) {
                        item->setData(0, kPathRole, FromAnsi(*stored));
                    }
                }
                add(entry.children, item);
            }
        };
    add(catalogue_->Contents(), nullptr);
    contents_->expandAll();
}

void HelpViewer::FillIndex() {
    std::function<void(const std::vector<SitemapEntry>&, int)> add = [&](const std::vector<SitemapEntry>& entries,
                                                                        int depth) {
        for (const auto& entry : entries) {
            auto* item = new QListWidgetItem(QString(depth * 4, QLatin1Char(' ')) + FromAnsi(entry.name), indexList_);
            for (const auto& local : entry.locals) {
                if (auto stored = catalogue_->archive().Resolve(local)) {
                    item->setData(kPathRole, FromAnsi(*stored));
                    break;
                }
            }
            add(entry.children, depth + 1);
        }
    };
    add(catalogue_->Index(), 0);
}

bool HelpViewer::ShowTopic(const std::string& reference) {
    auto stored = catalogue_->archive().Resolve(reference);
    if (!stored) {
        browser_->setHtml(QStringLiteral("<h3>The page cannot be found</h3><p>%1 is not part of this help file.</p>")
                              .arg(FromAnsi(reference).toHtmlEscaped()));
        currentTopic_.clear();
        return false;
    }
    QUrl url = UrlOf(*stored);
    auto hash = reference.find('#');
    if (hash != std::string::npos) url.setFragment(FromAnsi(reference.substr(hash + 1)));
    browser_->setSource(url);
    return true;
}

void HelpViewer::ShowDefaultTopicIfBlank() {
    if (!currentTopic_.empty()) return;
    if (auto topic = catalogue_->DefaultTopic()) {
        ShowTopic(*topic);
    } else if (!catalogue_->archive().Files().empty()) {
        // No default topic: the first page of the contents, else the first stored page.
        for (QTreeWidgetItemIterator it(contents_); *it; ++it) {
            QVariant path = (*it)->data(0, kPathRole);
            if (path.isValid()) {
                ShowTopic(ToAnsi(path.toString()));
                return;
            }
        }
    }
}

void HelpViewer::TopicShown(const std::string& storedPath) {
    currentTopic_ = storedPath;
    SelectInContents(storedPath);
}

void HelpViewer::SelectInContents(const std::string& storedPath) {
    QString path = FromAnsi(storedPath);
    for (QTreeWidgetItemIterator it(contents_); *it; ++it) {
        if ((*it)->data(0, kPathRole).toString() == path) {
            contents_->setCurrentItem(*it);
            return;
        }
    }
}

void HelpViewer::ShowTab(Tab tab) { tabs_->setCurrentIndex(static_cast<int>(tab)); }

HelpViewer::Tab HelpViewer::CurrentTab() const { return static_cast<Tab>(tabs_->currentIndex()); }

void HelpViewer::ShowIndex(const std::string& keyword) {
    ShowTab(Tab::Index);
    indexBox_->setText(FromAnsi(keyword));
    if (keyword.empty()) return;
    auto matches = indexList_->findItems(FromAnsi(keyword), Qt::MatchStartsWith);
    if (!matches.isEmpty()) indexList_->setCurrentItem(matches.first());
}

void HelpViewer::ShowSearch(const std::string& query, bool execute) {
    ShowTab(Tab::Search);
    searchBox_->setText(FromAnsi(query));
    if (execute && !query.empty()) RunSearch();
}

void HelpViewer::RunSearch() {
    searchResults_->clear();
    for (const auto& path : catalogue_->Search(ToAnsi(searchBox_->text()))) {
        auto* item = new QListWidgetItem(FromAnsi(catalogue_->TitleOf(path)), searchResults_);
        item->setData(kPathRole, FromAnsi(path));
    }
    searchResults_->sortItems();
    if (searchResults_->count() > 0) searchResults_->setCurrentRow(0);
}

}  // namespace relaydesk::viewer
