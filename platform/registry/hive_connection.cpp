#include "platform/registry/hive_connection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <system_error>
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

bool HasSchema(sqlite3* db, bool& present) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(
            db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('reg_keys','reg_values')", -1,
            &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    int rc = sqlite3_step(stmt);
    bool ok = rc == SQLITE_ROW;
    present = ok && sqlite3_column_int(stmt, 0) == 2;
    sqlite3_finalize(stmt);
    return ok;
}

bool ExecOn(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool PrepareHive(sqlite3* db) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // Reading the journal mode touches the file header first, so a file that is not a
    // database fails here rather than later.
    if (!ExecOn(db, "PRAGMA journal_mode=WAL") || !ExecOn(db, "PRAGMA synchronous=NORMAL")) {
        return false;
    }
    bool present = false;
    if (!HasSchema(db, present)) {
        return false;
    }
    if (present) {
        return true;
    }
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

HiveConnection* HiveConnection::Open(const std::filesystem::path& path) {
    std::error_code ignored;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK || !PrepareHive(db)) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return new HiveConnection(db);
}

HiveConnection* HiveConnection::ForPath(const std::filesystem::path& path) {
    ConnectionCache& cache = t_cache;
    cache.ForgetIfForked();
    const std::string key = path.string();
    FileId current;
    bool exists = IdentifyFile(path, current);
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
        if (it->path != key) {
            continue;
        }
        // A hive file removed or replaced since it was opened is opened afresh, unless the
        // thread is in the middle of a transaction on it.
        if ((exists && it->file == current) || it->connection->InTransaction()) {
            return it->connection.get();
        }
        cache.entries.erase(it);
        break;
    }
    HiveConnection* opened = Open(path);
    if (opened == nullptr || !IdentifyFile(path, current)) {
        delete opened;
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

bool HiveConnection::Exec(const char* sql) {
    sqlite3_stmt* stmt = Prepared(sql);
    if (stmt == nullptr) {
        return false;
    }
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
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
