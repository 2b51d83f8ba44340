#pragma once
// Read access to a compiled help file (.chm): its stored files (ChmStorage.h), the
// project settings the compiler wrote into "#SYSTEM", the window types of "#WINDOWS",
// and the context-number map of "#IVB" and "#STRINGS".
//
// Names and settings are UTF-8 here: the archive stores them in the code page of the
// file's language (or in UTF-8), and the archive decodes them. A damaged file never
// ends the program: what cannot be read reads as missing, and nothing read from the
// file decides an allocation unchecked (a stated size beyond what the file can hold is
// damage).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "viewer/ChmStorage.h"

namespace relaydesk::viewer {

// A window type the help file defines (its project's [WINDOWS] section).
struct WindowDefinition {
    std::string caption;  // empty when the definition names none
    int left = 0, top = 0, right = 0, bottom = 0;  // the window's place on the screen
    int navigationWidth = 0;                       // the navigation pane; 0 when not given
};

class ChmArchive {
public:
    // Nothing when the file cannot be opened as a compiled help file, or holds no
    // stored file that can be read (a cut or damaged file).
    static std::unique_ptr<ChmArchive> Open(const std::string& path);
    // The same for a help file's bytes in memory (its path() is empty).
    static std::unique_ptr<ChmArchive> FromBytes(std::string bytes);
    ~ChmArchive();
    ChmArchive(const ChmArchive&) = delete;
    ChmArchive& operator=(const ChmArchive&) = delete;

    const std::string& path() const { return path_; }

    // The bytes of a stored file; the path is taken from the archive's root ("/a.htm"
    // or "a.htm"). Nothing when there is no such file or it cannot be read whole. The
    // file is looked up by name, listed or not. Safe to call from several threads.
    std::optional<std::string> Read(const std::string& path) const;
    bool Contains(const std::string& path) const;

    // Every stored file that a reader may see (no "#" or "$" system files), with its
    // leading "/".
    const std::vector<std::string>& Files() const { return files_; }
    // The same files in the order they are stored: the quickest order to read many.
    std::vector<std::string> FilesInStorageOrder() const;

    // The iconv name of the file's code page, chosen by its language ("CP1252" when it
    // names none).
    const std::string& Encoding() const { return encoding_; }
    std::uint32_t Language() const { return language_; }

    // Project settings; empty when the compiler wrote none.
    const std::string& DefaultTopic() const { return defaultTopic_; }
    const std::string& Title() const { return title_; }
    const std::string& ContentsFile() const { return contentsFile_; }
    const std::string& IndexFile() const { return indexFile_; }
    const std::string& DefaultWindow() const { return defaultWindow_; }

    // The definition of the window type `name` (case ignored); nothing when the file
    // has none.
    std::optional<WindowDefinition> Window(const std::string& name) const;

    // The topic a context number is mapped to, as a stored path ("/a.htm"); nothing
    // when the number is not mapped or names no stored file.
    std::optional<std::string> TopicForContext(std::uint32_t context) const;

    // The stored path that a topic reference names: "a.htm", "/a.htm", "file.chm::/a.htm"
    // or a path that ends in a stored path (the compiler may keep the folder the topic
    // was compiled from). A "#fragment" is dropped. Nothing when none matches.
    std::optional<std::string> Resolve(const std::string& reference) const;

private:
    ChmArchive(std::string path, std::unique_ptr<ChmStorage> storage);
    static std::unique_ptr<ChmArchive> Build(std::string path, std::unique_ptr<ChmStorage> storage);
    void ReadSystemSettings();
    void ReadContextMap();
    // The stored (raw) name of a UTF-8 path; nothing when there is none.
    std::optional<std::string> RawName(const std::string& path) const;
    std::optional<std::string> ReadRaw(const std::string& rawPath) const;

    std::string path_;
    std::unique_ptr<ChmStorage> storage_;
    mutable std::mutex reading_;  // the storage reads one file at a time
    std::uint32_t language_ = 0;
    std::string encoding_ = "CP1252";
    std::vector<std::string> files_;
    std::map<std::string, std::string> rawNames_;  // UTF-8 path -> stored name
    std::string defaultTopic_, title_, contentsFile_, indexFile_, defaultWindow_;
    std::map<std::uint32_t, std::string> contextTopics_;  // number -> the map's text
};

}  // namespace relaydesk::viewer
