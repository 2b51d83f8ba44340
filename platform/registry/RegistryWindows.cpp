// The registry calls on Windows: each call goes to the system's registry (advapi32, the
// ANSI "A" calls) with the project's handle numbers mapped to the system's key handles.
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/registry/Registry.h"

namespace {

// The system's roots, named outside the project's namespace: their macros cast to
// HKEY, which inside it is the project's handle number.
const ::HKEY kSystemClassesRoot = HKEY_CLASSES_ROOT;
// HKEY_CURRENT_USER, kept under a name the project's namespace can reach.
const ::HKEY kSystemCurrentUser = HKEY_CURRENT_USER;
const ::HKEY kSystemLocalMachine = HKEY_LOCAL_MACHINE;

}  // namespace

namespace relaydesk::registry {

// The handles given out, each standing for a key the system opened.
struct RegistryStore::State {
    // Maps each issued number to the system key it stands for; the destructor closes every key
    // still in it.
    std::map<HKEY, ::HKEY> handles;
    // The same numbering as the file store: 0x100, 0x104, and so on, never reused.
    HKEY nextHandle = 0x100;
    // Never set, so LastFailureDetail is always empty here.
    std::string lastFailureDetail;  // the system says nothing more than the result code

    // The system's key for a handle: the three roots need no opening.
    bool lookup(HKEY hKey, ::HKEY& key) const {
        // Roots map to the system's roots directly; they are never in `handles`.
        switch (hKey) {
            case kClassesRoot: key = kSystemClassesRoot; return true;
            case kCurrentUser: key = kSystemCurrentUser; return true;
            case kLocalMachine: key = kSystemLocalMachine; return true;
            default: break;
        }
        auto found = handles.find(hKey);
        if (found == handles.end()) return false;
        key = found->second;
        return true;
    }

    // Takes over the system key: it is closed by RegCloseKey or the destructor.
    HKEY issue(::HKEY key) {
        HKEY handle = nextHandle;
        nextHandle += 4;
        handles[handle] = key;
        return handle;
    }

    // Hands a key the system opened to the caller, or 0 and the failure.
    LONG opened(::LONG result, ::HKEY key, HKEY* handle) {
        *handle = result == ERROR_SUCCESS ? issue(key) : 0;
        // On failure the handle is 0, nothing is recorded, and the system's code comes back
        // unchanged.
        return result;
    }
};

namespace {

// Roots are never closed or deleted through this store.
bool isRoot(HKEY hKey) {
    return hKey == kClassesRoot || hKey == kCurrentUser || hKey == kLocalMachine;
}

// The project's 32-bit counts in and out of the system's DWORD (unsigned long).
class Count {
public:
    // A null pointer gives a null get(), so the system sees null as well. Otherwise the caller's
    // value goes in and the system's value is written back when the Count is destroyed.
    explicit Count(DWORD* project) : project_(project), value_(project ? *project : 0) {}
    // Count objects are locals of a call, so this runs after the system call in the return
    // statement has filled `value_`.
    ~Count() {
        if (project_ != nullptr) *project_ = static_cast<DWORD>(value_);
    }
    Count(const Count&) = delete;
    Count& operator=(const Count&) = delete;
    ::DWORD* get() { return project_ != nullptr ? &value_ : nullptr; }

private:
    DWORD* project_;
    ::DWORD value_;
};

}  // namespace

// The store is the system's registry: there is no directory and there are no files.
std::string DefaultRegistryDirectory() { return {}; }

RegistryStore::RegistryStore(std::string directory)
    : directory_(std::move(directory)), state_(std::make_unique<State>()) {}

// Handles the caller never closed are closed here; the roots were never in the map.
RegistryStore::~RegistryStore() {
    for (const auto& [handle, key] : state_->handles) ::RegCloseKey(key);
}

// There are no hive files here, so every root gives an empty path.
std::string RegistryStore::HiveFilePath(HKEY) const { return {}; }

const std::string& RegistryStore::LastFailureDetail() const { return state_->lastFailureDetail; }

LONG RegistryStore::RegOpenKeyA(HKEY hKey, const char* lpSubKey, HKEY* phkResult) {
    ::HKEY parent = nullptr;
    // As in the file store, *phkResult is zeroed, so a failure leaves 0.
    if (phkResult == nullptr) return kInvalidParameter;
    *phkResult = 0;
    if (!state_->lookup(hKey, parent)) return kInvalidHandle;
    // An empty sub-key gives back the same handle number without opening anything.
    if (lpSubKey == nullptr || *lpSubKey == '\0') {
        *phkResult = hKey;
        return kSuccess;
    }
    ::HKEY key = nullptr;
    ::LONG result = ::RegOpenKeyA(parent, lpSubKey, &key);
    return state_->opened(result, key, phkResult);
}

// An empty sub-key goes to the system too, which opens the key again and so yields a new handle.
LONG RegistryStore::RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions,
                                  REGSAM samDesired, HKEY* phkResult) {
    ::HKEY parent = nullptr;
    if (phkResult == nullptr) return kInvalidParameter;
    *phkResult = 0;
    if (!state_->lookup(hKey, parent)) return kInvalidHandle;
    ::HKEY key = nullptr;
    ::LONG result = ::RegOpenKeyExA(parent, lpSubKey, ulOptions, samDesired, &key);
    return state_->opened(result, key, phkResult);
}

