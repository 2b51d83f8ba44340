/*
 * Builds a read-only view of a compiled help file on top of ChmStorage. Build first reads the
 * "#SYSTEM" settings, because the language there fixes encoding_. It then lists the reader-visible
 * stored names decoded to UTF-8 (mapping each to its raw name), fills in missing contents and
 * index files, and reads the context map. Every later lookup turns a UTF-8 path into a raw name
 * through RawName and reads it under the reading_ mutex. Window definitions and topic references
 * are parsed on demand rather than cached.
 */
#include "viewer/ChmArchive.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "viewer/TextDecoding.h"

namespace relaydesk::viewer {
namespace {

// Assembles from the highest byte down, so bytes 01 02 03 04 give 0x04030201; callers check that
// four bytes remain at `at`.
std::uint32_t ReadLittleEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::uint16_t ReadLittleEndian16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// The text of a settings entry: up to its NUL.
std::string EntryText(const std::string& data) { return data.substr(0, data.find('\0')); }

// "a.htm" becomes "/a.htm"; an empty path becomes "/".
std::string WithLeadingSlash(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    return "/" + path;
}

// Lowers ASCII letters only, so the comparison does not depend on the locale and bytes above 0x7F
// must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace

std::unique_ptr<ChmArchive> ChmArchive::Open(const std::string& path) {
    auto storage = ChmStorage::OpenFile(path);
    return storage ? Build(path, std::move(storage)) : nullptr;
}

std::unique_ptr<ChmArchive> ChmArchive::FromBytes(std::string bytes) {
    auto storage = ChmStorage::OpenBytes(std::move(bytes));
    return storage ? Build("", std::move(storage)) : nullptr;
}

std::unique_ptr<ChmArchive> ChmArchive::Build(std::string path, std::unique_ptr<ChmStorage> storage) {
    std::unique_ptr<ChmArchive> archive(new ChmArchive(std::move(path), std::move(storage)));
    archive->ReadSystemSettings();
    for (const auto& raw : archive->storage_->Names()) {
        // Skips names too short to be a path, names not rooted at "/" (such as "::" names), "#"
        // and "$" system files, and folders ending in "/".
        bool system = raw.size() < 2 || raw[0] != '/' || raw[1] == '#' || raw[1] == '$' || raw.back() == '/';
        if (system) continue;
        // Uses encoding_, which ReadSystemSettings has just set; that is why the settings are read
        // before the names.
        std::string name = IsUtf8(raw) ? raw : DecodeToUtf8(raw, archive->encoding_);
        // When two raw names decode to the same UTF-8 name, the first keeps the mapping and files_
        // lists it only once.
        if (archive->rawNames_.emplace(name, raw).second) archive->files_.push_back(name);
    }
    // Without settings, the first contents and index files stored will do.
    auto firstEndingIn = [&](const char* ending) {
        for (const auto& file : archive->files_) {
            // Compares the last four characters case-insensitively, so "/Toc.HHC" matches ".hhc".
            if (file.size() > 4 && EqualIgnoringCase(file.substr(file.size() - 4), ending)) return file;
        }
        return std::string();
    };
    if (archive->contentsFile_.empty()) archive->contentsFile_ = firstEndingIn(".hhc");
    if (archive->indexFile_.empty()) archive->indexFile_ = firstEndingIn(".hhk");
    // Runs after ReadSystemSettings so topic texts decode in the file's code page.
    archive->ReadContextMap();
    // A file whose stored files cannot be read (cut short, damaged) is no help file.
    bool readable = std::any_of(archive->files_.begin(), archive->files_.end(),
                                [&](const std::string& file) { return archive->Read(file).has_value(); });
    // Tries files in listing order and stops at the first one that extracts whole; only when none
    // does is the archive refused.
    if (!readable) return nullptr;
    return archive;
}

ChmArchive::ChmArchive(std::string path, std::unique_ptr<ChmStorage> storage)
    : path_(std::move(path)), storage_(std::move(storage)) {}

ChmArchive::~ChmArchive() = default;

std::optional<std::string> ChmArchive::RawName(const std::string& path) const {
    std::string full = WithLeadingSlash(path);
    auto found = rawNames_.find(full);
    if (found != rawNames_.end()) return found->second;
    // Not listed: looked up by name all the same, in the file's code page.
    if (IsUtf8(full) && full.find_first_of("\x80") == std::string::npos) return full;
    return EncodeFromUtf8(full, encoding_);
}

std::optional<std::string> ChmArchive::Read(const std::string& path) const {
    auto raw = RawName(path);
    if (!raw) return std::nullopt;
    return ReadRaw(*raw);
}

std::optional<std::string> ChmArchive::ReadRaw(const std::string& rawPath) const {
    // The storage keeps one shared sink and room for extraction, so two reads at once would write
    // into each other's buffer.
    std::lock_guard<std::mutex> lock(reading_);
    return storage_->Read(rawPath);
}

std::vector<std::string> ChmArchive::FilesInStorageOrder() const {
    // Each entry pairs (section, offset) with a name; pairs compare by section first, then offset.
    std::vector<std::pair<std::pair<unsigned, std::uint64_t>, std::string>> placed;
    for (const auto& file : files_) {
        auto place = storage_->Place(rawNames_.at(file));
        // A name without a place sorts as section 0, offset 0, i.e. first.
        placed.emplace_back(place.value_or(std::make_pair(0u, std::uint64_t{0})), file);
    }
    // Stable, so files at equal places keep their order from files_.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> files;
    for (auto& entry : placed) files.push_back(std::move(entry.second));
    return files;
}

bool ChmArchive::Contains(const std::string& path) const {
    auto raw = RawName(path);
    if (!raw) return false;
    std::lock_guard<std::mutex> lock(reading_);
    // Uses the same lookup as Read, but does not extract the file.
    return storage_->Has(*raw);
}

// "#SYSTEM": a 4-byte version, then entries of a 2-byte code, a 2-byte length and the
// data. Code 0 names the contents file, 1 the index file, 2 the default topic, 3 the title.
void ChmArchive::ReadSystemSettings() {
    auto system = Read("/#SYSTEM");
    if (system) {
        // Skips the 4-byte version.
        std::size_t at = 4;
        while (at + 4 <= system->size()) {
            std::uint16_t code = ReadLittleEndian16(*system, at);
            std::uint16_t length = ReadLittleEndian16(*system, at + 2);
            at += 4;
            // An entry that runs past the end ends parsing; entries read before it are kept.
            if (at + length > system->size()) break;
            std::string data = system->substr(at, length);
            at += length;
            switch (code) {
                case 0: contentsFile_ = EntryText(data); break;
                case 1: indexFile_ = EntryText(data); break;
                case 2: defaultTopic_ = EntryText(data); break;
                case 3: title_ = EntryText(data); break;
                case 4:
                    // The language is the 4-byte value of entry 4; a shorter entry leaves
                    // language_ at 0.
                    if (data.size() >= 4) language_ = ReadLittleEndian32(data, 0);
                    break;
                case 5: defaultWindow_ = EntryText(data); break;
                default: break;
            }
        }
    }
    // Runs even without "#SYSTEM", taking the code page from language_ 0.
    encoding_ = CodePageOfLanguage(language_);
    for (std::string* text : {&contentsFile_, &indexFile_, &defaultTopic_, &title_, &defaultWindow_}) {
        // Decoding waits until all entries are read, because entry 4 may come after the texts it
        // decodes.
        if (!IsUtf8(*text)) *text = DecodeToUtf8(*text, encoding_);
    }
}

// "#IVB": a 4-byte length, then pairs of a context number and an offset into
// "#STRINGS", where the topic's text ends with a NUL.
void ChmArchive::ReadContextMap() {
    auto pairs = Read("/#IVB");
    auto strings = Read("/#STRINGS");
    if (!pairs || !strings || pairs->size() < 4) return;
    // Clamps the stated length to the data: with a stated 0x100 and a 20-byte "#IVB", end is 20
    // and the pairs at 4 and 12 are read.
    std::size_t end = std::min<std::size_t>(pairs->size(), 4 + ReadLittleEndian32(*pairs, 0));
    for (std::size_t at = 4; at + 8 <= end; at += 8) {
        std::uint32_t context = ReadLittleEndian32(*pairs, at);
        std::uint32_t offset = ReadLittleEndian32(*pairs, at + 4);
        // A pair pointing past "#STRINGS" is skipped.
        if (offset >= strings->size()) continue;
        std::string topic = EntryText(strings->substr(offset));
        // For a repeated context number, the first mapping is kept.
        contextTopics_.emplace(context, IsUtf8(topic) ? topic : DecodeToUtf8(topic, encoding_));
    }
}

// "#WINDOWS": a 4-byte count and a 4-byte entry size, then the entries: the window
// type's name at 8 and its caption at 0x14 (offsets into "#STRINGS"), its place on the
// screen at 0x20 (left, top, right, bottom) and the navigation pane's width at 0x4C.
std::optional<WindowDefinition> ChmArchive::Window(const std::string& name) const {
    auto windows = Read("/#WINDOWS");
    auto strings = Read("/#STRINGS");
    if (!windows || !strings || windows->size() < 8 || name.empty()) return std::nullopt;
    const std::uint32_t count = ReadLittleEndian32(*windows, 0);
    const std::uint32_t size = ReadLittleEndian32(*windows, 4);
    // An entry under 0x50 bytes cannot hold the navigation width read at 0x4C.
    if (size < 0x50) return std::nullopt;
    auto text = [&](std::uint32_t offset) {
        // Offset 0 stands for no text.
        if (offset == 0 || offset >= strings->size()) return std::string();
        std::string value = EntryText(strings->substr(offset));
        return IsUtf8(value) ? value : DecodeToUtf8(value, encoding_);
    };
    auto number = [&](std::size_t at) { return static_cast<std::int32_t>(ReadLittleEndian32(*windows, at)); };
    // Checks that the whole entry fits before reading it. With count 3, size 0x50 and a 0x90-byte
    // stream, entry 0 ends at 0x58, and entry 1 would end at 0xA8, so the loop stops.
    for (std::uint64_t i = 0; i < count && 8 + (i + 1) * size <= windows->size(); ++i) {
        const std::size_t entry = 8 + static_cast<std::size_t>(i) * size;
        // The first entry whose name matches, case ignored, wins.
        if (!EqualIgnoringCase(text(ReadLittleEndian32(*windows, entry + 8)), name)) continue;
        WindowDefinition window;
        window.caption = text(ReadLittleEndian32(*windows, entry + 0x14));
        window.left = number(entry + 0x20);
        window.top = number(entry + 0x24);
        window.right = number(entry + 0x28);
        window.bottom = number(entry + 0x2C);
        window.navigationWidth = number(entry + 0x4C);
        return window;
    }
    return std::nullopt;
}

std::optional<std::string> ChmArchive::TopicForContext(std::uint32_t context) const {
    auto found = contextTopics_.find(context);
    if (found == contextTopics_.end()) return std::nullopt;
    // The stored text goes through Resolve, so "::" prefixes, fragments and compile-time folders
    // in the map are handled.
    return Resolve(found->second);
}

std::optional<std::string> ChmArchive::Resolve(const std::string& reference) const {
    std::string path = reference;
    auto inside = path.find("::");
    // "file.chm::/a.htm#top" becomes "/a.htm#top", and the next step drops "#top".
    if (inside != std::string::npos) path = path.substr(inside + 2);
    path = path.substr(0, path.find('#'));
    std::replace(path.begin(), path.end(), '\\', '/');
    // A reference with only a fragment or a bare "/" names no file.
    if (path.empty() || path == "/") return std::nullopt;
    std::string full = WithLeadingSlash(path);
    if (Contains(full)) return full;
    // A longer path that ends with a stored one ("/build/help/a.htm" for "/a.htm"),
    // or a stored path spelt in another case.
    std::string best;
    for (const auto& file : files_) {
        bool suffix = full.size() >= file.size() &&
                      EqualIgnoringCase(full.substr(full.size() - file.size()), file);
        // Stored names begin with "/", so a match falls on a folder boundary; the longest wins.
        // For "/build/help/a.htm", "/help/a.htm" beats "/a.htm".
        if (suffix && file.size() > best.size()) best = file;
    }
    if (best.empty()) return std::nullopt;
    return best;
}

}  // namespace relaydesk::viewer
