#pragma once
// The settings store: a registry with the roots kCurrentUser, kLocalMachine and
// kClassesRoot and the calls, argument order, handle values and result codes of the
// Windows registry, so the registry steps of the program read the same in code as they
// are described:
//
//     RegistryStore& store = ...;            // owned by the application object
//     HKEY key = 0;
//     store.RegOpenKeyA(kCurrentUser, "Software\\Brightfold\\Quillmark", &key);
//     DWORD type = 0, length = 2048;
//     BYTE buffer[2048];
//     LONG result = store.RegQueryValueExA(key, "License", nullptr, &type, buffer, &length);
//     store.RegCloseKey(key);
//
// The constants carry names of their own (kCurrentUser, kTypeString, kKeyRead,
// kSuccess, ...) with the Windows values, so this header can sit beside the system's
// headers, whose names for them are macros. A source file that also includes windows.h
// names the system's HKEY_* roots outside this namespace: those macros cast to HKEY,
// which inside it is the project's handle number.
//
// The calls are methods of RegistryStore: the store hands out the key handles and is
// the only state; nothing is global.
//
// Two back ends:
// - Linux: kCurrentUser and kLocalMachine are each one SQLite database file in the
//   store directory; kClassesRoot is a view of kLocalMachine "Software\Classes". A test
//   builds a fresh store on a temporary folder.
// - Windows: the system's registry through the ANSI calls of advapi32 (the roots are
//   the system's own). The store directory means nothing there: DefaultRegistryDirectory
//   and HiveFilePath give "", and the directory given to the constructor is not used.
//   A test redirects the roots to a key of its own (RegOverridePredefKey).
//
// Behaviour, as on Windows:
// - Key paths are "\"-separated, relative to the handle given; one trailing "\" is
//   accepted. Key and value names compare ignoring ASCII case and keep the spelling
//   with which they were created. A null or empty value name is the key's default
//   value.
// - A value keeps its type number and its bytes exactly as given (kTypeString: the caller's
//   ANSI bytes, terminating zero included when the caller stored one; kTypeDword: 4
//   bytes little-endian).
// - Buffers: a data buffer smaller than the value gives kMoreData and the needed
//   size in the length argument; a null data buffer with a length argument gives
//   kSuccess and the needed size. Name buffers that are too small give
//   kMoreData.
// - Handles are small integers. The predefined handles need no opening and are never
//   closed, and no call deletes one. A handle keeps the access rights it was opened
//   with: writing through a handle opened for reading gives kAccessDenied. A handle to
//   a key that has since been deleted gives kKeyDeleted.
// - Linux: every write is one SQLite transaction (or part of one, see BeginWrites);
//   other processes may use the same store at the same time (they wait for each
//   other's writes, up to a busy time-out).
// - Linux: a hive file that is missing reads as an empty hive and is created by the
//   first write. A hive file that cannot be read gives kAccessDenied; one that is not
//   a store of this program (corrupt, or another database) gives kBadDb. Such a
//   file is never changed or replaced. A hive file that may be read but not written
//   gives kAccessDenied to writes and to opening keys for writing.
// - Only the predefined roots kClassesRoot, kCurrentUser and
//   kLocalMachine exist; the other predefined handles give kInvalidHandle.
// - Class names and last-write times are not kept (not handed out on Windows).
//
// One store object serves one thread at a time.
#include <cstdint>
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
inline constexpr HKEY kClassesRoot = 0x80000000u;
inline constexpr HKEY kCurrentUser = 0x80000001u;
inline constexpr HKEY kLocalMachine = 0x80000002u;
inline constexpr HKEY kUsers = 0x80000003u;
inline constexpr HKEY kPerformanceData = 0x80000004u;
inline constexpr HKEY kCurrentConfig = 0x80000005u;
inline constexpr HKEY kDynData = 0x80000006u;

// Value types.
inline constexpr DWORD kTypeNone = 0;
inline constexpr DWORD kTypeString = 1;
inline constexpr DWORD kTypeExpandString = 2;
inline constexpr DWORD kTypeBinary = 3;
inline constexpr DWORD kTypeDword = 4;
inline constexpr DWORD kTypeDwordBigEndian = 5;
inline constexpr DWORD kTypeLink = 6;
inline constexpr DWORD kTypeMultiString = 7;
inline constexpr DWORD kTypeResourceList = 8;
inline constexpr DWORD kTypeFullResourceDescriptor = 9;
inline constexpr DWORD kTypeResourceRequirementsList = 10;
inline constexpr DWORD kTypeQword = 11;

// Access rights.
inline constexpr REGSAM kKeyQueryValue = 0x0001;
inline constexpr REGSAM kKeySetValue = 0x0002;
inline constexpr REGSAM kKeyCreateSubKey = 0x0004;
inline constexpr REGSAM kKeyEnumerateSubKeys = 0x0008;
inline constexpr REGSAM kKeyNotify = 0x0010;
inline constexpr REGSAM kKeyCreateLink = 0x0020;
inline constexpr REGSAM kDelete = 0x00010000;
inline constexpr REGSAM kReadControl = 0x00020000;
inline constexpr REGSAM kKeyRead = 0x00020019;
inline constexpr REGSAM kKeyWrite = 0x00020006;
inline constexpr REGSAM kKeyExecute = kKeyRead;
inline constexpr REGSAM kKeyAllAccess = 0x000F003F;
inline constexpr REGSAM kMaximumAllowed = 0x02000000;

