// The registry calls over the two hive files: handles, access rights, key paths and
// the buffer rules of the calls.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <string_view>
#include <vector>

#include "platform/registry/Hive.h"
#include "platform/registry/Registry.h"

namespace relaydesk::registry {
namespace {

// Longest single part that splitPath accepts; a longer part gives kInvalidParameter, not
// kBadPathname.
constexpr std::size_t kMaxKeyNameLength = 255;
// Checked only by RegSetValueExA, against the length of the value name without its zero.
constexpr std::size_t kMaxValueNameLength = 16383;
// Asking for any of these rights on a read-only hive makes grantedRights refuse with
// kAccessDenied, unless kMaximumAllowed was asked.
constexpr REGSAM kWriteRights =
    kKeySetValue | kKeyCreateSubKey | kKeyCreateLink | kDelete | 0x00040000 /* WRITE_DAC */ |
    0x00080000 /* WRITE_OWNER */;

// Splits a sub-key path at "\". Null and "" give no parts; one trailing "\" is
// accepted; an empty part elsewhere ("a\\b", "\a") is a bad path.
LONG splitPath(const char* subKey, std::vector<std::string_view>& parts) {
    parts.clear();
    // The parts stay empty, and callers then take the key of the handle itself.
    if (subKey == nullptr || *subKey == '\0') return kSuccess;
    std::string_view rest(subKey);
    // "a\b\" gives "a" and "b". A lone "\" becomes "" here and then fails below as a bad path.
    if (rest.back() == '\\') rest.remove_suffix(1);
    while (true) {
        std::size_t cut = rest.find('\\');
        std::string_view part = rest.substr(0, cut);
        // "a\\b" gives "a" and then an empty part, so the whole path is refused and the parts
        // pushed so far are not used.
        if (part.empty()) return kBadPathname;
        if (part.size() > kMaxKeyNameLength) return kInvalidParameter;
        parts.push_back(part);
        if (cut == std::string_view::npos) return kSuccess;
        // Skips the part and its "\"; the loop ends only through one of the returns above.
        rest.remove_prefix(cut + 1);
    }
}

// A null name and "" both name the default value of the key.
std::string_view nameOf(const char* valueName) {
    return valueName == nullptr ? std::string_view() : std::string_view(valueName);
}

// Hands value data to the caller by the buffer rules of the query calls.
LONG deliver(const std::string& data, BYTE* buffer, DWORD* length) {
    // With no length there is nothing to report, so the data is dropped. Callers refuse a buffer
    // without a length before they get here.
    if (length == nullptr) return kSuccess;
    if (buffer != nullptr) {
        // 10 bytes of data into a buffer of 8: nothing is copied, *length becomes 10 and kMoreData
        // tells the caller to retry with that size.
        if (data.size() > *length) {
            *length = static_cast<DWORD>(data.size());
            return kMoreData;
        }
        // A null buffer with a length only asks for the size, which is reported below.
        if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
    }
    *length = static_cast<DWORD>(data.size());
    return kSuccess;
}

// Copies a name and its zero into a buffer of `capacity` characters.
LONG deliverName(const std::string& name, char* buffer, DWORD capacity) {
    // `capacity` counts the zero: "abc" needs 4. On kMoreData nothing is written and the caller's
    // count is left as it was.
    if (name.size() + 1 > capacity) return kMoreData;
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    return kSuccess;
}

// Failures whose hive text is worth keeping in lastFailureDetail_; kFileNotFound and the others
// leave the detail alone.
bool isDatabaseFailure(LONG result) {
    return result == kBadDb || result == kAccessDenied ||
           result == kCantRead || result == kCantWrite || result == kOutOfMemory;
}

// What a handle stands for: a key of a hive, with the rights it was opened with.
// keyId is kClassesRootView for the root of the kClassesRoot view, which is found
// (or made) in kLocalMachine only when it is used.
enum class HiveId { CurrentUser, LocalMachine };
// forReading and forWriting check `access` against the rights a call needs; `hive` picks the file
// and `keyId` the key in it.
struct OpenKey {
    HiveId hive;
    std::int64_t keyId;
    REGSAM access;
};
constexpr std::int64_t kClassesRootView = -1;

// kClassesRoot shares the machine file; any other root gives an empty path.
std::string hivePath(const std::string& directory, HKEY root) {
    switch (root) {
        case kCurrentUser: return directory + "/HKEY_CURRENT_USER.sqlite";
        case kClassesRoot:
        case kLocalMachine: return directory + "/HKEY_LOCAL_MACHINE.sqlite";
        default: return {};
    }
}

// The open transactions of BeginWrites.
struct WriteGroup {
    // join keeps at most one entry per hive, so two at most, in the order the hives were first
    // written, which CommitWrites relies on.
    std::vector<std::pair<Hive*, std::unique_ptr<Hive::Transaction>>> transactions;

