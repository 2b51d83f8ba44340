#pragma once
// One hive of the settings store: a tree of keys with typed values, kept in one SQLite
// database file. Used only by RegistryStore; every call returns a Windows result code.
//
// Keys are rows (id, parent, name); the root key has id kRootId. Names are stored as
// given and compared through their ASCII upper-case form. Values are rows (key, name,
// type, data) with the data as raw bytes; their row order is the order in which they
// were first written.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/Registry.h"

struct sqlite3;

namespace relaydesk::registry {

class Hive {
public:
    static constexpr std::int64_t kRootId = 1;

    explicit Hive(std::string path);
    ~Hive();
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    const std::string& path() const { return path_; }

    // Opens the database when it is not open yet. A missing file gives
    // kFileNotFound unless `create` is set, in which case the file and its folder
    // are made. kAccessDenied: the file cannot be read or made; kBadDb: the
    // file is not a settings-store hive. The file is left as it is in both cases.
    LONG open(bool create);
    // True when the file may be read but not written.
    bool readOnly() const { return readOnly_; }
    // The file and the reason of the last failure that came from the database.
    const std::string& failureDetail() const { return failureDetail_; }

    // A write transaction: begun with the write lock taken (waiting for other
    // processes up to the busy time-out), rolled back unless committed. Inside a
    // transaction that is already open it is a savepoint: committing it keeps its
    // changes for the outer one, dropping it undoes only its own.
    class Transaction {
    public:
        explicit Transaction(Hive& hive);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        LONG result() const { return result_; }
        LONG commit();

    private:
        Hive& hive_;
        LONG result_;
        bool open_ = false;
        bool nested_ = false;
    };

    LONG keyExists(std::int64_t key);  // kSuccess or kKeyDeleted
    LONG findChild(std::int64_t parent, std::string_view name, std::int64_t& child);
    LONG createChild(std::int64_t parent, std::string_view name, std::int64_t& child);
    LONG childAt(std::int64_t parent, DWORD index, std::string& name);
    LONG hasChildren(std::int64_t key, bool& result);

    LONG readValue(std::int64_t key, std::string_view name, DWORD& type, std::string& data);
    LONG writeValue(std::int64_t key, std::string_view name, DWORD type, std::string_view data);
    LONG deleteValue(std::int64_t key, std::string_view name);
    LONG valueAt(std::int64_t key, DWORD index, std::string& name, DWORD& type,
                 std::string& data);

    // Deletes the key's values and every key below it; with `withKey` the key as well.
    LONG deleteTree(std::int64_t key, bool withKey);

private:
    LONG number(const char* sql, std::int64_t& value);
    LONG checkFormat();
    LONG initialise();
    LONG fail(int sqliteResult, bool writing);
    void close();

    std::string path_;
    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
    std::string failureDetail_;
};

}  // namespace relaydesk::registry
