#pragma once
// The settings store: a registry with the hives HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE, each kept in one SQLite database file in the store directory.
// HKEY_CLASSES_ROOT is a view of HKEY_LOCAL_MACHINE "Software\Classes".
//
// The calls carry the Windows names, argument order, handle values and result codes,
// so the registry steps of the program read the same in code as they are described:
//
//     RegistryStore& store = ...;            // owned by the application object
//     HKEY key = 0;
//     store.RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Brightfold\\Quillmark", &key);
//     DWORD type = 0, length = 2048;
//     BYTE buffer[2048];
//     LONG result = store.RegQueryValueExA(key, "License", nullptr, &type, buffer, &length);
//     store.RegCloseKey(key);
//
// The calls are methods of RegistryStore: the store hands out the key handles, keeps
// the open database connections and is the only state; nothing is global, so a test
// builds a fresh store on a temporary folder.
//
// Behaviour, as on Windows:
// - Key paths are "\"-separated, relative to the handle given; one trailing "\" is
//   accepted. Key and value names compare ignoring ASCII case and keep the spelling
//   with which they were created. A null or empty value name is the key's default
//   value.
// - A value keeps its type number and its bytes exactly as given (REG_SZ: the caller's
//   ANSI bytes, terminating zero included when the caller stored one; REG_DWORD: 4
//   bytes little-endian).
// - Buffers: a data buffer smaller than the value gives ERROR_MORE_DATA and the needed
//   size in the length argument; a null data buffer with a length argument gives
//   ERROR_SUCCESS and the needed size. Name buffers that are too small give
//   ERROR_MORE_DATA.
// - Handles are small integers. The predefined handles need no opening and are never
//   closed. A handle keeps the access rights it was opened with: writing through a
//   handle opened for reading gives ERROR_ACCESS_DENIED. A handle to a key that has
//   since been deleted gives ERROR_KEY_DELETED.
// - Every write is one SQLite transaction (or part of one, see BeginWrites); other
//   processes may use the same store at the same time (they wait for each other's
//   writes, up to a busy time-out).
// - A hive file that is missing reads as an empty hive and is created by the first
//   write. A hive file that cannot be read gives ERROR_ACCESS_DENIED; one that is not
//   a store of this program (corrupt, or another database) gives ERROR_BADDB. Such a
//   file is never changed or replaced. A hive file that may be read but not written
//   gives ERROR_ACCESS_DENIED to writes and to opening keys for writing.
// - Only the predefined roots HKEY_CLASSES_ROOT, HKEY_CURRENT_USER and
//   HKEY_LOCAL_MACHINE exist; the other predefined handles give ERROR_INVALID_HANDLE.
// - Class names and last-write times are not kept.
//
// One store object serves one thread at a time.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace relaydesk::registry {

using HKEY = std::uint32_t;
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using BYTE = std::uint8_t;
using REGSAM = std::uint32_t;

// Predefined root handles.
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;
inline constexpr HKEY HKEY_DYN_DATA = 0x80000006u;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_RESOURCE_LIST = 8;
inline constexpr DWORD REG_FULL_RESOURCE_DESCRIPTOR = 9;
inline constexpr DWORD REG_RESOURCE_REQUIREMENTS_LIST = 10;
inline constexpr DWORD REG_QWORD = 11;

// Access rights.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM DELETE = 0x00010000;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;
inline constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;

// Dispositions reported by RegCreateKeyExA.
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Result codes.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_INVALID_DATA = 13;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_BAD_PATHNAME = 161;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_BADDB = 1009;
inline constexpr LONG ERROR_CANTOPEN = 1011;
inline constexpr LONG ERROR_CANTREAD = 1012;
inline constexpr LONG ERROR_CANTWRITE = 1013;
inline constexpr LONG ERROR_KEY_DELETED = 1018;

// The store directory: $RELAYDESK_REGISTRY when set and not empty, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/relaydesk/registry.
std::string DefaultRegistryDirectory();

// The English text of a result code, for messages ("The system cannot find the file
// specified." for ERROR_FILE_NOT_FOUND); "Error N" for a code it does not know.
std::string ResultText(LONG result);

class Hive;

class RegistryStore {
public:
    // A store on the given directory. Nothing is opened or created until it is used.
    explicit RegistryStore(std::string directory);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    const std::string& directory() const { return directory_; }

    // The database file of HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE (HKEY_CLASSES_ROOT
    // lives in the latter); empty for any other handle.
    std::string HiveFilePath(HKEY root) const;

    // What went wrong with a hive file at the last ERROR_BADDB, ERROR_ACCESS_DENIED or
    // ERROR_CANTWRITE that came from the database (file path and reason); empty when
    // the last call had no such failure.
    const std::string& LastFailureDetail() const { return lastFailureDetail_; }