    // Takes the hive into the group: its transaction begins with its first write.
    LONG join(Hive& hive) {
        // A hive already in the group needs no second transaction.
        for (const auto& entry : transactions) {
            if (entry.first == &hive) return kSuccess;
        }
        auto transaction = std::make_unique<Hive::Transaction>(hive);
        // If the transaction cannot begin, the hive is not added and the failure goes back to the
        // write.
        if (transaction->result() != kSuccess) return transaction->result();
        transactions.emplace_back(&hive, std::move(transaction));
        return kSuccess;
    }
};

}  // namespace

std::string DefaultRegistryDirectory() {
    // RELAYDESK_REGISTRY wins when set and not empty; then XDG_CONFIG_HOME; then the home
    // directory.
    const char* explicitDirectory = std::getenv("RELAYDESK_REGISTRY");
    if (explicitDirectory != nullptr && *explicitDirectory != '\0') return explicitDirectory;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, so the directory never depends on the working
    // directory through it.
    if (config != nullptr && config[0] == '/') return std::string(config) + "/relaydesk/registry";
    std::string home;
    // HOME is taken even when empty; the password entry is asked only when HOME is unset.
    if (const char* fromEnvironment = std::getenv("HOME"); fromEnvironment != nullptr) {
        home = fromEnvironment;
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr) {
        home = entry->pw_dir;
    }
    // With no home found at all, home is "" and the result is "/.config/relaydesk/registry".
    return home + "/.config/relaydesk/registry";
}

// The hive files, opened when first used, and the handles given out.
struct RegistryStore::State {
    explicit State(std::string directory) : directory_(std::move(directory)) {}

    bool lookup(HKEY hKey, OpenKey& key) const;
    LONG hiveFor(HiveId id, bool create, Hive*& hive);
    LONG baseKey(Hive& hive, const OpenKey& key, bool create, std::int64_t& id);
    LONG walk(Hive& hive, std::int64_t from, const std::vector<std::string_view>& parts,
              bool create, std::int64_t& id, bool* created = nullptr);
    LONG forReading(HKEY hKey, REGSAM needed, Hive*& hive, std::int64_t& id);
    LONG forWriting(HKEY hKey, REGSAM needed, bool createHive, Hive*& hive, OpenKey& key);
    LONG grantedRights(const Hive* hive, REGSAM asked, REGSAM& granted);
    HKEY issueHandle(HiveId hive, std::int64_t keyId, REGSAM access);
    LONG openKey(HKEY hKey, const char* subKey, REGSAM access, bool create, HKEY* result,
                 DWORD* disposition);
    LONG deleteKey(HKEY hKey, const char* subKey, bool wholeTree);
    LONG noteFailure(LONG result, const Hive& hive);

