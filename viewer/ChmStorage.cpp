#include "viewer/ChmStorage.h"

#include <fcntl.h>
#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

namespace relaydesk::viewer {
namespace {

// The names the reader gives libmspack for the help file and for the stored file
// being read; libmspack opens nothing else.
constexpr const char* kSourceName = "help-file";
constexpr const char* kSinkName = "stored-file";
// What a stored file's buffer takes at first; it grows with the bytes that come out.
constexpr std::size_t kFirstReserve = 1 << 20;
// libmspack's largest own allocation is the 2 MB LZX window; anything far beyond is
// a number from a damaged file.
constexpr std::size_t kLargestAllocation = 64u << 20;

// The two identifiers of a help file's first header.
constexpr unsigned char kHeaderGuid1[16] = {0x10, 0xFD, 0x01, 0x7C, 0xAA, 0x7B, 0xD0, 0x11,
                                            0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
constexpr unsigned char kHeaderGuid2[16] = {0x11, 0xFD, 0x01, 0x7C, 0xAA, 0x7B, 0xD0, 0x11,
                                            0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
// The first header: its identifiers at 0x18 and 0x28, the place of the directory
// header at 0x48. The directory header ("ITSP", 0x54 bytes): the chunk size at 0x10,
// the index root at 0x1C, the first and last listing chunks at 0x20 and 0x24, the
// number of chunks at 0x2C; the chunks follow it. A listing chunk ("PMGL") names the
// next listing chunk at 0x10.
constexpr std::size_t kFirstHeaderSize = 0x58;
constexpr std::size_t kDirectoryHeaderSize = 0x54;
constexpr std::uint32_t kLargestChunk = 8192;
constexpr std::uint32_t kMostChunks = 100000;

std::uint32_t Read32(const unsigned char* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::uint64_t Read64(const unsigned char* at) { return Read32(at) | std::uint64_t{Read32(at + 4)} << 32; }

std::string Bytes32(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The help file as libmspack reads it: the file on disk or bytes in memory, with a
// few bytes replaced (see Presentation below).
class Source {
public:
    ~Source() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool OpenFile(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return false;
        size_ = static_cast<std::uint64_t>(info.st_size);
        return true;
    }
    void SetBytes(std::string bytes) {
        bytes_ = std::move(bytes);
        size_ = bytes_.size();
    }
    std::uint64_t size() const { return size_; }
    void Replace(std::uint64_t at, std::string bytes) { patches_[at] = std::move(bytes); }

    // Up to `count` bytes from `at` into `out`, patched; how many were read.
    std::size_t ReadAt(std::uint64_t at, unsigned char* out, std::size_t count) const {
        if (at >= size_) return 0;
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - at));
        std::size_t done = 0;
        if (fd_ < 0) {
            std::memcpy(out, bytes_.data() + at, count);
            done = count;
        }
        while (done < count) {
            ssize_t got = ::pread(fd_, out + done, count - done, static_cast<off_t>(at + done));
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        // Patches are at most 16 bytes long and do not overlap.
        for (auto it = patches_.lower_bound(at >= 16 ? at - 16 : 0); it != patches_.end() && it->first < at + done;
             ++it) {
            for (std::size_t i = 0; i < it->second.size(); ++i) {
                const std::uint64_t place = it->first + i;
                if (place >= at && place < at + done) out[place - at] = static_cast<unsigned char>(it->second[i]);
            }
        }
        return done;
    }

private:
    int fd_ = -1;
    std::string bytes_;
    std::uint64_t size_ = 0;
    std::map<std::uint64_t, std::string> patches_;
};

// Sets the bytes libmspack is shown in place of the file's own:
// - a first header that repeats its first identifier (chmcmd's) shows the second;
// - the directory shows no index chunks, its first and last listing chunks are the
//   first and last chunks that are listing chunks, and each listing chunk names the
//   next one after it as its successor (the last names none). libmspack then reads
//   the listing and looks names up chunk by chunk in ascending order, each chunk
//   once, whatever the file's own links say.
// A header that does not read as one is left as it is: libmspack refuses it.
void Present(Source& source) {
    unsigned char head[kFirstHeaderSize];
    if (source.ReadAt(0, head, sizeof head) != sizeof head || std::memcmp(head, "ITSF", 4) != 0) return;
    if (std::memcmp(head + 0x18, kHeaderGuid1, 16) == 0 && std::memcmp(head + 0x28, kHeaderGuid1, 16) == 0) {
        source.Replace(0x28, std::string(reinterpret_cast<const char*>(kHeaderGuid2), 16));
    }
    const std::uint64_t directory = Read64(head + 0x48);
    unsigned char header[kDirectoryHeaderSize];
    if (directory > source.size() || source.ReadAt(directory, header, sizeof header) != sizeof header ||
        std::memcmp(header, "ITSP", 4) != 0) {
        return;
    }
    const std::uint32_t chunkSize = Read32(header + 0x10);
    const std::uint32_t chunks = Read32(header + 0x2C);
    const std::uint64_t firstChunk = directory + kDirectoryHeaderSize;
    if (chunkSize < 0x20 || chunkSize > kLargestChunk || chunks == 0 || chunks > kMostChunks ||
        firstChunk + std::uint64_t{chunkSize} * chunks > source.size()) {
        return;
    }
    std::vector<std::uint32_t> listing;
    for (std::uint32_t i = 0; i < chunks; ++i) {
        unsigned char signature[4];
        if (source.ReadAt(firstChunk + std::uint64_t{i} * chunkSize, signature, 4) == 4 &&
            std::memcmp(signature, "PMGL", 4) == 0) {
            listing.push_back(i);
        }
    }
    if (listing.empty()) return;
    source.Replace(directory + 0x1C, Bytes32(0xFFFFFFFF) + Bytes32(listing.front()) + Bytes32(listing.back()));
    for (std::size_t k = 0; k < listing.size(); ++k) {
        const std::uint32_t next = k + 1 < listing.size() ? listing[k + 1] : 0xFFFFFFFF;
        source.Replace(firstChunk + std::uint64_t{listing[k]} * chunkSize + 0x10, Bytes32(next));
    }
}

struct System;

// A file libmspack opened: the help file, read from `position`, or the sink of the
// stored file being read.
struct OpenFile : mspack_file {
    System* system = nullptr;
    bool sink = false;
    std::uint64_t position = 0;
};

// The mspack_system libmspack works through: it reads only the source and writes
// only into the sink, and never more than `room` bytes into it.
struct System : mspack_system {
    Source source;
    std::string* sink = nullptr;
    std::uint64_t room = 0;
};

OpenFile* FileOf(mspack_file* file) { return static_cast<OpenFile*>(file); }

mspack_file* OpenCallback(mspack_system* self, const char* name, int mode) {
    auto* system = static_cast<System*>(self);
    const bool sink = mode == MSPACK_SYS_OPEN_WRITE && std::strcmp(name, kSinkName) == 0;
    const bool source = mode == MSPACK_SYS_OPEN_READ && std::strcmp(name, kSourceName) == 0;
    if (!(sink && system->sink != nullptr) && !source) return nullptr;
    auto* file = new OpenFile;
    file->system = system;
    file->sink = sink;
    return file;
}

void CloseCallback(mspack_file* file) { delete FileOf(file); }

int ReadCallback(mspack_file* handle, void* buffer, int bytes) {
    OpenFile* file = FileOf(handle);
    if (file->sink || bytes < 0) return -1;
    std::size_t got = file->system->source.ReadAt(file->position, static_cast<unsigned char*>(buffer),
                                                  static_cast<std::size_t>(bytes));
    file->position += got;
    return static_cast<int>(got);
}

int WriteCallback(mspack_file* handle, void* buffer, int bytes) {
    OpenFile* file = FileOf(handle);
    System* system = file->system;
    if (!file->sink || bytes < 0 || system->sink == nullptr) return -1;
    if (static_cast<std::uint64_t>(bytes) > system->room - system->sink->size()) return -1;
    system->sink->append(static_cast<const char*>(buffer), static_cast<std::size_t>(bytes));
    return bytes;
}

int SeekCallback(mspack_file* handle, off_t offset, int mode) {
    OpenFile* file = FileOf(handle);
    if (file->sink) return -1;
    const auto size = static_cast<off_t>(file->system->source.size());
    off_t base = mode == MSPACK_SYS_SEEK_START ? 0
                 : mode == MSPACK_SYS_SEEK_CUR ? static_cast<off_t>(file->position)
                                               : size;
    if (offset > size || offset < -size) return -1;
    const off_t target = base + offset;
    if (target < 0 || target > size) return -1;
    file->position = static_cast<std::uint64_t>(target);
    return 0;
}

off_t TellCallback(mspack_file* handle) { return static_cast<off_t>(FileOf(handle)->position); }

void MessageCallback(mspack_file*, const char*, ...) {}

void* AllocCallback(mspack_system*, size_t bytes) {
    return bytes > kLargestAllocation ? nullptr : std::malloc(bytes);
}

void FreeCallback(void* pointer) { std::free(pointer); }

void CopyCallback(void* from, void* to, size_t bytes) { std::memmove(to, from, bytes); }

}  // namespace

struct ChmStorage::Impl {
    System system;
    mschm_decompressor* decompressor = nullptr;
    mschmd_header* chm = nullptr;
    std::unordered_map<std::string, mschmd_file*> byName;

    Impl() {
        system.open = OpenCallback;
        system.close = CloseCallback;
        system.read = ReadCallback;
        system.write = WriteCallback;
        system.seek = SeekCallback;
        system.tell = TellCallback;
        system.message = MessageCallback;
        system.alloc = AllocCallback;
        system.free = FreeCallback;
        system.copy = CopyCallback;
        system.null_ptr = nullptr;
    }
    ~Impl() {
        if (chm != nullptr) decompressor->close(decompressor, chm);
        if (decompressor != nullptr) mspack_destroy_chm_decompressor(decompressor);
    }

    bool Open() {
        Present(system.source);
        decompressor = mspack_create_chm_decompressor(&system);
        if (decompressor == nullptr) return false;
        chm = decompressor->open(decompressor, kSourceName);
        return chm != nullptr;
    }
    std::optional<mschmd_file> Find(const std::string& rawName);
};

std::unique_ptr<ChmStorage> ChmStorage::OpenFile(const std::string& path) {
    auto impl = std::make_unique<Impl>();
    if (!impl->system.source.OpenFile(path) || !impl->Open()) return nullptr;
    return std::unique_ptr<ChmStorage>(new ChmStorage(std::move(impl)));
}

std::unique_ptr<ChmStorage> ChmStorage::OpenBytes(std::string bytes) {
    auto impl = std::make_unique<Impl>();
    impl->system.source.SetBytes(std::move(bytes));
    if (!impl->Open()) return nullptr;
    return std::unique_ptr<ChmStorage>(new ChmStorage(std::move(impl)));
}

ChmStorage::ChmStorage(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    for (mschmd_file* list : {impl_->chm->files, impl_->chm->sysfiles}) {
        for (mschmd_file* file = list; file != nullptr; file = file->next) {
            if (!impl_->byName.emplace(file->filename, file).second) continue;
            if (list == impl_->chm->files) names_.push_back(file->filename);
        }
    }
}

ChmStorage::~ChmStorage() = default;

// The directory entry of a name: the listed one, else the one libmspack looks up.
std::optional<mschmd_file> ChmStorage::Impl::Find(const std::string& rawName) {
    auto listed = byName.find(rawName);
    if (listed != byName.end()) return *listed->second;
    if (rawName.empty() || rawName.find('\0') != std::string::npos) return std::nullopt;
    mschmd_file found{};
    if (decompressor->fast_find(decompressor, chm, rawName.c_str(), &found, sizeof found) != MSPACK_ERR_OK ||
        found.section == nullptr) {
        return std::nullopt;
    }
    return found;
}

bool ChmStorage::Has(const std::string& rawName) const { return impl_->Find(rawName).has_value(); }

std::optional<std::pair<unsigned, std::uint64_t>> ChmStorage::Place(const std::string& rawName) const {
    auto listed = impl_->byName.find(rawName);
    if (listed == impl_->byName.end()) return std::nullopt;
    const mschmd_file& file = *listed->second;
    return std::make_pair(file.section->id, static_cast<std::uint64_t>(std::max<off_t>(file.offset, 0)));
}

std::optional<std::string> ChmStorage::Read(const std::string& rawName) const {
    Impl& impl = *impl_;
    auto file = impl.Find(rawName);
    if (!file) return std::nullopt;
    if (file->length < 0 || file->offset < 0) return std::nullopt;
    const auto length = static_cast<std::uint64_t>(file->length);
    // A stored (uncompressed) file cannot be longer than the help file.
    if (file->section->id == 0 && length > impl.system.source.size()) return std::nullopt;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, kFirstReserve)));
    impl.system.sink = &bytes;
    impl.system.room = length;
    const int error = impl.decompressor->extract(impl.decompressor, &*file, kSinkName);
    impl.system.sink = nullptr;
    if (error != MSPACK_ERR_OK || bytes.size() != length) return std::nullopt;
    return bytes;
}

}  // namespace relaydesk::viewer
