#include "platform/registry/hive_connection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <memory>
#include <string_view>
#include <vector>

namespace platform::registry::detail {

namespace {

// Writers wait this long for another process's write to finish before giving up.
constexpr int kBusyTimeoutMs = 5000;
// A thread rarely uses more than the two hives; tests point the variables at many files.
constexpr std::size_t kMaxCachedHives = 8;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS reg_keys("
    " id INTEGER PRIMARY KEY,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " lname TEXT NOT NULL,"
    " UNIQUE(parent, lname));"
    "CREATE TABLE IF NOT EXISTS reg_values("
    " id INTEGER PRIMARY KEY,"
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " lname TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, lname));";

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

bool IdentifyFile(const std::filesystem::path& path, FileId& id) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    id = {info.st_dev, info.st_ino};
    return true;
}

constexpr const char* kTempSchema =
    "CREATE TEMP TABLE reg_keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL,"
    " lname TEXT NOT NULL, UNIQUE(parent, lname));"
    "CREATE TEMP TABLE reg_values(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name TEXT NOT NULL,"
    " lname TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, lname));";

enum class Content { Hive, Empty, NotAHive };

bool IsDamage(int result) {
    int primary = result & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool ExecOn(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Reads only, so a file that fails here has not been touched. SQLite result code.
int ReadContent(sqlite3* db, Content& content) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db,
                                "SELECT (SELECT count(*) FROM sqlite_master WHERE type='table'"
                                " AND name IN ('reg_keys','reg_values')), (SELECT count(*) FROM sqlite_master)",
                                -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
    }
    if (rc != SQLITE_ROW) {
        sqlite3_finalize(stmt);
        return rc == SQLITE_OK ? SQLITE_ERROR : rc;
    }
    int ours = sqlite3_column_int(stmt, 0);
    int all = sqlite3_column_int(stmt, 1);
    sqlite3_finalize(stmt);
    if (all == 0) {
        content = Content::Empty;
        return SQLITE_OK;
    }
    if (ours != 2) {
        content = Content::NotAHive;  // a database of some other program
        return SQLITE_OK;
    }
    // A hive cut short or written over inside its pages still has a readable first page.
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
    }
    bool whole = rc == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr &&
                 std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) == "ok";
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW) {
        return rc;
    }
    content = whole ? Content::Hive : Content::NotAHive;
    return SQLITE_OK;
}

// "file:" address of a path for sqlite3_open_v2 with SQLITE_OPEN_URI.
std::string FileUri(const std::filesystem::path& path, const char* query) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri + "?" + query;
}

sqlite3* OpenDb(const std::string& name, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // Until the file has shown itself to be a hive, closing must not checkpoint a
    // write-ahead log into it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return db;
}

// Both hives keep a write-ahead log (readers never wait for a writer, and a commit needs no
// flush to disk). A reader needs the -wal and -shm files beside the hive; one who may not
// write the machine hive's folder cannot make them, so whoever writes the machine hive
// leaves them in place (kept empty when the last writer closes) with the hive's own mode,
// and SQLite reads them without writing.
void SetJournal(sqlite3* db, HiveKind kind) {
    ExecOn(db, "PRAGMA journal_mode=WAL");
    ExecOn(db, "PRAGMA synchronous=NORMAL");
    if (kind == HiveKind::Machine) {
        int persist = 1;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        ExecOn(db, "PRAGMA journal_size_limit=0");
    }
}

// What changes when anyone writes the hive: its size and time, and its log appearing.
std::string SnapshotStamp(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return "gone";
    }
    struct stat log {};
    bool hasLog = ::stat((path.string() + "-wal").c_str(), &log) == 0;
    return std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + ":" + (hasLog ? "log" : "");
}

struct LogFiles {
    bool wal = false;
    bool shm = false;
};

std::filesystem::path WithSuffix(const std::filesystem::path& path, const char* suffix) {
    return std::filesystem::path(path.string() + suffix);
}