    std::string directory_;
    // Made by hiveFor on first use and kept even when opening fails.
    std::unique_ptr<Hive> currentUser_;
    std::unique_ptr<Hive> localMachine_;
    // Handles issued by openKey; the three roots are never in the map.
    std::map<HKEY, OpenKey> handles_;
    // Handles go 0x100, 0x104, 0x108, and so on; a closed number is never issued again.
    HKEY nextHandle_ = 0x100;
    // Cleared at the start of most public calls; set by hiveFor, noteFailure and the read-only
    // checks.
    std::string lastFailureDetail_;
    // The root whose hive committed before a later hive of the same group failed, or 0.
    HKEY committedBeforeFailure_ = 0;
    // Declared after the hives so that it goes (rolling back) before they do.
    std::unique_ptr<WriteGroup> writeGroup_;
};

RegistryStore::RegistryStore(std::string directory)
    : directory_(std::move(directory)), state_(std::make_unique<State>(directory_)) {}

RegistryStore::~RegistryStore() = default;

std::string RegistryStore::HiveFilePath(HKEY root) const { return hivePath(directory_, root); }

const std::string& RegistryStore::LastFailureDetail() const { return state_->lastFailureDetail_; }

bool RegistryStore::State::lookup(HKEY hKey, OpenKey& key) const {
    switch (hKey) {
        // The roots always resolve with full access; a read-only hive is refused later, in
        // forWriting or grantedRights.
        case kCurrentUser: key = {HiveId::CurrentUser, Hive::kRootId, kKeyAllAccess}; return true;
        case kLocalMachine: key = {HiveId::LocalMachine, Hive::kRootId, kKeyAllAccess}; return true;
        case kClassesRoot: key = {HiveId::LocalMachine, kClassesRootView, kKeyAllAccess}; return true;
        default: break;
    }
    auto found = handles_.find(hKey);
    if (found == handles_.end()) return false;
    key = found->second;
    return true;
}

LONG RegistryStore::State::hiveFor(HiveId id, bool create, Hive*& hive) {
    // The kClassesRoot view has no slot of its own: it is a key of the LocalMachine hive.
    std::unique_ptr<Hive>& slot = id == HiveId::CurrentUser ? currentUser_ : localMachine_;
    if (!slot) {
        slot = std::make_unique<Hive>(
            hivePath(directory_, id == HiveId::CurrentUser ? kCurrentUser : kLocalMachine));
    }
    // Open is asked on every call. With `create` false a missing file gives kFileNotFound, which
    // is not kept as failure detail because it only means nothing was written yet.
    LONG opened = slot->open(create);
    if (opened == kSuccess) {
        hive = slot.get();
    } else if (opened != kFileNotFound) {
        lastFailureDetail_ = slot->failureDetail();
    }
    return opened;
}

LONG RegistryStore::State::noteFailure(LONG result, const Hive& hive) {
    // A failure with no text from the hive leaves the earlier detail in place.
    if (isDatabaseFailure(result) && !hive.failureDetail().empty()) {
        lastFailureDetail_ = hive.failureDetail();
    }
    return result;
}

LONG RegistryStore::State::baseKey(Hive& hive, const OpenKey& key, bool create, std::int64_t& id) {
    if (key.keyId != kClassesRootView) {
        id = key.keyId;
        // The root always exists; any other id is checked, since another handle may have deleted
        // its key after this handle was issued.
        return key.keyId == Hive::kRootId ? kSuccess : noteFailure(hive.keyExists(id), hive);
    }
    // The view resolves to Software\Classes on every call; with `create` the two keys are made
    // when missing.
    return walk(hive, Hive::kRootId, {"Software", "Classes"}, create, id);
}

LONG RegistryStore::State::walk(Hive& hive, std::int64_t from, const std::vector<std::string_view>& parts,
                         bool create, std::int64_t& id, bool* created) {
    // With no parts the result is `from` itself.
    id = from;
    for (std::string_view part : parts) {
        std::int64_t child = 0;
        LONG found = hive.findChild(id, part, child);
        // Only a missing child is created; any other failure from findChild is returned as it is.
        if (found == kFileNotFound && create) {
            found = hive.createChild(id, part, child);
            if (created != nullptr) *created = true;
        }
        // On failure `id` is left at the last key found, and `created` may already be true from an
        // earlier part.
        if (found != kSuccess) return noteFailure(found, hive);
        id = child;
    }
    return kSuccess;
}

LONG RegistryStore::State::forReading(HKEY hKey, REGSAM needed, Hive*& hive, std::int64_t& id) {
    OpenKey key{};
    if (!lookup(hKey, key)) return kInvalidHandle;
    // Every bit of `needed` must have been granted: a handle with only kKeyEnumerateSubKeys asked
    // for kKeyQueryValue gives kAccessDenied.
    if ((key.access & needed) != needed) return kAccessDenied;
    // Reading never makes a hive file; a missing one comes back as kFileNotFound.
    LONG opened = hiveFor(key.hive, false, hive);
    if (opened != kSuccess) return opened;
    return baseKey(*hive, key, false, id);
}

void RegistryStore::BeginWrites() {
    state_->committedBeforeFailure_ = 0;
    // Replacing the group destroys any earlier one, which rolls back what it had not committed.
    state_->writeGroup_ = std::make_unique<WriteGroup>();
}

LONG RegistryStore::CommitWrites() {
    state_->lastFailureDetail_.clear();
    state_->committedBeforeFailure_ = 0;
    if (!state_->writeGroup_) return kSuccess;
    // Moved out so that the group is gone whether the commits succeed or not; after a failure, the
    // transactions not yet committed go with it.
    auto group = std::move(state_->writeGroup_);
    for (auto& [hive, transaction] : group->transactions) {
        if (LONG r = transaction->commit(); r != kSuccess) {
            // First hive committed and second failed: the first's root is reported. If the first
            // fails, nothing was committed and the value stays 0.
            if (hive != group->transactions.front().first) {
                state_->committedBeforeFailure_ =
                    group->transactions.front().first == state_->currentUser_.get() ? kCurrentUser
                                                                                    : kLocalMachine;
            }
            return state_->noteFailure(r, *hive);
        }
    }
    return kSuccess;
}

// Destroying the group rolls back each of its transactions.
void RegistryStore::RollBackWrites() { state_->writeGroup_.reset(); }

HKEY RegistryStore::CommittedBeforeFailure() const { return state_->committedBeforeFailure_; }

LONG RegistryStore::State::forWriting(HKEY hKey, REGSAM needed, bool createHive, Hive*& hive,
                               OpenKey& key) {
    if (!lookup(hKey, key)) return kInvalidHandle;
    // A `needed` of 0 always passes, leaving the rights to the caller.
    if ((key.access & needed) != needed) return kAccessDenied;
    LONG opened = hiveFor(key.hive, createHive, hive);
    if (opened != kSuccess) return opened;
    // Checked before joining the group, so a read-only hive never gets a transaction.
    if (hive->readOnly()) {
        lastFailureDetail_ = hive->path() + ": the hive file may not be written";
        return kAccessDenied;
    }
    // Inside BeginWrites the write rides in the group's transaction for this hive, made on its
    // first write.
    if (writeGroup_) return noteFailure(writeGroup_->join(*hive), *hive);
    return kSuccess;
}

LONG RegistryStore::State::grantedRights(const Hive* hive, REGSAM asked, REGSAM& granted) {
    // A null hive, one with no file yet, counts as writable.
    bool readOnly = hive != nullptr && hive->readOnly();
    if (asked & kMaximumAllowed) {
        // kMaximumAllowed never fails: a read-only hive grants kKeyRead, any other kKeyAllAccess,
        // whatever else was asked with it.
        granted = readOnly ? kKeyRead : kKeyAllAccess;
        return kSuccess;
    }
    if (readOnly && (asked & kWriteRights)) {
        lastFailureDetail_ = hive->path() + ": the hive file may not be written";
        return kAccessDenied;
    }
    // Rights asked are granted as asked; they are checked only when a later call uses the handle.
    granted = asked;
    return kSuccess;
}

HKEY RegistryStore::State::issueHandle(HiveId hive, std::int64_t keyId, REGSAM access) {
    HKEY handle = nextHandle_;
    nextHandle_ += 4;
    handles_[handle] = OpenKey{hive, keyId, access};
    return handle;
}

LONG RegistryStore::State::openKey(HKEY hKey, const char* subKey, REGSAM access, bool create,
                            HKEY* result, DWORD* disposition) {
    lastFailureDetail_.clear();
    // Zeroed before any other check, so every failure after this leaves 0 in *result.
    if (result == nullptr) return kInvalidParameter;
    *result = 0;
    std::vector<std::string_view> parts;
    if (LONG split = splitPath(subKey, parts); split != kSuccess) return split;

    if (create) {
        Hive* hive = nullptr;
        OpenKey parent{};
        // Needed rights are 0 here: kKeyCreateSubKey on the parent matters only when a key is
        // made.
        if (LONG r = forWriting(hKey, 0, true, hive, parent); r != kSuccess) return r;
        REGSAM granted = 0;
        if (LONG r = grantedRights(hive, access, granted); r != kSuccess) return r;
        // The transaction covers the walk, so a walk that fails midway or a create refused below
        // returns before anything is committed.
        Hive::Transaction transaction(*hive);
        if (transaction.result() != kSuccess) return noteFailure(transaction.result(), *hive);
        std::int64_t id = 0;
        if (LONG r = baseKey(*hive, parent, true, id); r != kSuccess) return r;
        bool created = false;
        if (LONG r = walk(*hive, id, parts, true, id, &created); r != kSuccess) return r;
        // Opening an existing key needs no create right; only making a new one does.
        if (created && !(parent.access & kKeyCreateSubKey)) return kAccessDenied;
        if (LONG r = transaction.commit(); r != kSuccess) return noteFailure(r, *hive);
        // kCreatedNewKey if any part of the path was made.
        if (disposition != nullptr) *disposition = created ? kCreatedNewKey : kOpenedExistingKey;
        *result = issueHandle(parent.hive, id, granted);
        return kSuccess;
    }

    OpenKey parent{};
    if (!lookup(hKey, parent)) return kInvalidHandle;
    Hive* hive = nullptr;
    LONG opened = hiveFor(parent.hive, false, hive);
    // Only a bare root can be opened without its file; a sub-key of a missing hive gives
    // kFileNotFound below.
    if (opened == kFileNotFound && parts.empty()) {
        // A root of a hive that has no file yet: the file comes with the first write.
        REGSAM granted = 0;
        // The result is not needed: with a null hive grantedRights always succeeds.
        grantedRights(nullptr, access, granted);
        *result = issueHandle(parent.hive, parent.keyId, granted);
        return kSuccess;
    }
    if (opened != kSuccess) return opened;
    std::int64_t id = 0;
    LONG based = baseKey(*hive, parent, false, id);
    // The view is opened before Software\Classes exists; keeping kClassesRootView lets a later
    // write make it.
    if (based == kFileNotFound && parts.empty() && parent.keyId == kClassesRootView) {
        id = kClassesRootView;  // the view's root comes with the first write below it
    } else if (based != kSuccess) {
        return based;
    } else if (LONG r = walk(*hive, id, parts, false, id); r != kSuccess) {
        return r;
    }
    // A handle to the handle's own key keeps the parent's id, so a view handle resolves the view
    // again on each use.
    if (parts.empty()) id = parent.keyId;
    REGSAM granted = 0;
    if (LONG r = grantedRights(hive, access, granted); r != kSuccess) return r;
    *result = issueHandle(parent.hive, id, granted);
    return kSuccess;
}

LONG RegistryStore::RegOpenKeyA(HKEY hKey, const char* lpSubKey, HKEY* phkResult) {
    // An empty sub-key gives back the same handle number without issuing a new one; an unknown
    // handle is reported before a null result pointer.
    if (lpSubKey == nullptr || *lpSubKey == '\0') {
        OpenKey key{};
        if (!state_->lookup(hKey, key)) return kInvalidHandle;
        if (phkResult == nullptr) return kInvalidParameter;
        *phkResult = hKey;
        return kSuccess;
    }
    // kMaximumAllowed asks no rights that a read-only hive could refuse.
    return state_->openKey(hKey, lpSubKey, kMaximumAllowed, false, phkResult, nullptr);
}

LONG RegistryStore::RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD, REGSAM samDesired,
                                  HKEY* phkResult) {
    return state_->openKey(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
}

LONG RegistryStore::RegCreateKeyA(HKEY hKey, const char* lpSubKey, HKEY* phkResult) {
    // Nothing to create, so this is an open; RegCreateKeyExA with an empty sub-key issues a new
    // handle instead.
    if (lpSubKey == nullptr || *lpSubKey == '\0') return RegOpenKeyA(hKey, lpSubKey, phkResult);
    return state_->openKey(hKey, lpSubKey, kMaximumAllowed, true, phkResult, nullptr);
}

LONG RegistryStore::RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD, const char*, DWORD,
                                    REGSAM samDesired, const void*, HKEY* phkResult,
                                    DWORD* lpdwDisposition) {
    return state_->openKey(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
}

LONG RegistryStore::RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD*, DWORD* lpType,
                                     BYTE* lpData, DWORD* lpcbData) {
    state_->lastFailureDetail_.clear();
    // Data without a length is refused; a null buffer with a length only asks for the size.
    if (lpData != nullptr && lpcbData == nullptr) return kInvalidParameter;
    Hive* hive = nullptr;
    std::int64_t id = 0;
    // A missing hive file comes back as kFileNotFound.
    if (LONG r = state_->forReading(hKey, kKeyQueryValue, hive, id); r != kSuccess) return r;
    DWORD type = kTypeNone;
    std::string data;
    if (LONG r = hive->readValue(id, nameOf(lpValueName), type, data); r != kSuccess) {
        return state_->noteFailure(r, *hive);
    }
    // The type is reported even when the buffer turns out too small below.
    if (lpType != nullptr) *lpType = type;
    return deliver(data, lpData, lpcbData);
}

