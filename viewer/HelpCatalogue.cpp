/*
 * Gathers a help file's contents, index and searchable topics from its archive, each built on
 * first request and then kept. The contents and index site maps are parsed once and cached. The
 * topic list is built under a mutex by reading every page in storage order, then kept in listed
 * order. Each page gives a title, folded words, folded text, keywords and associative links.
 * Keyword, associative-link and full-text look-ups all go through Topics(), which builds the list
 * first if no earlier call has.
 */
#include "viewer/HelpCatalogue.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <functional>

#include "viewer/TextDecoding.h"

namespace relaydesk::viewer {
namespace {

// A path is a page only by its last extension, ignoring ASCII case: "/a/B.HTM" is one,
// "/a.htm.bak" and "/readme" are not.
bool IsPage(const std::string& path) {
    auto dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ending = path.substr(dot);
    return SameName(ending, ".htm") || SameName(ending, ".html");
}

// Depth first, each entry before its children; ParseSitemap nests no deeper than
// kDeepestSitemapLevel, which bounds the recursion.
void ForEachEntry(const std::vector<SitemapEntry>& entries, const std::function<void(const SitemapEntry&)>& visit) {
    for (const auto& entry : entries) {
        visit(entry);
        ForEachEntry(entry.children, visit);
    }
}

bool UnspacedCharacter(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF66 && c <= 0xFF9F);
}

// The folded words of a text: runs of letters and digits.
std::vector<std::string> WordsOf(const std::string& text) {
    std::vector<std::string> words;
    QString current;
    const QString folded = QString::fromStdString(text).toCaseFolded();
    for (QChar c : folded) {
        // Marks keep combining accents inside a word and surrogates keep characters beyond the BMP
        // whole; SearchWords uses the same rule, so query words and topic words split alike.
        if (c.isLetterOrNumber() || c.isMark() || c.isSurrogate()) {
            current += c;
        } else if (!current.isEmpty()) {
            words.push_back(current.toStdString());
            current.clear();
        }
    }
    // The last word has no separator after it to push it.
    if (!current.isEmpty()) words.push_back(current.toStdString());
    return words;
}

int CountMatches(const std::vector<std::string>& words, const SearchWord& wanted) {
    return static_cast<int>(std::count_if(words.begin(), words.end(), [&](const std::string& w) {
        // A prefix word "print" (from "print*") matches "print" and "printer"; otherwise the
        // folded word must be equal.
        return wanted.prefix ? w.rfind(wanted.text, 0) == 0 : w == wanted.text;
    }));
}

int CountInside(const std::string& text, const std::string& part) {
    int count = 0;
    // Counts occurrences that do not overlap: "aa" occurs twice in "aaaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

}  // namespace

bool WrittenWithoutSpaces(const std::string& word) {
    const auto characters = QString::fromStdString(word).toUcs4();
    // toUcs4 joins surrogate pairs, so each code point is tested once against the ranges.
    return std::any_of(characters.begin(), characters.end(), UnspacedCharacter);
}

std::string Folded(const std::string& text) { return QString::fromStdString(text).toCaseFolded().toStdString(); }

std::vector<SearchWord> SearchWords(const std::string& query) {
    std::vector<SearchWord> words;
    QString current;
    const QString folded = QString::fromStdString(query).toCaseFolded();
    // One step past the end reads as a space, so the last word is pushed like the others; "net*
    // help" gives "net" as a prefix and "help" as a whole word.
    for (qsizetype at = 0; at <= folded.size(); ++at) {
        QChar c = at < folded.size() ? folded[at] : QChar(u' ');
        if (c.isLetterOrNumber() || c.isMark() || c.isSurrogate()) {
            current += c;
            continue;
        }
        // A "*" right after a word makes it a prefix.
        if (!current.isEmpty()) words.push_back({current.toStdString(), c == u'*'});
        current.clear();
    }
    return words;
}

HelpCatalogue::HelpCatalogue(std::unique_ptr<ChmArchive> archive) : archive_(std::move(archive)) {}

std::optional<std::string> HelpCatalogue::PageText(const std::string& storedPath) const {
    auto bytes = archive_->Read(storedPath);
    if (!bytes) return std::nullopt;
    // Nothing when the archive cannot read the path; otherwise the bytes are decoded with the
    // archive's encoding name.
    return PageToUtf8(*bytes, archive_->Encoding());
}

std::vector<SitemapEntry> HelpCatalogue::ReadSitemap(const std::string& file) const {
    // An empty file name skips reading, and a missing sitemap gives an empty tree rather than an
    // error.
    auto html = file.empty() ? std::nullopt : PageText(file);
    // The contents and index of a file not in Windows-1252 may spell its code page's
    // bytes as Latin-1 references.
    const std::string& codePage = archive_->Encoding();
    // For a Windows-1252 file the empty page name leaves Latin-1 references as their own
    // characters.
    return html ? ParseSitemap(*html, codePage == "CP1252" ? std::string() : codePage) : std::vector<SitemapEntry>{};
}

const std::vector<SitemapEntry>& HelpCatalogue::Contents() {
    // Kept after the first call even when empty, so a missing contents file is not read again.
    if (!contents_) contents_ = ReadSitemap(archive_->ContentsFile());
    return *contents_;
}

const std::vector<SitemapEntry>& HelpCatalogue::Index() {
    if (!index_) index_ = ReadSitemap(archive_->IndexFile());
    return *index_;
}

bool HelpCatalogue::BuildTopics(const std::function<bool(std::size_t, std::size_t)>& progress) {
    // The lock is held for the whole build, so a second caller waits and then returns at once on
    // topicsReady_.
    std::lock_guard<std::mutex> lock(building_);
    if (topicsReady_) return true;
    // Read in the order stored; kept in the order listed.
    std::map<std::string, std::size_t> listed;
    for (const auto& path : archive_->Files()) {
        if (IsPage(path)) listed.emplace(path, listed.size());
    }
    std::vector<std::string> pages;
    for (const auto& path : archive_->FilesInStorageOrder()) {
        if (listed.count(path) > 0) pages.push_back(path);
    }
    // One slot per listed page, indexed by listed position, so topics end in Files() order
    // whatever order they are read in; pages that fail to read leave their slot empty.
    std::vector<std::optional<Topic>> read(listed.size());
    for (std::size_t done = 0; done < pages.size(); ++done) {
        // For three pages progress hears (0,3), (1,3), (2,3), then (3,3) after the loop; false
        // leaves topics_ empty and topicsReady_ false, so a later call starts over.
        if (progress && !progress(done, pages.size())) return false;
        const std::string& path = pages[done];
        auto html = PageText(path);
        if (!html) continue;
        std::string text = SearchableText(*html);
        // Fields in declaration order; titleWords is filled next because it needs the title.
        Topic topic{path, TopicTitle(*html), WordsOf(text), {}, Folded(text), {}, {}};
        topic.titleWords = WordsOf(topic.title);
        // A value may list several ";"-separated names; each is folded so look-ups compare folded
        // names.
        for (const auto& list : ParamValues(*html, "Keyword")) {
            for (auto& name : SplitNames(list)) topic.keywords.push_back(Folded(name));
        }
        for (const auto& list : ParamValues(*html, "ALink Name")) {
            for (auto& name : SplitNames(list)) topic.aLinks.push_back(Folded(name));
        }
        read[listed.at(path)] = std::move(topic);
    }
    if (progress) progress(pages.size(), pages.size());
    for (auto& topic : read) {
        if (topic) topics_.push_back(std::move(*topic));
    }
    // Set only after topics_ is filled; TopicsReady() reads it atomically.
    topicsReady_ = true;
    return true;
}

const std::vector<HelpCatalogue::Topic>& HelpCatalogue::Topics() {
    BuildTopics({});
    return topics_;
}

void HelpCatalogue::AddResolved(std::vector<std::string>& found, const std::string& reference) const {
    auto path = archive_->Resolve(reference);
    // A reference the archive cannot resolve is dropped; the linear check keeps the first-found
    // order without repeats.
    if (path && std::find(found.begin(), found.end(), *path) == found.end()) found.push_back(*path);
}

std::vector<std::string> HelpCatalogue::FindKeywords(const std::string& names) {
    std::vector<std::string> found;
    for (const auto& name : SplitNames(names)) {
        const std::string wanted = Folded(name);
        // For each name the index is searched at every level first, adding all locals of a
        // matching entry; the topics' keyword params come after.
        ForEachEntry(Index(), [&](const SitemapEntry& entry) {
            if (Folded(entry.name) != wanted) return;
            for (const auto& local : entry.locals) AddResolved(found, local);
        });
        for (const auto& topic : Topics()) {
            if (std::find(topic.keywords.begin(), topic.keywords.end(), wanted) != topic.keywords.end()) {
                AddResolved(found, topic.path);
            }
        }
    }
    return found;
}

std::vector<std::string> HelpCatalogue::FindALinks(const std::string& names) {
    std::vector<std::string> found;
    for (const auto& name : SplitNames(names)) {
        const std::string wanted = Folded(name);
        for (const auto& topic : Topics()) {
            if (std::find(topic.aLinks.begin(), topic.aLinks.end(), wanted) != topic.aLinks.end()) {
                AddResolved(found, topic.path);
            }
        }
    }
    return found;
}

std::vector<SearchHit> HelpCatalogue::Search(const std::string& query, bool titlesOnly) {
    const auto words = SearchWords(query);
    std::vector<SearchHit> found;
    if (words.empty()) return found;
    for (const auto& topic : Topics()) {
        // An untitled topic shows its path without the "/": "/intro.htm" gives "intro.htm".
        SearchHit hit{topic.path, topic.title.empty() ? topic.path.substr(1) : topic.title, false, 0};
        bool all = true;
        for (const auto& word : words) {
            int inTitle = 0, inText = 0;
            // Words of scripts without spaces are counted as substrings of the folded title and
            // text, ignoring the prefix flag; other words match whole or as prefixes.
            if (WrittenWithoutSpaces(word.text)) {
                inTitle = CountInside(Folded(topic.title), word.text);
                inText = CountInside(topic.foldedText, word.text);
            } else {
                inTitle = CountMatches(topic.titleWords, word);
                inText = CountMatches(topic.words, word);
            }
            // With titlesOnly only the title counts, so a word found only in the text rejects the
            // topic.
            if (titlesOnly) inText = 0;
            // Every query word must occur; the first missing one rejects the topic.
            if (inTitle + inText == 0) {
                all = false;
                break;
            }
            hit.inTitle = hit.inTitle || inTitle > 0;
            // "print setup" with "Print Setup" as title and 3 and 2 text hits gives 1+3 plus 1+2,
            // so hits is 7 and inTitle is true.
            hit.hits += inTitle + inText;
        }
        if (all) found.push_back(std::move(hit));
    }
    // Stable, so topics that tie on all three keys keep their listed order.
    std::stable_sort(found.begin(), found.end(), [](const SearchHit& a, const SearchHit& b) {
        if (a.inTitle != b.inTitle) return a.inTitle;
        if (a.hits != b.hits) return a.hits > b.hits;
        return QString::fromStdString(a.title).localeAwareCompare(QString::fromStdString(b.title)) < 0;
    });
    return found;
}

std::string HelpCatalogue::TitleOf(const std::string& storedPath) {
    for (const auto& topic : Topics()) {
        if (topic.path == storedPath) return topic.title.empty() ? storedPath.substr(1) : topic.title;
    }
    // A path with no topic still gets a title from its path; an empty path is returned as is,
    // since substr(1) would throw on it.
    return storedPath.empty() ? storedPath : storedPath.substr(1);
}

std::optional<std::string> HelpCatalogue::DefaultTopic() const {
    // An empty default topic gives nothing; otherwise Resolve decides whether it names a stored
    // file.
    if (archive_->DefaultTopic().empty()) return std::nullopt;
    return archive_->Resolve(archive_->DefaultTopic());
}

}  // namespace relaydesk::viewer