LogFiles LogFilesOf(const std::filesystem::path& path) {
    std::error_code ignored;
    return {std::filesystem::exists(WithSuffix(path, "-wal"), ignored),
            std::filesystem::exists(WithSuffix(path, "-shm"), ignored)};
}

void RemoveLogFilesMadeSince(const std::filesystem::path& path, LogFiles before) {
    std::error_code ignored;
    if (!before.wal) {
        std::filesystem::remove(WithSuffix(path, "-wal"), ignored);
    }
    if (!before.shm) {
        std::filesystem::remove(WithSuffix(path, "-shm"), ignored);
    }
}

bool CreateSchema(sqlite3* db) {
    if (!ExecOn(db, "BEGIN IMMEDIATE")) {
        return false;
    }
    if (!ExecOn(db, kSchema) || !ExecOn(db, "COMMIT")) {
        ExecOn(db, "ROLLBACK");
        return false;
    }
    return true;
}

}  // namespace

struct ConnectionCache {
    struct Entry {
        std::string path;
        FileId file;
        std::unique_ptr<HiveConnection> connection;
    };

    pid_t pid = ::getpid();
    std::vector<Entry> entries;

    ~ConnectionCache() { ForgetIfForked(); }

    // A connection opened before fork() belongs to the parent; closing it here could undo
    // the parent's locks or checkpoint under it, so the child lets it go unclosed.
    void ForgetIfForked() {
        if (pid == ::getpid()) {
            return;
        }
        for (auto& entry : entries) {
            static_cast<void>(entry.connection.release());
        }
        entries.clear();
        pid = ::getpid();
    }
};

namespace {
thread_local ConnectionCache t_cache;
}

HiveConnection::~HiveConnection() {
    for (auto& [sql, stmt] : m_statements) {
        sqlite3_finalize(stmt);
    }
    sqlite3_close_v2(m_db);
}

HiveConnection* HiveConnection::Open(const HiveLocation& location, Status& status) {
    const std::filesystem::path& path = location.path;
    if (status = PrepareHiveFile(location); status != kSuccess) {
        return nullptr;
    }
    // Opening a file whose header claims a write-ahead log makes the -wal and -shm files;
    // a file refused below must not gain them.
    const LogFiles logFilesBefore = LogFilesOf(path);
    sqlite3* db = OpenDb(path.string(), SQLITE_OPEN_READWRITE);
    if (db == nullptr) {
        status = kAccessDenied;
        return nullptr;
    }
    // SQLite falls back to reading only when the file is not writable for this user.
    bool readOnly = sqlite3_db_readonly(db, "main") == 1;
    Content content = Content::Empty;
    std::string snapshotStamp;
    int rc = ReadContent(db, content);
    if (readOnly && ((rc & 0xFF) == SQLITE_CANTOPEN || (rc & 0xFF) == SQLITE_READONLY)) {
        // The hive's -wal and -shm files are gone (some other writer removed them) and this
        // user cannot make them in root's folder: the hive is read as a file that nobody
        // changes meanwhile.
        // Taken before reading, so a change made meanwhile makes it stale at once.
        snapshotStamp = SnapshotStamp(path);
        sqlite3_close_v2(db);
        db = OpenDb(FileUri(path, "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        rc = db == nullptr ? SQLITE_CANTOPEN : ReadContent(db, content);
    }
    if (rc == SQLITE_OK && content == Content::NotAHive) {
        rc = SQLITE_NOTADB;
    }
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        RemoveLogFilesMadeSince(path, logFilesBefore);
        status = IsDamage(rc) ? RecordHiveFailure(kNotRegistryFile, path) : kAccessDenied;
        return nullptr;
    }
    bool ready = true;
    if (!readOnly) {
        SetJournal(db, location.kind);
        ready = content == Content::Hive || CreateSchema(db);
    } else if (content == Content::Empty) {
        // Nothing was ever written there: read as a hive with no keys.
        ready = ExecOn(db, "PRAGMA temp_store=MEMORY") && ExecOn(db, kTempSchema);
    }
    if (!ready) {
        sqlite3_close_v2(db);
        status = kAccessDenied;
        return nullptr;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    status = kSuccess;
    return new HiveConnection(db, path, readOnly, std::move(snapshotStamp));
}

bool HiveConnection::IsStaleSnapshot() const {
    return !m_snapshotStamp.empty() && SnapshotStamp(m_path) != m_snapshotStamp;
}

HiveConnection* HiveConnection::ForLocation(const HiveLocation& location, Status& status) {
    ConnectionCache& cache = t_cache;
    cache.ForgetIfForked();
    const std::string key = location.path.string();
    FileId current;
    bool exists = IdentifyFile(location.path, current);
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
        if (it->path != key) {
            continue;
        }
        // A hive file removed or replaced since it was opened, or changed under a connection
        // that reads it as unchanging, is opened afresh, unless the thread is in the middle
        // of a transaction on it.
        if ((exists && it->file == current && !it->connection->IsStaleSnapshot()) || it->connection->InTransaction()) {
            status = kSuccess;
            return it->connection.get();
        }
        cache.entries.erase(it);
        break;
    }
    HiveConnection* opened = Open(location, status);
    if (opened == nullptr) {
        return nullptr;
    }
    if (!IdentifyFile(location.path, current)) {
        delete opened;
        status = kAccessDenied;
        return nullptr;
    }
    if (cache.entries.size() >= kMaxCachedHives) {
        for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
            if (!it->connection->InTransaction()) {
                cache.entries.erase(it);
                break;
            }
        }
    }
    cache.entries.push_back({key, current, std::unique_ptr<HiveConnection>(opened)});
    return opened;
}