LONG RegistryStore::RegCreateKeyA(HKEY hKey, const char* lpSubKey, HKEY* phkResult) {
    // Nothing to create, so this is an open.
    if (lpSubKey == nullptr || *lpSubKey == '\0') return RegOpenKeyA(hKey, lpSubKey, phkResult);
    ::HKEY parent = nullptr;
    if (phkResult == nullptr) return kInvalidParameter;
    *phkResult = 0;
    if (!state_->lookup(hKey, parent)) return kInvalidHandle;
    ::HKEY key = nullptr;
    ::LONG result = ::RegCreateKeyA(parent, lpSubKey, &key);
    return state_->opened(result, key, phkResult);
}

LONG RegistryStore::RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD Reserved,
                                    const char* lpClass, DWORD dwOptions, REGSAM samDesired,
                                    const void* lpSecurityAttributes, HKEY* phkResult,
                                    DWORD* lpdwDisposition) {
    ::HKEY parent = nullptr;
    if (phkResult == nullptr) return kInvalidParameter;
    *phkResult = 0;
    if (!state_->lookup(hKey, parent)) return kInvalidHandle;
    ::HKEY key = nullptr;
    // The system writes the disposition through Count, which copies it back to the caller.
    Count disposition(lpdwDisposition);
    // The const is cast away only to fit the system's parameter types.
    auto* security = static_cast<LPSECURITY_ATTRIBUTES>(const_cast<void*>(lpSecurityAttributes));
    ::LONG result = ::RegCreateKeyExA(parent, lpSubKey, Reserved, const_cast<char*>(lpClass),
                                      dwOptions, samDesired, security, &key, disposition.get());
    return state_->opened(result, key, phkResult);
}

LONG RegistryStore::RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD*, DWORD* lpType,
                                     BYTE* lpData, DWORD* lpcbData) {
    if (lpData != nullptr && lpcbData == nullptr) return kInvalidParameter;
    ::HKEY key = nullptr;
    if (!state_->lookup(hKey, key)) return kInvalidHandle;
    // A null type or length reaches the system as null; a filled length is copied back after the
    // call.
    Count type(lpType), length(lpcbData);
    return ::RegQueryValueExA(key, lpValueName, nullptr, type.get(), lpData, length.get());
}

LONG RegistryStore::RegQueryValueA(HKEY hKey, const char* lpSubKey, char* lpData, LONG* lpcbData) {
    if (lpData != nullptr && lpcbData == nullptr) return kInvalidParameter;
    ::HKEY key = nullptr;
    if (!state_->lookup(hKey, key)) return kInvalidHandle;
    ::LONG length = lpcbData != nullptr ? *lpcbData : 0;
    LONG result = ::RegQueryValueA(key, lpSubKey, lpData, lpcbData != nullptr ? &length : nullptr);
    if (lpcbData != nullptr) *lpcbData = length;
    return result;
}

LONG RegistryStore::RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType,
                                   const BYTE* lpData, DWORD cbData) {
    // The same check as in the file store, made before the system is asked.
    if (lpData == nullptr && cbData != 0) return kNoAccess;
    ::HKEY key = nullptr;
    if (!state_->lookup(hKey, key)) return kInvalidHandle;
    return ::RegSetValueExA(key, lpValueName, Reserved, dwType, lpData, cbData);
}

