#pragma once
// The stored files of a compiled help file, through libmspack: its directory and the
// LZX-compressed section. Names are the raw bytes the file stores.
//
// Before libmspack sees the directory, this reader checks the headers it can check
// and presents libmspack a directory that cannot send it round in circles: the listing
// chunks read in ascending order, each once, with no index chunks to descend. A file
// whose directory header repeats its first identifier where the second belongs (as
// chmcmd writes it) is read as if it had the usual second one. Every stored file comes
// out through a sink that holds no more than the file's stated length; a stated length
// the data does not bear out, and damaged compressed data, read as unreadable.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace relaydesk::viewer {

class ChmStorage {
public:
    // Nothing when the bytes are not a compiled help file libmspack can open.
    static std::unique_ptr<ChmStorage> OpenFile(const std::string& path);
    static std::unique_ptr<ChmStorage> OpenBytes(std::string bytes);
    ~ChmStorage();
    ChmStorage(const ChmStorage&) = delete;
    ChmStorage& operator=(const ChmStorage&) = delete;

    // Every stored name of the directory ("/a.htm", "/#SYSTEM"; not the "::" ones nor
    // folders), in directory order.
    const std::vector<std::string>& Names() const { return names_; }

    // The bytes of the stored file with this raw name, looked up by name (case
    // ignored when no listed name matches exactly). Nothing when there is none or it
    // cannot be read whole. Not for use from two threads at once.
    std::optional<std::string> Read(const std::string& rawName) const;
    // Whether the directory has a stored file of this name (found as Read finds it).
    bool Has(const std::string& rawName) const;

    // Where a listed stored file lies: its section (0 stored, 1 compressed) and its
    // offset there. Reading many files in this order unpacks the compressed section
    // once instead of again from a reset point for each file.
    std::optional<std::pair<unsigned, std::uint64_t>> Place(const std::string& rawName) const;

    struct Impl;

private:
    explicit ChmStorage(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    std::vector<std::string> names_;
};

}  // namespace relaydesk::viewer