    // The open and create calls put 0 into *phkResult when they fail.
    //
    // Opens an existing key with all the rights the hive file allows. An empty or null
    // sub-key gives back hKey itself.
    LONG RegOpenKeyA(HKEY hKey, const char* lpSubKey, HKEY* phkResult);
    // Opens an existing key with the rights asked for. An empty or null sub-key opens
    // a new handle to hKey's key.
    LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions, REGSAM samDesired,
                       HKEY* phkResult);
    // Opens the key, creating it and every missing key on the way (one transaction).
    LONG RegCreateKeyA(HKEY hKey, const char* lpSubKey, HKEY* phkResult);
    // As RegCreateKeyA with the rights asked for; lpClass and lpSecurityAttributes are
    // accepted and not kept. lpdwDisposition (may be null) receives
    // REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
    LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD Reserved, const char* lpClass,
                         DWORD dwOptions, REGSAM samDesired, const void* lpSecurityAttributes,
                         HKEY* phkResult, DWORD* lpdwDisposition);

    // Reads a value: its type (lpType may be null), its bytes into lpData (may be null)
    // and their count into lpcbData, which on entry holds the buffer's size.
    LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType,
                          BYTE* lpData, DWORD* lpcbData);
    // Reads the default value of a sub-key (or of hKey itself when lpSubKey is empty
    // or null) as a string; a key without a default value reads as the empty string.
    // A default value of another type than REG_SZ gives ERROR_INVALID_DATA.
    LONG RegQueryValueA(HKEY hKey, const char* lpSubKey, char* lpData, LONG* lpcbData);
    // Writes a value with exactly the cbData bytes given. Value names are at most 16383
    // characters long, key names 255 (ERROR_INVALID_PARAMETER beyond).
    LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType,
                        const BYTE* lpData, DWORD cbData);

    // The value at dwIndex (values in the order they were first written): its name
    // into lpValueName (*lpcchValueName holds the buffer's size in characters on entry
    // and the name's length without its zero on return), its type, and its data as in
    // RegQueryValueExA. ERROR_NO_MORE_ITEMS past the last value.
    LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName,
                       DWORD* lpReserved, DWORD* lpType, BYTE* lpData, DWORD* lpcbData);
    // The name of the sub-key at dwIndex (sub-keys ordered by name, ignoring case)
    // into a buffer of cchName characters. ERROR_NO_MORE_ITEMS past the last one.
    LONG RegEnumKeyA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD cchName);
    // As RegEnumKeyA with the name's length returned in *lpcchName. Class names and
    // write times are not kept: lpClass and lpftLastWriteTime must be null.
    LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName,
                       DWORD* lpReserved, char* lpClass, DWORD* lpcchClass,
                       void* lpftLastWriteTime);

    LONG RegDeleteValueA(HKEY hKey, const char* lpValueName);
    // Deletes a sub-key that has no sub-keys of its own (ERROR_ACCESS_DENIED when it
    // has some), with its values.
    LONG RegDeleteKeyA(HKEY hKey, const char* lpSubKey);
    // Deletes a sub-key (or, with an empty or null lpSubKey, everything below hKey and
    // hKey's values) with all its sub-keys and values, in one transaction.
    LONG RegDeleteTreeA(HKEY hKey, const char* lpSubKey);

    // Writes made as one, for a whole file of changes. After BeginWrites, each hive
    // file that a write reaches keeps one transaction open, and each call's own
    // changes form a savepoint inside it (a call that fails undoes only itself; reads
    // see the group's changes). CommitWrites makes them lasting; RollBackWrites, or
    // destroying the store, drops them all. The two hive files commit one after the
    // other: only a failing commit of the second can leave the first one's changes.
    void BeginWrites();
    LONG CommitWrites();
    void RollBackWrites();

    // Every write is already on disk when it returns; this only checks the handle.
    LONG RegFlushKey(HKEY hKey);
    LONG RegCloseKey(HKEY hKey);

private:
    enum class HiveId { CurrentUser, LocalMachine };
    // What a handle stands for: a key of a hive, with the rights it was opened with.
    // keyId is kClassesRoot for the root of the HKEY_CLASSES_ROOT view, which is found
    // (or made) in HKEY_LOCAL_MACHINE only when it is used.
    struct OpenKey {
        HiveId hive;
        std::int64_t keyId;
        REGSAM access;
    };
    static constexpr std::int64_t kClassesRoot = -1;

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
    std::unique_ptr<Hive> currentUser_;
    std::unique_ptr<Hive> localMachine_;
    std::map<HKEY, OpenKey> handles_;
    HKEY nextHandle_ = 0x100;
    std::string lastFailureDetail_;
    // The open transactions of BeginWrites; declared after the hives so that it goes
    // (rolling back) before they do.
    struct WriteGroup;
    std::unique_ptr<WriteGroup> writeGroup_;
};

}  // namespace relaydesk::registry