LONG RegistryStore::RegQueryValueA(HKEY hKey, const char* lpSubKey, char* lpData, LONG* lpcbData) {
    state_->lastFailureDetail_.clear();
    // The sub-key is split before the handle is checked, so a bad path beats an unknown handle.
    if (lpData != nullptr && lpcbData == nullptr) return kInvalidParameter;
    std::vector<std::string_view> parts;
    if (LONG split = splitPath(lpSubKey, parts); split != kSuccess) return split;
    Hive* hive = nullptr;
    std::int64_t id = 0;
    if (LONG r = state_->forReading(hKey, kKeyQueryValue, hive, id); r != kSuccess) return r;
    // The sub-key is found read-only; a missing key gives kFileNotFound.
    if (LONG r = state_->walk(*hive, id, parts, false, id); r != kSuccess) return r;
    DWORD type = kTypeString;
    std::string data;
    LONG read = hive->readValue(id, "", type, data);
    if (read == kFileNotFound) {
        // The reported size is 1, a lone zero, so a key without a default value reads as "".
        data.assign(1, '\0');  // a key without a default value reads as ""
    } else if (read != kSuccess) {
        return state_->noteFailure(read, *hive);
    } else if (type != kTypeString) {
        return kInvalidData;
    }
    // With no length there is nothing to report.
    if (lpcbData == nullptr) return kSuccess;
    // The length arrives as a signed LONG, so a negative size is refused before it turns into a
    // huge DWORD.
    if (*lpcbData < 0) return kInvalidParameter;
    DWORD length = static_cast<DWORD>(*lpcbData);
    LONG delivered = deliver(data, reinterpret_cast<BYTE*>(lpData), &length);
    *lpcbData = static_cast<LONG>(length);
    return delivered;
}

