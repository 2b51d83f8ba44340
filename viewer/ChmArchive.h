#pragma once
// Read access to a compiled help file (.chm) through chmlib: its stored files, the
// project settings the compiler wrote into "#SYSTEM", and the context-number map.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct chmFile;

namespace relaydesk::viewer {

class ChmArchive {
public:
    // Nothing when the file cannot be opened as a compiled help file.
    static std::unique_ptr<ChmArchive> Open(const std::string& path);
    ~ChmArchive();
    ChmArchive(const ChmArchive&) = delete;
    ChmArchive& operator=(const ChmArchive&) = delete;

    const std::string& path() const { return path_; }

    // The bytes of a stored file; the path is taken from the archive's root ("/a.htm"
    // or "a.htm"). Nothing when there is no such file.
    std::optional<std::string> Read(const std::string& path) const;
    bool Contains(const std::string& path) const;

    // Every stored file that a reader may see (no "#" or "$" system files), with its
    // leading "/".
    const std::vector<std::string>& Files() const { return files_; }

    // Project settings; empty when the compiler wrote none.
    const std::string& DefaultTopic() const { return defaultTopic_; }
    const std::string& Title() const { return title_; }
    const std::string& ContentsFile() const { return contentsFile_; }
    const std::string& IndexFile() const { return indexFile_; }

    // The topic a context number is mapped to, as a stored path ("/a.htm"); nothing
    // when the number is not mapped or names no stored file.
    std::optional<std::string> TopicForContext(std::uint32_t context) const;

    // The stored path that a topic reference names: "a.htm", "/a.htm", "file.chm::/a.htm"
    // or a path that ends in a stored path (the compiler may keep the folder the topic
    // was compiled from). A "#fragment" is dropped. Nothing when none matches.
    std::optional<std::string> Resolve(const std::string& reference) const;

private:
    ChmArchive(std::string path, chmFile* handle);
    void ReadSystemSettings();
    void ReadContextMap();

    std::string path_;
    chmFile* handle_;
    std::vector<std::string> files_;
    std::string defaultTopic_, title_, contentsFile_, indexFile_;
    std::map<std::uint32_t, std::string> contextTopics_;  // number -> the map's text
};

}  // namespace relaydesk::viewer