// Dispositions reported by RegCreateKeyExA.
inline constexpr DWORD kCreatedNewKey = 1;
inline constexpr DWORD kOpenedExistingKey = 2;

// Result codes.
inline constexpr LONG kSuccess = 0;
inline constexpr LONG kFileNotFound = 2;
inline constexpr LONG kAccessDenied = 5;
inline constexpr LONG kInvalidHandle = 6;
inline constexpr LONG kOutOfMemory = 14;
inline constexpr LONG kInvalidData = 13;
inline constexpr LONG kInvalidParameter = 87;
inline constexpr LONG kBadPathname = 161;
inline constexpr LONG kMoreData = 234;
inline constexpr LONG kNoMoreItems = 259;
inline constexpr LONG kNoAccess = 998;
inline constexpr LONG kBadDb = 1009;
inline constexpr LONG kCantOpen = 1011;
inline constexpr LONG kCantRead = 1012;
inline constexpr LONG kCantWrite = 1013;
inline constexpr LONG kKeyDeleted = 1018;

// The store directory: $RELAYDESK_REGISTRY when set and not empty, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/relaydesk/registry. On Windows "".
std::string DefaultRegistryDirectory();

// The English text of a result code, for messages ("The system cannot find the file
// specified." for kFileNotFound); "Error N" for a code it does not know.
std::string ResultText(LONG result);


class RegistryStore {
public:
    // A store on the given directory. Nothing is opened or created until it is used.
    explicit RegistryStore(std::string directory);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    const std::string& directory() const { return directory_; }

    // The database file of kCurrentUser or kLocalMachine (kClassesRoot
    // lives in the latter); empty for any other handle, and on Windows.
    std::string HiveFilePath(HKEY root) const;

    // What went wrong with a hive file at the last kBadDb, kAccessDenied or
    // kCantWrite that came from the database (file path and reason); empty when
    // the last call had no such failure, and always on Windows.
    const std::string& LastFailureDetail() const;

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
    // kCreatedNewKey or kOpenedExistingKey.
    LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD Reserved, const char* lpClass,
                         DWORD dwOptions, REGSAM samDesired, const void* lpSecurityAttributes,
                         HKEY* phkResult, DWORD* lpdwDisposition);

    // Reads a value: its type (lpType may be null), its bytes into lpData (may be null)
    // and their count into lpcbData, which on entry holds the buffer's size.
    LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType,
                          BYTE* lpData, DWORD* lpcbData);
    // Reads the default value of a sub-key (or of hKey itself when lpSubKey is empty
    // or null) as a string; a key without a default value reads as the empty string.
    // A default value of another type than kTypeString gives kInvalidData.
    LONG RegQueryValueA(HKEY hKey, const char* lpSubKey, char* lpData, LONG* lpcbData);
    // Writes a value with exactly the cbData bytes given. Value names are at most 16383
    // characters long, key names 255 (kInvalidParameter beyond).
    LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType,
                        const BYTE* lpData, DWORD cbData);

    // The value at dwIndex (values in the order they were first written): its name
    // into lpValueName (*lpcchValueName holds the buffer's size in characters on entry
    // and the name's length without its zero on return), its type, and its data as in
    // RegQueryValueExA. kNoMoreItems past the last value.
    LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName,
                       DWORD* lpReserved, DWORD* lpType, BYTE* lpData, DWORD* lpcbData);
    // The name of the sub-key at dwIndex (sub-keys ordered by name, ignoring case)
    // into a buffer of cchName characters. kNoMoreItems past the last one.
    LONG RegEnumKeyA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD cchName);
    // As RegEnumKeyA with the name's length returned in *lpcchName. Class names and
    // write times are not kept: lpClass and lpftLastWriteTime must be null.
    LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName,
                       DWORD* lpReserved, char* lpClass, DWORD* lpcchClass,
                       void* lpftLastWriteTime);

    LONG RegDeleteValueA(HKEY hKey, const char* lpValueName);
    // Deletes a sub-key that has no sub-keys of its own (kAccessDenied when it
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
    // Windows: the system's registry offers no transactions to rely on, so writes
    // between BeginWrites and CommitWrites go through at once, CommitWrites succeeds
    // and RollBackWrites undoes nothing (a group whose third write fails keeps the
    // first two).
    void BeginWrites();
    LONG CommitWrites();
    void RollBackWrites();
    // After a CommitWrites that failed: the root (kCurrentUser or kLocalMachine) whose
    // hive file committed before the failing one, so that its changes stay; 0 when
    // nothing of the group was kept, and always on Windows, where CommitWrites does
    // not fail.
    HKEY CommittedBeforeFailure() const;

    // Every write is already on disk when it returns; this only checks the handle.
    LONG RegFlushKey(HKEY hKey);
    LONG RegCloseKey(HKEY hKey);

private:
    // The back end's own state: the hive files and the handles given out (Linux), the
    // system's open keys (Windows).
    struct State;
    std::string directory_;
    std::unique_ptr<State> state_;
};

}  // namespace relaydesk::registry