LONG RegistryStore::RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD, DWORD dwType,
                                   const BYTE* lpData, DWORD cbData) {
    state_->lastFailureDetail_.clear();
    // Null data with size 0 writes an empty value.
    if (lpData == nullptr && cbData != 0) return kNoAccess;
    if (nameOf(lpValueName).size() > kMaxValueNameLength) return kInvalidParameter;
    Hive* hive = nullptr;
    OpenKey key{};
    // `createHive` is true: the first write to a hive makes its file.
    if (LONG r = state_->forWriting(hKey, kKeySetValue, true, hive, key); r != kSuccess) return r;
    Hive::Transaction transaction(*hive);
    if (transaction.result() != kSuccess) return state_->noteFailure(transaction.result(), *hive);
    std::int64_t id = 0;
    // For the kClassesRoot view this makes Software\Classes when missing.
    if (LONG r = state_->baseKey(*hive, key, true, id); r != kSuccess) return r;
    std::string_view data(reinterpret_cast<const char*>(lpData), lpData == nullptr ? 0 : cbData);
    if (LONG r = hive->writeValue(id, nameOf(lpValueName), dwType, data); r != kSuccess) {
        return state_->noteFailure(r, *hive);
    }
    // The value is kept only if the commit succeeds; its failure is returned with the hive's
    // detail.
    return state_->noteFailure(transaction.commit(), *hive);
}

