// A hive of the settings store in one SQLite database file.
#include "platform/registry/Hive.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace relaydesk::registry {
namespace {

// Marks a database as a settings-store hive ("RDRG") and names its layout.
constexpr int kApplicationId = 0x52445247;
constexpr int kFormatVersion = 1;
// How long a call waits for another process's write before it gives up.
constexpr int kBusyTimeoutMs = 15000;

// Keys form a tree through parent, and the root is inserted with id 1 (Hive::kRootId) and a NULL
// parent. The unique indexes on (parent, folded) and (key, folded) keep names unique per parent,
// ignoring ASCII case, and writeValue's ON CONFLICT needs the second one. Names are BLOBs, so
// their bytes are compared exactly as stored, with no text collation.
constexpr const char* kSchema =
    "CREATE TABLE keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER,"
    "  name BLOB NOT NULL,"
    "  folded BLOB NOT NULL);"
    "CREATE UNIQUE INDEX keys_by_parent ON keys(parent, folded);"
    "CREATE TABLE vals("
    "  key INTEGER NOT NULL,"
    "  name BLOB NOT NULL,"
    "  folded BLOB NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE(key, folded));"
    "INSERT INTO keys(id, parent, name, folded) VALUES(1, NULL, x'', x'');";

// Names compare through their ASCII upper-case form, which also gives the order in
// which sub-keys are listed.
std::string folded(std::string_view name) {
    // "Software" and "SOFTWARE" both fold to "SOFTWARE". Only a to z change; every other byte,
    // including bytes above 0x7F, is kept as it is.
    std::string result(name);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

// One prepared statement, finalised when it goes.
class Statement {
public:
    // A failed preparation leaves stmt_ null and keeps its error code. bind then does nothing and
    // step returns that code, so callers send it through fail like any failed step.
    Statement(sqlite3* db, const char* sql) {
        prepared_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    // sqlite3_finalize accepts a null statement, so a failed preparation needs no special case
    // here.
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int prepared() const { return prepared_; }

    Statement& bind(int index, std::int64_t value) {
        if (stmt_) sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    // Bytes go in as a blob; an empty one stays an empty blob, never NULL.
    Statement& bind(int index, std::string_view bytes) {
        if (stmt_) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as folded(name)
            // may go before step runs. A null pointer would bind SQL NULL, which the NOT NULL
            // name, folded and data columns reject.
            sqlite3_bind_blob64(stmt_, index, bytes.empty() ? "" : bytes.data(), bytes.size(),
                                SQLITE_TRANSIENT);
        }
        return *this;
    }
    // With no statement this returns the preparation error rather than SQLITE_ROW or SQLITE_DONE,
    // so every caller falls into its failure branch.
    int step() { return stmt_ ? sqlite3_step(stmt_) : prepared_; }

    std::int64_t integer(int column) { return sqlite3_column_int64(stmt_, column); }
    std::string bytes(int column) {
        const void* data = sqlite3_column_blob(stmt_, column);
        int size = sqlite3_column_bytes(stmt_, column);
        // A NULL column and an empty blob both come back as an empty string.
        if (data == nullptr || size <= 0) return {};
        return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int prepared_ = SQLITE_OK;
};

}  // namespace

// Only the path is stored; open makes the connection when a call first needs it.
Hive::Hive(std::string path) : path_(std::move(path)) {}

Hive::~Hive() { close(); }

// Clearing readOnly_ makes the next open measure it again. fail calls this part-way through an
// operation, and a later open then starts from the file check.
void Hive::close() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
    readOnly_ = false;
}

// The mask reduces an extended result to its primary code. For example SQLITE_READONLY_DBMOVED is
// 1032, and 1032 & 0xff = 8 = SQLITE_READONLY, which gives kAccessDenied.
LONG Hive::fail(int sqliteResult, bool writing) {
    // Without a connection only the generic text for the code is available.
    std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(sqliteResult);
    LONG result;
    switch (sqliteResult & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            result = kBadDb;
            failureDetail_ = path_ + ": not a readable settings-store hive (" + reason + ")";
            close();  // the next call checks the file again from the start
            return result;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
        case SQLITE_CANTOPEN:
            result = kAccessDenied;
            break;
        case SQLITE_NOMEM:
            result = kOutOfMemory;
            break;
        default:
            // Anything else, such as SQLITE_BUSY after the busy time-out, becomes kCantWrite or
            // kCantRead depending on whether the caller was writing.
            result = writing ? kCantWrite : kCantRead;
            break;
    }
    failureDetail_ = path_ + ": " + reason;
    return result;
}

// stat and access run before SQLite touches the path. A missing file without `create` therefore
// yields kFileNotFound with nothing created, and a directory or unreadable file yields
// kAccessDenied with the errno text.
LONG Hive::open(bool create) {
    if (db_ != nullptr) return kSuccess;
    failureDetail_.clear();
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) {
        // Only ENOENT may lead to creation. Other errors, such as EACCES on a folder along the
        // path, are reported as kAccessDenied.
        if (errno != ENOENT) {
            failureDetail_ = path_ + ": " + std::strerror(errno);
            return kAccessDenied;
        }
        if (!create) return kFileNotFound;
        std::error_code error;
        // create_directories reports no error when the folder already exists.
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), error);
        if (error) {
            failureDetail_ = path_ + ": cannot make the store directory (" + error.message() + ")";
            return kAccessDenied;
        }
    } else if (!S_ISREG(info.st_mode)) {
        failureDetail_ = path_ + ": not a regular file";
        return kAccessDenied;
    } else if (::access(path_.c_str(), R_OK) != 0) {
        failureDetail_ = path_ + ": cannot be read (" + std::strerror(errno) + ")";
        return kAccessDenied;
    }

    // Read-write is always requested, because SQLite opens a write-protected file read-only
    // instead, and sqlite3_db_readonly then reports it. NOMUTEX matches the one-thread-at-a-time
    // rule of the store.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int opened = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
    // sqlite3_open_v2 may hand back a connection even when it fails, so fail reads its message
    // first and close then releases it.
    if (opened != SQLITE_OK) {
        LONG result = fail(opened, false);
        close();
        return result;
    }
    // Without a busy timeout, a lock held by another process would give SQLITE_BUSY at once.
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    readOnly_ = sqlite3_db_readonly(db_, "main") == 1;
    // Any failed check closes the connection, so a foreign or half-checked file is never left open
    // for later calls.
    LONG checked = checkFormat();
    if (checked != kSuccess) close();
    return checked;
}

