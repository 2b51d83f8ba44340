// The registry calls over the two hive files: handles, access rights, key paths and
// the buffer rules of the calls.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <string_view>
#include <vector>

#include "platform/registry/Hive.h"
#include "platform/registry/Registry.h"

namespace relaydesk::registry {
namespace {

constexpr LONG ERROR_NOACCESS = 998;
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;
constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | 0x00040000 /* WRITE_DAC */ |
    0x00080000 /* WRITE_OWNER */;

// Splits a sub-key path at "\". Null and "" give no parts; one trailing "\" is
// accepted; an empty part elsewhere ("a\\b", "\a") is a bad path.
LONG splitPath(const char* subKey, std::vector<std::string_view>& parts) {
    parts.clear();
    if (subKey == nullptr || *subKey == '\0') return ERROR_SUCCESS;
    std::string_view rest(subKey);
    if (rest.back() == '\\') rest.remove_suffix(1);
    while (true) {
        std::size_t cut = rest.find('\\');
        std::string_view part = rest.substr(0, cut);
        if (part.empty()) return ERROR_BAD_PATHNAME;
        if (part.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
        parts.push_back(part);
        if (cut == std::string_view::npos) return ERROR_SUCCESS;
        rest.remove_prefix(cut + 1);
    }
}

std::string_view nameOf(const char* valueName) {
    return valueName == nullptr ? std::string_view() : std::string_view(valueName);
}

// Hands value data to the caller by the buffer rules of the query calls.
LONG deliver(const std::string& data, BYTE* buffer, DWORD* length) {
    if (length == nullptr) return ERROR_SUCCESS;
    if (buffer != nullptr) {
        if (data.size() > *length) {
            *length = static_cast<DWORD>(data.size());
            return ERROR_MORE_DATA;
        }
        if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
    }
    *length = static_cast<DWORD>(data.size());
    return ERROR_SUCCESS;
}

// Copies a name and its zero into a buffer of `capacity` characters.
LONG deliverName(const std::string& name, char* buffer, DWORD capacity) {
    if (name.size() + 1 > capacity) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    return ERROR_SUCCESS;
}

bool isDatabaseFailure(LONG result) {
    return result == ERROR_BADDB || result == ERROR_ACCESS_DENIED ||
           result == ERROR_CANTREAD || result == ERROR_CANTWRITE || result == ERROR_OUTOFMEMORY;
}

}  // namespace

std::string DefaultRegistryDirectory() {
    const char* explicitDirectory = std::getenv("RELAYDESK_REGISTRY");
    if (explicitDirectory != nullptr && *explicitDirectory != '\0') return explicitDirectory;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/relaydesk/registry";
    std::string home;
    if (const char* fromEnvironment = std::getenv("HOME"); fromEnvironment != nullptr) {
        home = fromEnvironment;
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr) {
        home = entry->pw_dir;
    }
    return home + "/.config/relaydesk/registry";
}

std::string ResultText(LONG result) {
    switch (result) {
        case ERROR_SUCCESS: return "The operation completed successfully.";
        case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
        case ERROR_ACCESS_DENIED: return "Access is denied.";
        case ERROR_INVALID_HANDLE: return "The handle is invalid.";
        case ERROR_INVALID_DATA: return "The data is invalid.";
        case ERROR_OUTOFMEMORY: return "Not enough storage is available to complete this operation.";
        case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
        case ERROR_BAD_PATHNAME: return "The specified path is invalid.";
        case ERROR_MORE_DATA: return "More data is available.";
        case ERROR_NO_MORE_ITEMS: return "No more data is available.";
        case ERROR_NOACCESS: return "Invalid access to memory location.";
        case ERROR_BADDB: return "The configuration registry database is corrupt.";
        case ERROR_CANTOPEN: return "The configuration registry key could not be opened.";
        case ERROR_CANTREAD: return "The configuration registry key could not be read.";
        case ERROR_CANTWRITE: return "The configuration registry key could not be written.";
        case ERROR_KEY_DELETED:
            return "Illegal operation attempted on a registry key that has been marked for deletion.";
        default: return "Error " + std::to_string(result);
    }
}

RegistryStore::RegistryStore(std::string directory) : directory_(std::move(directory)) {}

RegistryStore::~RegistryStore() = default;

std::string RegistryStore::HiveFilePath(HKEY root) const {
    switch (root) {
        case HKEY_CURRENT_USER: return directory_ + "/HKEY_CURRENT_USER.sqlite";
        case HKEY_CLASSES_ROOT:
        case HKEY_LOCAL_MACHINE: return directory_ + "/HKEY_LOCAL_MACHINE.sqlite";
        default: return {};
    }
}

bool RegistryStore::lookup(HKEY hKey, OpenKey& key) const {
    switch (hKey) {
        case HKEY_CURRENT_USER: key = {HiveId::CurrentUser, Hive::kRootId, KEY_ALL_ACCESS}; return true;
        case HKEY_LOCAL_MACHINE: key = {HiveId::LocalMachine, Hive::kRootId, KEY_ALL_ACCESS}; return true;
        case HKEY_CLASSES_ROOT: key = {HiveId::LocalMachine, kClassesRoot, KEY_ALL_ACCESS}; return true;
        default: break;
    }
    auto found = handles_.find(hKey);
    if (found == handles_.end()) return false;
    key = found->second;
    return true;
}

LONG RegistryStore::hiveFor(HiveId id, bool create, Hive*& hive) {
    std::unique_ptr<Hive>& slot = id == HiveId::CurrentUser ? currentUser_ : localMachine_;
    if (!slot) {
        slot = std::make_unique<Hive>(
            HiveFilePath(id == HiveId::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE));
    }
    LONG opened = slot->open(create);
    if (opened == ERROR_SUCCESS) {
        hive = slot.get();
    } else if (opened != ERROR_FILE_NOT_FOUND) {
        lastFailureDetail_ = slot->failureDetail();
    }
    return opened;
}

LONG RegistryStore::noteFailure(LONG result, const Hive& hive) {
    if (isDatabaseFailure(result) && !hive.failureDetail().empty()) {
        lastFailureDetail_ = hive.failureDetail();
    }
    return result;
}

LONG RegistryStore::baseKey(Hive& hive, const OpenKey& key, bool create, std::int64_t& id) {
    if (key.keyId != kClassesRoot) {
        id = key.keyId;
        return key.keyId == Hive::kRootId ? ERROR_SUCCESS : noteFailure(hive.keyExists(id), hive);
    }
    return walk(hive, Hive::kRootId, {"Software", "Classes"}, create, id);
}

LONG RegistryStore::walk(Hive& hive, std::int64_t from, const std::vector<std::string_view>& parts,
                         bool create, std::int64_t& id, bool* created) {
    id = from;
    for (std::string_view part : parts) {
        std::int64_t child = 0;
        LONG found = hive.findChild(id, part, child);
        if (found == ERROR_FILE_NOT_FOUND && create) {
            found = hive.createChild(id, part, child);
            if (created != nullptr) *created = true;
        }
        if (found != ERROR_SUCCESS) return noteFailure(found, hive);
        id = child;
    }
    return ERROR_SUCCESS;
}

LONG RegistryStore::forReading(HKEY hKey, REGSAM needed, Hive*& hive, std::int64_t& id) {
    OpenKey key{};
    if (!lookup(hKey, key)) return ERROR_INVALID_HANDLE;
    if ((key.access & needed) != needed) return ERROR_ACCESS_DENIED;
    LONG opened = hiveFor(key.hive, false, hive);
    if (opened != ERROR_SUCCESS) return opened;
    return baseKey(*hive, key, false, id);
}

struct RegistryStore::WriteGroup {
    std::vector<std::pair<Hive*, std::unique_ptr<Hive::Transaction>>> transactions;