LONG RegistryStore::RegEnumValueA(HKEY hKey, DWORD dwIndex, char* lpValueName,
                                  DWORD* lpcchValueName, DWORD*, DWORD* lpType, BYTE* lpData,
                                  DWORD* lpcbData) {
    state_->lastFailureDetail_.clear();
    // Unlike the query calls, the name buffer is required here.
    if (lpValueName == nullptr || lpcchValueName == nullptr) return kInvalidParameter;
    if (lpData != nullptr && lpcbData == nullptr) return kInvalidParameter;
    Hive* hive = nullptr;
    std::int64_t id = 0;
    LONG found = state_->forReading(hKey, kKeyQueryValue, hive, id);
    // A hive with no file has no values, so enumeration ends at once.
    if (found == kFileNotFound) return kNoMoreItems;
    if (found != kSuccess) return found;
    std::string name, data;
    DWORD type = kTypeNone;
    if (LONG r = hive->valueAt(id, dwIndex, name, type, data); r != kSuccess) {
        return state_->noteFailure(r, *hive);
    }
    // The count is set only on success, to the name length without its zero: "abc" gives 3.
    if (LONG r = deliverName(name, lpValueName, *lpcchValueName); r != kSuccess) return r;
    *lpcchValueName = static_cast<DWORD>(name.size());
    if (lpType != nullptr) *lpType = type;
    return deliver(data, lpData, lpcbData);
}