sqlite3_stmt* HiveConnection::Prepared(const char* sql) {
    if (auto it = m_statements.find(sql); it != m_statements.end()) {
        return it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    m_statements.emplace(sql, stmt);
    return stmt;
}

Status HiveConnection::Exec(const char* sql) {
    sqlite3_stmt* stmt = Prepared(sql);
    if (stmt == nullptr) {
        return Fault();
    }
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? kSuccess : Fault(rc);
}

Status HiveConnection::Fault(int sqliteResult) const {
    return IsDamage(sqliteResult) ? RecordHiveFailure(kNotRegistryFile, m_path) : kAccessDenied;
}

Statement::~Statement() {
    if (m_stmt != nullptr) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

void Statement::Bind(int index, std::int64_t number) { sqlite3_bind_int64(m_stmt, index, number); }

void Statement::Bind(int index, std::u16string_view text) {
    // An empty view may have no data pointer; SQLite would bind NULL for it.
    static const char16_t kEmpty = 0;
    sqlite3_bind_text16(m_stmt, index, text.empty() ? &kEmpty : text.data(), static_cast<int>(text.size() * 2),
                        SQLITE_TRANSIENT);
}

void Statement::BindBlob(int index, const void* data, std::size_t size) {
    static const char kEmpty = 0;
    sqlite3_bind_blob(m_stmt, index, size == 0 ? &kEmpty : data, static_cast<int>(size), SQLITE_TRANSIENT);
}

int Statement::Step() { return sqlite3_step(m_stmt); }

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(m_stmt, column); }

std::u16string Statement::Text(int column) const {
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(m_stmt, column));
    int bytes = sqlite3_column_bytes16(m_stmt, column);
    return text == nullptr ? std::u16string() : std::u16string(text, static_cast<std::size_t>(bytes) / 2);
}

std::vector<std::uint8_t> Statement::Blob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, column));
    int bytes = sqlite3_column_bytes(m_stmt, column);
    return data == nullptr ? std::vector<std::uint8_t>() : std::vector<std::uint8_t>(data, data + bytes);
}

}  // namespace platform::registry::detail