// The one number that a query gives. The statement is finished before this returns,
// so no read stays open while a write transaction begins.
LONG Hive::number(const char* sql, std::int64_t& value) {
    Statement query(db_, sql);
    int stepped = query.step();
    if (stepped != SQLITE_ROW) return fail(stepped, false);
    value = query.integer(0);
    return kSuccess;
}

// The check runs in at most two rounds. A file with the mark must have kFormatVersion and pass
// quick_check. For a new empty file, round 0 finds id 0 and no tables and calls initialise; round
// 1 then finds the mark and checks the version.
LONG Hive::checkFormat() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::int64_t applicationId = 0, tables = 0;
        if (LONG r = number("PRAGMA application_id", applicationId); r != kSuccess) return r;
        if (applicationId == kApplicationId) {
            std::int64_t version = 0;
            if (LONG r = number("PRAGMA user_version", version); r != kSuccess) return r;
            if (version != kFormatVersion) {
                failureDetail_ = path_ + ": a settings-store hive of an unknown layout version " +
                                 std::to_string(version);
                return kBadDb;
            }
            // quick_check(1) stops at the first problem and returns the single row "ok" when there
            // is none, so one step is enough.
            Statement check(db_, "PRAGMA quick_check(1)");
            int stepped = check.step();
            if (stepped != SQLITE_ROW) return fail(stepped, false);
            if (check.bytes(0) != "ok") {
                failureDetail_ = path_ + ": the hive is damaged (" + check.bytes(0) + ")";
                return kBadDb;
            }
            return kSuccess;
        }
        if (LONG r = number("SELECT count(*) FROM sqlite_master", tables); r != kSuccess) return r;
        // A non-zero foreign application id is rejected at once. In the second round, a file
        // without the mark is foreign whatever its table count.
        if (applicationId != 0 || attempt > 0) {
            failureDetail_ = path_ + ": a database that is not a settings-store hive";
            return kBadDb;
        }
        // Tables without the hive's mark: another process may have set up a new hive
        // between the two reads above, so look once more before calling it foreign.
        if (tables != 0) continue;
        // An empty database (a new file): give it the hive layout, then check again.
        if (LONG made = initialise(); made != kSuccess) return made;
    }
    return kBadDb;
}