LONG RegistryStore::RegEnumKeyA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD cchName) {
    // The count is a copy, so the length written back by RegEnumKeyExA never reaches the caller.
    DWORD length = cchName;
    return RegEnumKeyExA(hKey, dwIndex, lpName, &length, nullptr, nullptr, nullptr, nullptr);
}

LONG RegistryStore::RegEnumKeyExA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName,
                                  DWORD*, char* lpClass, DWORD*, void* lpftLastWriteTime) {
    state_->lastFailureDetail_.clear();
    if (lpName == nullptr || lpcchName == nullptr) return kInvalidParameter;
    // Classes and write times are not kept, so asking for them is refused.
    if (lpClass != nullptr || lpftLastWriteTime != nullptr) return kInvalidParameter;
    Hive* hive = nullptr;
    std::int64_t id = 0;
    LONG found = state_->forReading(hKey, kKeyEnumerateSubKeys, hive, id);
    // A hive with no file has no sub-keys.
    if (found == kFileNotFound) return kNoMoreItems;
    if (found != kSuccess) return found;
    std::string name;
    // childAt's result for an index past the last child is returned as it comes from the hive.
    if (LONG r = hive->childAt(id, dwIndex, name); r != kSuccess) return state_->noteFailure(r, *hive);
    if (LONG r = deliverName(name, lpName, *lpcchName); r != kSuccess) return r;
    *lpcchName = static_cast<DWORD>(name.size());
    return kSuccess;
}

