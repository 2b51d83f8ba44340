#include "viewer/HelpCatalogue.h"

#include <algorithm>
#include <functional>
#include <sstream>

namespace relaydesk::viewer {
namespace {

bool IsPage(const std::string& path) {
    auto dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ending = path.substr(dot);
    return SameName(ending, ".htm") || SameName(ending, ".html");
}

void ForEachEntry(const std::vector<SitemapEntry>& entries, const std::function<void(const SitemapEntry&)>& visit) {
    for (const auto& entry : entries) {
        visit(entry);
        ForEachEntry(entry.children, visit);
    }
}

bool Lists(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameName(n, name); });
}

}  // namespace

HelpCatalogue::HelpCatalogue(std::unique_ptr<ChmArchive> archive) : archive_(std::move(archive)) {}

const std::vector<SitemapEntry>& HelpCatalogue::Contents() {
    if (!contents_) {
        auto html = archive_->ContentsFile().empty() ? std::nullopt : archive_->Read(archive_->ContentsFile());
        contents_ = html ? ParseSitemap(*html) : std::vector<SitemapEntry>{};
    }
    return *contents_;
}

const std::vector<SitemapEntry>& HelpCatalogue::Index() {
    if (!index_) {
        auto html = archive_->IndexFile().empty() ? std::nullopt : archive_->Read(archive_->IndexFile());
        index_ = html ? ParseSitemap(*html) : std::vector<SitemapEntry>{};
    }
    return *index_;
}

const std::vector<HelpCatalogue::Topic>& HelpCatalogue::Topics() {
    if (!topics_) {
        topics_.emplace();
        for (const auto& path : archive_->Files()) {
            if (!IsPage(path)) continue;
            auto html = archive_->Read(path);
            if (!html) continue;
            Topic topic{path, TopicTitle(*html), SearchableText(*html), {}, {}};
            for (const auto& list : ParamValues(*html, "Keyword")) {
                for (auto& name : SplitNames(list)) topic.keywords.push_back(name);
            }
            for (const auto& list : ParamValues(*html, "ALink Name")) {
                for (auto& name : SplitNames(list)) topic.aLinks.push_back(name);
            }
            topics_->push_back(std::move(topic));
        }
    }
    return *topics_;
}

void HelpCatalogue::AddResolved(std::vector<std::string>& found, const std::string& reference) const {
    auto path = archive_->Resolve(reference);
    if (path && std::find(found.begin(), found.end(), *path) == found.end()) found.push_back(*path);
}

std::vector<std::string> HelpCatalogue::FindKeywords(const std::string& names) {
    std::vector<std::string> found;
    for (const auto& name : SplitNames(names)) {
        ForEachEntry(Index(), [&](const SitemapEntry& entry) {
            if (!SameName(entry.name, name)) return;
            for (const auto& local : entry.locals) AddResolved(found, local);
        });
        for (const auto& topic : Topics()) {
            if (Lists(topic.keywords, name)) AddResolved(found, topic.path);
        }
    }
    return found;
}

std::vector<std::string> HelpCatalogue::FindALinks(const std::string& names) {
    std::vector<std::string> found;
    for (const auto& name : SplitNames(names)) {
        for (const auto& topic : Topics()) {
            if (Lists(topic.aLinks, name)) AddResolved(found, topic.path);
        }
    }
    return found;
}

std::vector<std::string> HelpCatalogue::Search(const std::string& query) {
    std::vector<std::string> words;
    std::istringstream split(SearchableText(query));
    for (std::string word; split >> word;) words.push_back(word);
    std::vector<std::string> found;
    if (words.empty()) return found;
    for (const auto& topic : Topics()) {
        bool all = std::all_of(words.begin(), words.end(),
                               [&](const std::string& w) { return topic.text.find(w) != std::string::npos; });
        if (all) found.push_back(topic.path);
    }
    return found;
}

std::string HelpCatalogue::TitleOf(const std::string& storedPath) {
    for (const auto& topic : Topics()) {
        if (topic.path == storedPath) return topic.title.empty() ? storedPath.substr(1) : topic.title;
    }
    return storedPath;
}

std::optional<std::string> HelpCatalogue::DefaultTopic() const {
    if (archive_->DefaultTopic().empty()) return std::nullopt;
    return archive_->Resolve(archive_->DefaultTopic());
}

}  // namespace relaydesk::viewer
