#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/registry/hive_file.h"

// One open hive file. Connections are kept per thread (SQLite connections are not shared
// between threads here), so a connection is never used by two threads at once.
namespace platform::registry::detail {

class HiveConnection {
public:
    ~HiveConnection();
    HiveConnection(const HiveConnection&) = delete;
    HiveConnection& operator=(const HiveConnection&) = delete;

    // The calling thread's connection to the hive, opened (and the file created) when
    // needed; nullptr with the reason in status when it cannot be opened or is not a hive.
    static HiveConnection* ForLocation(const HiveLocation& location, Status& status);

    sqlite3* Db() const { return m_db; }
    // A prepared statement kept for the life of the connection; nullptr on failure.
    sqlite3_stmt* Prepared(const char* sql);
    // kSuccess, or the failure as Fault gives it.
    Status Exec(const char* sql);
    bool InTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }
    // This user may read the hive but not write it (a machine hive owned by root).
    bool ReadOnly() const { return m_readOnly; }
    // The status for a failed SQLite call on this hive: a file that turns out damaged is
    // kNotRegistryFile (recorded with its name), anything else kAccessDenied.
    Status Fault(int sqliteResult) const;
    // The same for the connection's last error (a statement that could not be prepared).
    Status Fault() const { return Fault(sqlite3_extended_errcode(m_db)); }

private:
    HiveConnection(sqlite3* db, std::filesystem::path path, bool readOnly, std::string snapshotStamp)
        : m_db(db), m_path(std::move(path)), m_readOnly(readOnly), m_snapshotStamp(std::move(snapshotStamp)) {}
    static HiveConnection* Open(const HiveLocation& location, Status& status);
    // A hive read as an unchanging file, which has changed since.
    bool IsStaleSnapshot() const;

    sqlite3* m_db;
    std::filesystem::path m_path;
    bool m_readOnly;
    std::string m_snapshotStamp;  // empty unless the hive is read as an unchanging file
    std::unordered_map<std::string_view, sqlite3_stmt*> m_statements;

    friend struct ConnectionCache;
};

// A cached statement in use: reset and unbound when it goes out of scope, so the next
// user of the same SQL finds it fresh.
class Statement {
public:
    Statement(HiveConnection& connection, const char* sql) : m_stmt(connection.Prepared(sql)) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return m_stmt != nullptr; }
    void Bind(int index, std::int64_t number);
    void Bind(int index, std::u16string_view text);
    void BindBlob(int index, const void* data, std::size_t size);
    int Step();  // SQLITE_ROW, SQLITE_DONE or an error

    std::int64_t Int(int column) const;
    std::u16string Text(int column) const;
    std::vector<std::uint8_t> Blob(int column) const;

private:
    sqlite3_stmt* m_stmt;
};

}  // namespace platform::registry::detail
