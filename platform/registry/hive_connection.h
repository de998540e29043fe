#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One open hive file. Connections are kept per thread (SQLite connections are not shared
// between threads here), so a connection is never used by two threads at once.
namespace platform::registry::detail {

class HiveConnection {
public:
    ~HiveConnection();
    HiveConnection(const HiveConnection&) = delete;
    HiveConnection& operator=(const HiveConnection&) = delete;

    // The calling thread's connection to the hive file at path, opened (and the file and
    // its folder created) when needed; nullptr when the hive cannot be opened or created,
    // or is not a hive.
    static HiveConnection* ForPath(const std::filesystem::path& path);

    sqlite3* Db() const { return m_db; }
    // A prepared statement kept for the life of the connection; nullptr on failure.
    sqlite3_stmt* Prepared(const char* sql);
    bool Exec(const char* sql);
    bool InTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }

private:
    explicit HiveConnection(sqlite3* db) : m_db(db) {}
    static HiveConnection* Open(const std::filesystem::path& path);

    sqlite3* m_db;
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