    // Takes the hive into the group: its transaction begins with its first write.
    LONG join(Hive& hive) {
        for (const auto& entry : transactions) {
            if (entry.first == &hive) return ERROR_SUCCESS;
        }
        auto transaction = std::make_unique<Hive::Transaction>(hive);
        if (transaction->result() != ERROR_SUCCESS) return transaction->result();
        transactions.emplace_back(&hive, std::move(transaction));
        return ERROR_SUCCESS;
    }
};

void RegistryStore::BeginWrites() { writeGroup_ = std::make_unique<WriteGroup>(); }

LONG RegistryStore::CommitWrites() {
    lastFailureDetail_.clear();
    if (!writeGroup_) return ERROR_SUCCESS;
    auto group = std::move(writeGroup_);
    for (auto& [hive, transaction] : group->transactions) {
        if (LONG r = transaction->commit(); r != ERROR_SUCCESS) return noteFailure(r, *hive);
    }
    return ERROR_SUCCESS;
}

void RegistryStore::RollBackWrites() { writeGroup_.reset(); }

LONG RegistryStore::forWriting(HKEY hKey, REGSAM needed, bool createHive, Hive*& hive,
                               OpenKey& key) {
    if (!lookup(hKey, key)) return ERROR_INVALID_HANDLE;
    if ((key.access & needed) != needed) return ERROR_ACCESS_DENIED;
    LONG opened = hiveFor(key.hive, createHive, hive);
    if (opened != ERROR_SUCCESS) return opened;
    if (hive->readOnly()) {
        lastFailureDetail_ = hive->path() + ": the hive file may not be written";
        return ERROR_ACCESS_DENIED;
    }
    if (writeGroup_) return noteFailure(writeGroup_->join(*hive), *hive);
    return ERROR_SUCCESS;
}

LONG RegistryStore::grantedRights(const Hive* hive, REGSAM asked, REGSAM& granted) {
    bool readOnly = hive != nullptr && hive->readOnly();
    if (asked & MAXIMUM_ALLOWED) {
        granted = readOnly ? KEY_READ : KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    if (readOnly && (asked & kWriteRights)) {
        lastFailureDetail_ = hive->path() + ": the hive file may not be written";
        return ERROR_ACCESS_DENIED;
    }
    granted = asked;
    return ERROR_SUCCESS;
}

HKEY RegistryStore::issueHandle(HiveId hive, std::int64_t keyId, REGSAM access) {
    HKEY handle = nextHandle_;
    nextHandle_ += 4;
    handles_[handle] = OpenKey{hive, keyId, access};
    return handle;
}

LONG RegistryStore::openKey(HKEY hKey, const char* subKey, REGSAM access, bool create,
                            HKEY* result, DWORD* disposition) {
    lastFailureDetail_.clear();
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = 0;
    std::vector<std::string_view> parts;
    if (LONG split = splitPath(subKey, parts); split != ERROR_SUCCESS) return split;

    if (create) {
        Hive* hive = nullptr;
        OpenKey parent{};
        if (LONG r = forWriting(hKey, 0, true, hive, parent); r != ERROR_SUCCESS) return r;
        REGSAM granted = 0;
        if (LONG r = grantedRights(hive, access, granted); r != ERROR_SUCCESS) return r;
        Hive::Transaction transaction(*hive);
        if (transaction.result() != ERROR_SUCCESS) return noteFailure(transaction.result(), *hive);
        std::int64_t id = 0;
        if (LONG r = baseKey(*hive, parent, true, id); r != ERROR_SUCCESS) return r;
        bool created = false;
        if (LONG r = walk(*hive, id, parts, true, id, &created); r != ERROR_SUCCESS) return r;
        if (created && !(parent.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        if (LONG r = transaction.commit(); r != ERROR_SUCCESS) return noteFailure(r, *hive);
        if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        *result = issueHandle(parent.hive, id, granted);
        return ERROR_SUCCESS;
    }

    OpenKey parent{};
    if (!lookup(hKey, parent)) return ERROR_INVALID_HANDLE;
    Hive* hive = nullptr;
    LONG opened = hiveFor(parent.hive, false, hive);
    if (opened == ERROR_FILE_NOT_FOUND && parts.empty()) {
        // A root of a hive that has no file yet: the file comes with the first write.
        REGSAM granted = 0;
        grantedRights(nullptr, access, granted);
        *result = issueHandle(parent.hive, parent.keyId, granted);
        return ERROR_SUCCESS;
    }
    if (opened != ERROR_SUCCESS) return opened;
    std::int64_t id = 0;
    LONG based = baseKey(*hive, parent, false, id);
    if (based == ERROR_FILE_NOT_FOUND && parts.empty() && parent.keyId == kClassesRoot) {
        id = kClassesRoot;  // the view's root comes with the first write below it
    } else if (based != ERROR_SUCCESS) {
        return based;
    } else if (LONG r = walk(*hive, id, parts, false, id); r != ERROR_SUCCESS) {
        return r;
    }
    if (parts.empty()) id = parent.keyId;
    REGSAM granted = 0;
    if (LONG r = grantedRights(hive, access, granted); r != ERROR_SUCCESS) return r;
    *result = issueHandle(parent.hive, id, granted);
    return ERROR_SUCCESS;
}

LONG RegistryStore::RegOpenKeyA(HKEY hKey, const char* lpSubKey, HKEY* phkResult) {
    if (lpSubKey == nullptr || *lpSubKey == '\0') {
        OpenKey key{};
        if (!lookup(hKey, key)) return ERROR_INVALID_HANDLE;
        if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
        *phkResult = hKey;
        return ERROR_SUCCESS;
    }
    return openKey(hKey, lpSubKey, MAXIMUM_ALLOWED, false, phkResult, nullptr);
}

LONG RegistryStore::RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD, REGSAM samDesired,
                                  HKEY* phkResult) {
    return openKey(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
}

LONG RegistryStore::RegCreateKeyA(HKEY hKey, const char* lpSubKey, HKEY* phkResult) {
    if (lpSubKey == nullptr || *lpSubKey == '\0') return RegOpenKeyA(hKey, lpSubKey, phkResult);
    return openKey(hKey, lpSubKey, MAXIMUM_ALLOWED, true, phkResult, nullptr);
}

LONG RegistryStore::RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD, const char*, DWORD,
                                    REGSAM samDesired, const void*, HKEY* phkResult,
                                    DWORD* lpdwDisposition) {
    return openKey(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
}

LONG RegistryStore::RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD*, DWORD* lpType,
                                     BYTE* lpData, DWORD* lpcbData) {
    lastFailureDetail_.clear();
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    Hive* hive = nullptr;
    std::int64_t id = 0;
    if (LONG r = forReading(hKey, KEY_QUERY_VALUE, hive, id); r != ERROR_SUCCESS) return r;
    DWORD type = REG_NONE;
    std::string data;
    if (LONG r = hive->readValue(id, nameOf(lpValueName), type, data); r != ERROR_SUCCESS) {
        return noteFailure(r, *hive);
    }
    if (lpType != nullptr) *lpType = type;
    return deliver(data, lpData, lpcbData);
}

LONG RegistryStore::RegQueryValueA(HKEY hKey, const char* lpSubKey, char* lpData, LONG* lpcbData) {
    lastFailureDetail_.clear();
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<std::string_view> parts;
    if (LONG split = splitPath(lpSubKey, parts); split != ERROR_SUCCESS) return split;
    Hive* hive = nullptr;
    std::int64_t id = 0;
    if (LONG r = forReading(hKey, KEY_QUERY_VALUE, hive, id); r != ERROR_SUCCESS) return r;
    if (LONG r = walk(*hive, id, parts, false, id); r != ERROR_SUCCESS) return r;
    DWORD type = REG_SZ;
    std::string data;
    LONG read = hive->readValue(id, "", type, data);
    if (read == ERROR_FILE_NOT_FOUND) {
        data.assign(1, '\0');  // a key without a default value reads as ""
    } else if (read != ERROR_SUCCESS) {
        return noteFailure(read, *hive);
    } else if (type != REG_SZ) {
        return ERROR_INVALID_DATA;
    }
    if (lpcbData == nullptr) return ERROR_SUCCESS;
    if (*lpcbData < 0) return ERROR_INVALID_PARAMETER;
    DWORD length = static_cast<DWORD>(*lpcbData);
    LONG delivered = deliver(data, reinterpret_cast<BYTE*>(lpData), &length);
    *lpcbData = static_cast<LONG>(length);
    return delivered;
}

LONG RegistryStore::RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD, DWORD dwType,
                                   const BYTE* lpData, DWORD cbData) {
    lastFailureDetail_.clear();
    if (lpData == nullptr && cbData != 0) return ERROR_NOACCESS;
    if (nameOf(lpValueName).size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
    Hive* hive = nullptr;
    OpenKey key{};
    if (LONG r = forWriting(hKey, KEY_SET_VALUE, true, hive, key); r != ERROR_SUCCESS) return r;
    Hive::Transaction transaction(*hive);
    if (transaction.result() != ERROR_SUCCESS) return noteFailure(transaction.result(), *hive);
    std::int64_t id = 0;
    if (LONG r = baseKey(*hive, key, true, id); r != ERROR_SUCCESS) return r;
    std::string_view data(reinterpret_cast<const char*>(lpData), lpData == nullptr ? 0 : cbData);
    if (LONG r = hive->writeValue(id, nameOf(lpValueName), dwType, data); r != ERROR_SUCCESS) {
        return noteFailure(r, *hive);
    }
    return noteFailure(transaction.commit(), *hive);
}

LONG RegistryStore::RegEnumValueA(HKEY hKey, DWORD dwIndex, char* lpValueName,
                                  DWORD* lpcchValueName, DWORD*, DWORD* lpType, BYTE* lpData,
                                  DWORD* lpcbData) {
    lastFailureDetail_.clear();
    if (lpValueName == nullptr || lpcchValueName == nullptr) return ERROR_INVALID_PARAMETER;
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    Hive* hive = nullptr;
    std::int64_t id = 0;
    LONG found = forReading(hKey, KEY_QUERY_VALUE, hive, id);
    if (found == ERROR_FILE_NOT_FOUND) return ERROR_NO_MORE_ITEMS;
    if (found != ERROR_SUCCESS) return found;
    std::string name, data;
    DWORD type = REG_NONE;
    if (LONG r = hive->valueAt(id, dwIndex, name, type, data); r != ERROR_SUCCESS) {
        return noteFailure(r, *hive);
    }
    if (LONG r = deliverName(name, lpValueName, *lpcchValueName); r != ERROR_SUCCESS) return r;
    *lpcchValueName = static_cast<DWORD>(name.size());
    if (lpType != nullptr) *lpType = type;
    return deliver(data, lpData, lpcbData);
}

LONG RegistryStore::RegEnumKeyA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD cchName) {
    DWORD length = cchName;
    return RegEnumKeyExA(hKey, dwIndex, lpName, &length, nullptr, nullptr, nullptr, nullptr);
}

LONG RegistryStore::RegEnumKeyExA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName,
                                  DWORD*, char* lpClass, DWORD*, void* lpftLastWriteTime) {
    lastFailureDetail_.clear();
    if (lpName == nullptr || lpcchName == nullptr) return ERROR_INVALID_PARAMETER;
    if (lpClass != nullptr || lpftLastWriteTime != nullptr) return ERROR_INVALID_PARAMETER;
    Hive* hive = nullptr;
    std::int64_t id = 0;
    LONG found = forReading(hKey, KEY_ENUMERATE_SUB_KEYS, hive, id);
    if (found == ERROR_FILE_NOT_FOUND) return ERROR_NO_MORE_ITEMS;
    if (found != ERROR_SUCCESS) return found;
    std::string name;
    if (LONG r = hive->childAt(id, dwIndex, name); r != ERROR_SUCCESS) return noteFailure(r, *hive);
    if (LONG r = deliverName(name, lpName, *lpcchName); r != ERROR_SUCCESS) return r;
    *lpcchName = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

LONG RegistryStore::RegDeleteValueA(HKEY hKey, const char* lpValueName) {
    lastFailureDetail_.clear();
    Hive* hive = nullptr;
    OpenKey key{};
    if (LONG r = forWriting(hKey, KEY_SET_VALUE, false, hive, key); r != ERROR_SUCCESS) return r;
    Hive::Transaction transaction(*hive);
    if (transaction.result() != ERROR_SUCCESS) return noteFailure(transaction.result(), *hive);
    std::int64_t id = 0;
    if (LONG r = baseKey(*hive, key, false, id); r != ERROR_SUCCESS) return r;
    if (LONG r = hive->deleteValue(id, nameOf(lpValueName)); r != ERROR_SUCCESS) {
        return noteFailure(r, *hive);
    }
    return noteFailure(transaction.commit(), *hive);
}

LONG RegistryStore::deleteKey(HKEY hKey, const char* subKey, bool wholeTree) {
    lastFailureDetail_.clear();
    std::vector<std::string_view> parts;
    if (LONG split = splitPath(subKey, parts); split != ERROR_SUCCESS) return split;
    Hive* hive = nullptr;
    OpenKey key{};
    if (LONG r = forWriting(hKey, 0, false, hive, key); r != ERROR_SUCCESS) return r;
    Hive::Transaction transaction(*hive);
    if (transaction.result() != ERROR_SUCCESS) return noteFailure(transaction.result(), *hive);
    std::int64_t id = 0;
    if (LONG r = baseKey(*hive, key, false, id); r != ERROR_SUCCESS) return r;
    if (LONG r = walk(*hive, id, parts, false, id); r != ERROR_SUCCESS) return r;
    bool isRoot = parts.empty() && (key.keyId == Hive::kRootId || key.keyId == kClassesRoot);
    if (wholeTree && parts.empty()) {
        // Everything below the key goes; the key itself stays.
        if (LONG r = hive->deleteTree(id, false); r != ERROR_SUCCESS) return noteFailure(r, *hive);
    } else {
        if (isRoot) return ERROR_ACCESS_DENIED;
        bool hasChildren = false;
        if (LONG r = hive->hasChildren(id, hasChildren); r != ERROR_SUCCESS) {
            return noteFailure(r, *hive);
        }
        if (hasChildren && !wholeTree) return ERROR_ACCESS_DENIED;
        if (LONG r = hive->deleteTree(id, true); r != ERROR_SUCCESS) return noteFailure(r, *hive);
    }
    return noteFailure(transaction.commit(), *hive);
}

LONG RegistryStore::RegDeleteKeyA(HKEY hKey, const char* lpSubKey) {
    return deleteKey(hKey, lpSubKey, false);
}

LONG RegistryStore::RegDeleteTreeA(HKEY hKey, const char* lpSubKey) {
    return deleteKey(hKey, lpSubKey, true);
}

LONG RegistryStore::RegFlushKey(HKEY hKey) {
    OpenKey key{};
    return lookup(hKey, key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegistryStore::RegCloseKey(HKEY hKey) {
    if (hKey == HKEY_CLASSES_ROOT || hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE) {
        return ERROR_SUCCESS;
    }
    return handles_.erase(hKey) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // namespace relaydesk::registry
