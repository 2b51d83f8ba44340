#pragma once
// What a help file offers a reader, gathered from its archive: the contents tree, the
// index, the keyword and associative-link names, and the topics with their titles and
// searchable text. Built once per opened file, on first use of each part; the topics
// (the search's index) may be built on another thread (BuildTopics). Every text
// is UTF-8: pages and site maps are decoded in the charset they declare, else in the
// code page of the file's language.
#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "viewer/ChmArchive.h"
#include "viewer/HelpMarkup.h"

namespace relaydesk::viewer {

// One topic that a search found.
struct SearchHit {
    std::string path;   // stored path
    std::string title;  // its title, or its path without the "/" when it has none
    bool inTitle = false;  // a search word is in the title
    int hits = 0;          // how often the search words occur in the title and text
};

// The words of a search query, folded for comparison: "word" matches the whole word,
// "word*" every word that begins with it.
struct SearchWord {
    std::string text;  // case-folded, without the "*"
    bool prefix = false;
};
std::vector<SearchWord> SearchWords(const std::string& query);

// True when the word holds Han, kana or Hangul: scripts written without spaces, whose
// words are found inside the text rather than as whole words.
bool WrittenWithoutSpaces(const std::string& word);

// Case-folded (Unicode), for comparing names and words.
std::string Folded(const std::string& text);

class HelpCatalogue {
public:
    explicit HelpCatalogue(std::unique_ptr<ChmArchive> archive);

    const ChmArchive& archive() const { return *archive_; }

    const std::vector<SitemapEntry>& Contents();
    const std::vector<SitemapEntry>& Index();

    // The stored paths of the topics found for any of the names (";"-separated, case
    // ignored), in the order found, without repeats: keywords come from the index (at
    // any level) and from the topics' keyword links; associative-link names only from
    // the topics.
    std::vector<std::string> FindKeywords(const std::string& names);
    std::vector<std::string> FindALinks(const std::string& names);

    // The topics that hold every word of the query, in their text or title (only the
    // title with `titlesOnly`): topics with a word in the title first, then those with
    // the most hits, then by title. An empty query finds nothing.
    std::vector<SearchHit> Search(const std::string& query, bool titlesOnly = false);

    // Reads every topic for the search and the keyword look-ups, unless that is done.
    // `progress` (may be empty) hears how many of how many pages are read, and stops
    // the reading by giving false; then nothing is kept and the result is false. Safe
    // to call from another thread while this one uses the rest of the catalogue; a
    // second caller waits for the first.
    bool BuildTopics(const std::function<bool(std::size_t done, std::size_t total)>& progress);
    bool TopicsReady() const { return topicsReady_.load(); }

    // A topic's title; its path without the leading "/" when it has none.
    std::string TitleOf(const std::string& storedPath);

    // The page as UTF-8 (see above); nothing when the file has no such page.
    std::optional<std::string> PageText(const std::string& storedPath) const;

    // The default topic as a stored path; nothing when the file names none that exists.
    std::optional<std::string> DefaultTopic() const;

private:
    struct Topic {
        std::string path, title;
        std::vector<std::string> words, titleWords;  // folded
        std::string foldedText;                      // for scripts written without spaces
        std::vector<std::string> keywords, aLinks;
    };
    const std::vector<Topic>& Topics();
    void AddResolved(std::vector<std::string>& found, const std::string& reference) const;
    std::vector<SitemapEntry> ReadSitemap(const std::string& file) const;

    std::unique_ptr<ChmArchive> archive_;
    std::optional<std::vector<SitemapEntry>> contents_, index_;
    std::vector<Topic> topics_;  // once topicsReady_, never changed
    std::atomic<bool> topicsReady_{false};
    std::mutex building_;
};

}  // namespace relaydesk::viewer