LONG RegistryStore::RegEnumValueA(HKEY hKey, DWORD dwIndex, char* lpValueName,
                                  DWORD* lpcchValueName, DWORD*, DWORD* lpType, BYTE* lpData,
                                  DWORD* lpcbData) {
    if (lpValueName == nullptr || lpcchValueName == nullptr) return kInvalidParameter;
    if (lpData != nullptr && lpcbData == nullptr) return kInvalidParameter;
    ::HKEY key = nullptr;
    if (!state_->lookup(hKey, key)) return kInvalidHandle;
    Count nameLength(lpcchValueName), type(lpType), length(lpcbData);
    return ::RegEnumValueA(key, dwIndex, lpValueName, nameLength.get(), nullptr, type.get(), lpData,
                           length.get());
}

LONG RegistryStore::RegEnumKeyA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD cchName) {
    if (lpName == nullptr) return kInvalidParameter;
    ::HKEY key = nullptr;
    if (!state_->lookup(hKey, key)) return kInvalidHandle;
    // The count goes by value, so no length comes back.
    return ::RegEnumKeyA(key, dwIndex, lpName, cchName);
}

LONG RegistryStore::RegEnumKeyExA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD*,
                                  char* lpClass, DWORD*, void* lpftLastWriteTime) {
    if (lpName == nullptr || lpcchName == nullptr) return kInvalidParameter;
    // Classes and write times are refused, as in the file store.
    if (lpClass != nullptr || lpftLastWriteTime != nullptr) return kInvalidParameter;
    ::HKEY key = nullptr;
    if (!state_->lookup(hKey, key)) return kInvalidHandle;
    Count nameLength(lpcchName);
    return ::RegEnumKeyExA(key, dwIndex, lpName, nameLength.get(), nullptr, nullptr, nullptr,
                           nullptr);
}

LONG RegistryStore::RegDeleteValueA(HKEY hKey, const char* lpValueName) {
    ::HKEY key = nullptr;
    if (!state_->lookup(hKey, key)) return kInvalidHandle;
    return ::RegDeleteValueA(key, lpValueName);
}

LONG RegistryStore::RegDeleteKeyA(HKEY hKey, const char* lpSubKey) {
    ::HKEY key = nullptr;
    if (!state_->lookup(hKey, key)) return kInvalidHandle;
    bool itself = lpSubKey == nullptr || *lpSubKey == '\0';
    // A root is never deleted (the system would take a root that a test redirected
    // elsewhere for an ordinary key).
    if (itself && isRoot(hKey)) return kAccessDenied;
    // A null sub-key reaches the system as "".
    return ::RegDeleteKeyA(key, itself ? "" : lpSubKey);
}

LONG RegistryStore::RegDeleteTreeA(HKEY hKey, const char* lpSubKey) {
    ::HKEY key = nullptr;
    if (!state_->lookup(hKey, key)) return kInvalidHandle;
    // An empty sub-key becomes null, which RegDeleteTreeA takes to mean the key of the handle.
    return ::RegDeleteTreeA(key, lpSubKey != nullptr && *lpSubKey == '\0' ? nullptr : lpSubKey);
}

// The system's registry has no transactions to rely on: every write goes through when
// it is made.
void RegistryStore::BeginWrites() {}

// There is never a group to commit.
LONG RegistryStore::CommitWrites() { return kSuccess; }

void RegistryStore::RollBackWrites() {}

// No write is ever held back, so a partial commit is never reported.
HKEY RegistryStore::CommittedBeforeFailure() const { return 0; }

LONG RegistryStore::RegFlushKey(HKEY hKey) {
    ::HKEY key = nullptr;
    if (!state_->lookup(hKey, key)) return kInvalidHandle;
    // Unlike the file store, this asks the system to write the key to disk.
    return ::RegFlushKey(key);
}

LONG RegistryStore::RegCloseKey(HKEY hKey) {
    if (isRoot(hKey)) return kSuccess;
    auto found = state_->handles.find(hKey);
    if (found == state_->handles.end()) return kInvalidHandle;
    ::LONG result = ::RegCloseKey(found->second);
    state_->handles.erase(found);
    return result;
}

}  // namespace relaydesk::registry