LONG Hive::initialise() {
    // readOnly_ was set by open; a file that may only be read cannot receive the layout.
    if (readOnly_) {
        failureDetail_ = path_ + ": an empty hive file that may not be written";
        return kAccessDenied;
    }
    // BEGIN IMMEDIATE serialises two processes setting up the same new file, so the recount below
    // sees the first one's tables.
    Transaction transaction(*this);
    if (transaction.result() != kSuccess) return transaction.result();
    // Another process may have set the file up while this one waited for the lock.
    std::int64_t tables = 0;
    if (LONG r = number("SELECT count(*) FROM sqlite_master", tables); r != kSuccess) return r;
    // Returning here lets the destructor roll back the empty transaction, and checkFormat's next
    // round reads the other process's mark.
    if (tables != 0) return kSuccess;

    // Schema, mark and version go into one transaction, so other processes see either an empty
    // file or a complete hive.
    std::string setup = std::string(kSchema) +
                        "PRAGMA application_id = " + std::to_string(kApplicationId) + ";" +
                        "PRAGMA user_version = " + std::to_string(kFormatVersion) + ";";
    int executed = sqlite3_exec(db_, setup.c_str(), nullptr, nullptr, nullptr);
    if (executed != SQLITE_OK) return fail(executed, true);
    // If the commit fails, open_ stays set and the destructor rolls the setup back.
    return transaction.commit();
}

// sqlite3_get_autocommit returns 0 while a transaction is already open, so this one becomes a
// savepoint named "step". A later ROLLBACK TO or RELEASE of that name acts on the most recent one.
Hive::Transaction::Transaction(Hive& hive) : hive_(hive) {
    nested_ = sqlite3_get_autocommit(hive_.db_) == 0;
    // IMMEDIATE takes the write lock at once rather than at the first write. A busy database
    // therefore fails here, after the busy time-out, instead of halfway through a change.
    int begun = sqlite3_exec(hive_.db_, nested_ ? "SAVEPOINT step" : "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (begun == SQLITE_OK) {
        open_ = true;
        result_ = kSuccess;
    } else {
        // open_ stays false, so neither commit nor the destructor touches the database, and commit
        // returns this failure.
        result_ = hive_.fail(begun, true);
    }
}

