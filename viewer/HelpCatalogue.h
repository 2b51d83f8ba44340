#pragma once
// What a help file offers a reader, gathered from its archive: the contents tree, the
// index, the keyword and associative-link names, and the topics with their titles and
// searchable text. Built once per opened file, on first use of each part.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "viewer/ChmArchive.h"
#include "viewer/HelpMarkup.h"

namespace relaydesk::viewer {

class HelpCatalogue {
public:
    explicit HelpCatalogue(std::unique_ptr<ChmArchive> archive);

    const ChmArchive& archive() const { return *archive_; }

    const std::vector<SitemapEntry>& Contents();
    const std::vector<SitemapEntry>& Index();

    // The stored paths of the topics found for any of the names (";"-separated, case
    // ignored), in the order found, without repeats: keywords come from the index and
    // from the topics' keyword links; associative-link names only from the topics.
    std::vector<std::string> FindKeywords(const std::string& names);
    std::vector<std::string> FindALinks(const std::string& names);

    // The topics whose text holds every word of the query (case ignored), in the
    // order the file stores them. An empty query finds nothing.
    std::vector<std::string> Search(const std::string& query);

    // A topic's title; its path when it has none.
    std::string TitleOf(const std::string& storedPath);

    // The default topic as a stored path; nothing when the file names none that exists.
    std::optional<std::string> DefaultTopic() const;

private:
    struct Topic {
        std::string path, title, text;
        std::vector<std::string> keywords, aLinks;
    };
    const std::vector<Topic>& Topics();
    void AddResolved(std::vector<std::string>& found, const std::string& reference) const;

    std::unique_ptr<ChmArchive> archive_;
    std::optional<std::vector<SitemapEntry>> contents_, index_;
    std::optional<std::vector<Topic>> topics_;
};

}  // namespace relaydesk::viewer