LONG RegistryStore::RegDeleteValueA(HKEY hKey, const char* lpValueName) {
    state_->lastFailureDetail_.clear();
    Hive* hive = nullptr;
    OpenKey key{};
    // `createHive` is false: deleting a value from a hive with no file returns kFileNotFound.
    if (LONG r = state_->forWriting(hKey, kKeySetValue, false, hive, key); r != kSuccess) return r;
    Hive::Transaction transaction(*hive);
    if (transaction.result() != kSuccess) return state_->noteFailure(transaction.result(), *hive);
    std::int64_t id = 0;
    if (LONG r = state_->baseKey(*hive, key, false, id); r != kSuccess) return r;
    if (LONG r = hive->deleteValue(id, nameOf(lpValueName)); r != kSuccess) {
        return state_->noteFailure(r, *hive);
    }
    return state_->noteFailure(transaction.commit(), *hive);
}

LONG RegistryStore::State::deleteKey(HKEY hKey, const char* subKey, bool wholeTree) {
    lastFailureDetail_.clear();
    std::vector<std::string_view> parts;
    // As in openKey, a bad path is refused before the handle is checked.
    if (LONG split = splitPath(subKey, parts); split != kSuccess) return split;
    Hive* hive = nullptr;
    OpenKey key{};
    // Needed rights are 0: delete rights are not asked of the handle.
    if (LONG r = forWriting(hKey, 0, false, hive, key); r != kSuccess) return r;
    Hive::Transaction transaction(*hive);
    if (transaction.result() != kSuccess) return noteFailure(transaction.result(), *hive);
    std::int64_t id = 0;
    if (LONG r = baseKey(*hive, key, false, id); r != kSuccess) return r;
    if (LONG r = walk(*hive, id, parts, false, id); r != kSuccess) return r;
    // The kClassesRoot view counts as a root too, so Software\Classes is never deleted through it.
    bool isRoot = parts.empty() && (key.keyId == Hive::kRootId || key.keyId == kClassesRootView);
    if (wholeTree && parts.empty()) {
        // Everything below the key goes; the key itself stays.
        if (LONG r = hive->deleteTree(id, false); r != kSuccess) return noteFailure(r, *hive);
    } else {
        // A root can be cleared with RegDeleteTreeA but never deleted.
        if (isRoot) return kAccessDenied;
        bool hasChildren = false;
        if (LONG r = hive->hasChildren(id, hasChildren); r != kSuccess) {
            return noteFailure(r, *hive);
        }
        // RegDeleteKeyA deletes only a key without sub-keys.
        if (hasChildren && !wholeTree) return kAccessDenied;
        // `true` deletes the key itself together with everything below it.
        if (LONG r = hive->deleteTree(id, true); r != kSuccess) return noteFailure(r, *hive);
    }
    // Nothing is deleted unless this commit succeeds.
    return noteFailure(transaction.commit(), *hive);
}

LONG RegistryStore::RegDeleteKeyA(HKEY hKey, const char* lpSubKey) {
    return state_->deleteKey(hKey, lpSubKey, false);
}

LONG RegistryStore::RegDeleteTreeA(HKEY hKey, const char* lpSubKey) {
    return state_->deleteKey(hKey, lpSubKey, true);
}

LONG RegistryStore::RegFlushKey(HKEY hKey) {
    OpenKey key{};
    // Each write commits within its own call, so a flush only checks the handle.
    return state_->lookup(hKey, key) ? kSuccess : kInvalidHandle;
}

LONG RegistryStore::RegCloseKey(HKEY hKey) {
    // Roots are never issued, so closing one always succeeds.
    if (hKey == kClassesRoot || hKey == kCurrentUser || hKey == kLocalMachine) {
        return kSuccess;
    }
    // A second close of the same handle finds nothing and gives kInvalidHandle.
    return state_->handles_.erase(hKey) == 1 ? kSuccess : kInvalidHandle;
}

}  // namespace relaydesk::registry
