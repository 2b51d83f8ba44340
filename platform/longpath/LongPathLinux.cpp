// Short aliases derived from directory listings, and path completion built on them.
#include "platform/longpath/LongPath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <vector>

namespace relaydesk::longpath {
namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upperCased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), upper);
    return result;
}

// Characters a short name may hold besides letters and digits; bytes from 128 up are
// allowed as well.
bool fitsShortName(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

bool allFit(std::string_view text) { return std::all_of(text.begin(), text.end(), fitsShortName); }

// True when the name is its own short name.
bool isShortName(std::string_view name) {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return !name.empty() && name.size() <= 8 && allFit(name);
    const auto stem = name.substr(0, dot);
    const auto extension = name.substr(dot + 1);
    return !stem.empty() && stem.size() <= 8 && !extension.empty() && extension.size() <= 3 && allFit(stem) &&
           allFit(extension);
}

std::string fitted(std::string_view text) {
    std::string result;
    for (char c : text) result += fitsShortName(c) ? upper(c) : '_';
    return result;
}

// The stem and extension an alias is made of (before the "~N" is added).
std::pair<std::string, std::string> aliasParts(std::string_view name) {
    std::string cleaned;
    for (char c : name)
        if (c != ' ') cleaned += c;
    cleaned.erase(0, cleaned.find_first_not_of('.') == std::string::npos ? cleaned.size()
                                                                          : cleaned.find_first_not_of('.'));
    const auto lastDot = cleaned.rfind('.');
    std::string stem = cleaned.substr(0, lastDot);
    std::string extension = lastDot == std::string::npos ? "" : cleaned.substr(lastDot + 1, 3);
    stem.erase(std::remove(stem.begin(), stem.end(), '.'), stem.end());
    stem = fitted(stem);
    if (stem.empty()) stem = "_";
    return {stem, fitted(extension)};
}

std::string aliasWithNumber(const std::string& stem, const std::string& extension, unsigned number) {
    const std::string tail = "~" + std::to_string(number);
    std::string alias = stem.substr(0, 8 - std::min<size_t>(tail.size(), 7)) + tail;
    if (!extension.empty()) alias += "." + extension;
    return alias;
}

// Every entry of the folder that has an alias, with its alias (upper case).
std::optional<std::map<std::string, std::string>> aliasesOf(const std::string& folder) {
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());

    std::set<std::string> taken;
    for (const auto& name : names)
        if (isShortName(name)) taken.insert(upperCased(name));
    std::map<std::string, std::string> aliases;
    for (const auto& name : names) {
        if (isShortName(name)) continue;
        const auto [stem, extension] = aliasParts(name);
        for (unsigned number = 1;; ++number) {
            std::string alias = aliasWithNumber(stem, extension, number);
            if (taken.insert(alias).second) {
                aliases.emplace(name, std::move(alias));
                break;
            }
        }
    }
    return aliases;
}

struct Split {
    std::string folder;  // "." for a bare name
    std::string name;
};

Split split(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::optional<std::string> ShortAliasIn(const std::string& folder, const std::string& name) {
    auto aliases = aliasesOf(folder);
    if (!aliases) return std::nullopt;
    auto found = aliases->find(name);
    if (found == aliases->end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> FindFileName(const std::string& path) {
    const Split parts = split(path);
    if (parts.name.empty() || parts.name == "." || parts.name == "..") return std::nullopt;
    if (exists(path)) return parts.name;
    if (parts.name.find('~') == std::string::npos) return std::nullopt;
    auto aliases = aliasesOf(parts.folder);
    if (!aliases) return std::nullopt;
    const std::string wanted = upperCased(parts.name);
    for (const auto& [name, alias] : *aliases)
        if (alias == wanted) return name;
    return std::nullopt;
}

std::optional<std::string> LongPathName(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::string result;
    size_t at = 0;
    while (at <= path.size()) {
        const auto slash = path.find('/', at);
        const std::string component = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (component.empty() || component == "." || component == "..") {
            result += component;
        } else {
            auto name = FindFileName(result + component);
            if (!name) return std::nullopt;
            result += *name;
        }
        if (slash == std::string::npos) break;
        result += '/';
        at = slash + 1;
    }
    return result;
}

}  // namespace relaydesk::longpath