Hive::Transaction::~Transaction() {
    if (open_ && hive_.db_ != nullptr) {
        // ROLLBACK TO undoes the savepoint's changes but leaves it on the stack; RELEASE then
        // removes it, so the outer transaction carries on without it.
        sqlite3_exec(hive_.db_, nested_ ? "ROLLBACK TO step; RELEASE step" : "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

LONG Hive::Transaction::commit() {
    if (!open_) return result_;
    if (hive_.db_ == nullptr) return kCantWrite;  // closed after finding the file damaged
    // RELEASE folds the savepoint's changes into the outer transaction; only the outermost COMMIT
    // writes them to the file.
    int committed = sqlite3_exec(hive_.db_, nested_ ? "RELEASE step" : "COMMIT", nullptr, nullptr, nullptr);
    if (committed != SQLITE_OK) return hive_.fail(committed, true);
    open_ = false;
    return kSuccess;
}

// A missing row gives kKeyDeleted, which is how a handle whose key has since been removed reports
// it.
LONG Hive::keyExists(std::int64_t key) {
    Statement query(db_, "SELECT 1 FROM keys WHERE id = ?1");
    query.bind(1, key);
    int stepped = query.step();
    if (stepped == SQLITE_ROW) return kSuccess;
    if (stepped == SQLITE_DONE) return kKeyDeleted;
    return fail(stepped, false);
}

LONG Hive::findChild(std::int64_t parent, std::string_view name, std::int64_t& child) {
    // parent = ?1 never matches the root's NULL parent, so the root is never found as a child.
    Statement query(db_, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    query.bind(1, parent).bind(2, folded(name));
    int stepped = query.step();
    if (stepped == SQLITE_ROW) {
        child = query.integer(0);
        return kSuccess;
    }
    if (stepped == SQLITE_DONE) return kFileNotFound;
    return fail(stepped, false);
}

// A second child with the same folded name breaks the unique index. fail maps that
// SQLITE_CONSTRAINT (19) through the default branch to kCantWrite.
LONG Hive::createChild(std::int64_t parent, std::string_view name, std::int64_t& child) {
    Statement insert(db_, "INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3)");
    insert.bind(1, parent).bind(2, name).bind(3, folded(name));
    int stepped = insert.step();
    if (stepped != SQLITE_DONE) return fail(stepped, true);
    child = sqlite3_last_insert_rowid(db_);
    return kSuccess;
}

// Each index runs the query again from the start, skipping index rows. Example: children "beta"
// and "Alpha" fold to "BETA" and "ALPHA", so index 0 gives "Alpha", 1 gives "beta" and 2 gives
// kNoMoreItems.
LONG Hive::childAt(std::int64_t parent, DWORD index, std::string& name) {
    Statement query(db_,
                    "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2");
    query.bind(1, parent).bind(2, static_cast<std::int64_t>(index));
    int stepped = query.step();
    if (stepped == SQLITE_ROW) {
        name = query.bytes(0);
        return kSuccess;
    }
    if (stepped == SQLITE_DONE) return kNoMoreItems;
    return fail(stepped, false);
}

// LIMIT 1 stops at the first child found; SQLITE_DONE is the ordinary answer "no children", not an
// error.
LONG Hive::hasChildren(std::int64_t key, bool& result) {
    Statement query(db_, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
    query.bind(1, key);
    int stepped = query.step();
    if (stepped != SQLITE_ROW && stepped != SQLITE_DONE) return fail(stepped, false);
    result = stepped == SQLITE_ROW;
    return kSuccess;
}

LONG Hive::readValue(std::int64_t key, std::string_view name, DWORD& type, std::string& data) {
    Statement query(db_, "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2");
    query.bind(1, key).bind(2, folded(name));
    int stepped = query.step();
    if (stepped == SQLITE_ROW) {
        type = static_cast<DWORD>(query.integer(0));
        data = query.bytes(1);
        return kSuccess;
    }
    if (stepped == SQLITE_DONE) return kFileNotFound;
    return fail(stepped, false);
}

LONG Hive::writeValue(std::int64_t key, std::string_view name, DWORD type,
                      std::string_view data) {
    // A value written again keeps its place and the spelling of its first name.
    Statement upsert(db_,
                     "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                     "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, "
                     "data = excluded.data");
    // `excluded` names the row that was about to be inserted. The update changes only type and
    // data, so the existing row's rowid and stored name stay.
    upsert.bind(1, key).bind(2, name).bind(3, folded(name)).bind(4, std::int64_t{type}).bind(5, data);
    int stepped = upsert.step();
    if (stepped != SQLITE_DONE) return fail(stepped, true);
    return kSuccess;
}

LONG Hive::deleteValue(std::int64_t key, std::string_view name) {
    Statement remove(db_, "DELETE FROM vals WHERE key = ?1 AND folded = ?2");
    remove.bind(1, key).bind(2, folded(name));
    int stepped = remove.step();
    if (stepped != SQLITE_DONE) return fail(stepped, true);
    // sqlite3_changes tells whether a row was removed, so deleting a missing value gives
    // kFileNotFound even though the statement succeeded.
    return sqlite3_changes(db_) > 0 ? kSuccess : kFileNotFound;
}

LONG Hive::valueAt(std::int64_t key, DWORD index, std::string& name, DWORD& type,
                   std::string& data) {
    // rowid follows the order of first insertion. For example, writing A, then B, then A again
    // lists A at index 0 and B at index 1.
    Statement query(db_,
                    "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid "
                    "LIMIT 1 OFFSET ?2");
    query.bind(1, key).bind(2, static_cast<std::int64_t>(index));
    int stepped = query.step();
    if (stepped == SQLITE_ROW) {
        name = query.bytes(0);
        type = static_cast<DWORD>(query.integer(1));
        data = query.bytes(2);
        return kSuccess;
    }
    if (stepped == SQLITE_DONE) return kNoMoreItems;
    return fail(stepped, false);
}

// The recursive query collects the ids of every key below `key`, not `key` itself. Values are
// deleted first, because finding their keys needs the rows in keys that the second step removes.
LONG Hive::deleteTree(std::int64_t key, bool withKey) {
    constexpr const char* kBelow =
        "WITH RECURSIVE below(id) AS ("
        "  SELECT id FROM keys WHERE parent = ?1"
        "  UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent = below.id) ";
    const std::string steps[] = {
        std::string(kBelow) + "DELETE FROM vals WHERE key = ?1 OR key IN below",
        std::string(kBelow) + "DELETE FROM keys WHERE id IN below",
    };
    for (const std::string& sql : steps) {
        Statement remove(db_, sql.c_str());
        remove.bind(1, key);
        int stepped = remove.step();
        // A failure in the second step returns with the first step's deletions already made.
        if (stepped != SQLITE_DONE) return fail(stepped, true);
    }
    // The key's own row goes last, after everything below it is gone.
    if (withKey) {
        Statement remove(db_, "DELETE FROM keys WHERE id = ?1");
        remove.bind(1, key);
        int stepped = remove.step();
        if (stepped != SQLITE_DONE) return fail(stepped, true);
    }
    return kSuccess;
}

}  // namespace relaydesk::registry
