/*
 * Implements the key and value operations on one SQLite hive. Keys are rows of reg_keys linked by
 * parent id and matched on their folded name in lname; values are rows of reg_values tied to a key
 * id and matched the same way. Each operation first splits the path and walks it one query per
 * segment, starting from the root's negative id, and only then touches values. Nothing here begins
 * or commits, so a failure part way leaves earlier writes to the caller's rollback. A failed
 * prepare or step becomes a status through hive.Fault.
 */
#include "platform/registry/hive_store.h"

#include <cstdint>
#include <optional>

#include "platform/text/ascii_case.h"

namespace platform::registry::detail {

namespace {

// Longest key segment, in UTF-16 units; a longer segment fails the whole path with
// kInvalidParameter before any query runs.
constexpr std::size_t kMaxKeyNameLength = 255;
// Checked only by StoreSetValue, so reads and deletes with a longer name simply find nothing.
constexpr std::size_t kMaxValueNameLength = 16383;
// 16 MiB, that is 16,777,216 bytes; like the name limit it is enforced only when a value is
// written.
constexpr std::size_t kMaxValueDataSize = 16 * 1024 * 1024;

// Each root is a key without a row of its own; its id is negative so it can never clash
// with a stored key.
std::int64_t RootId(Root root) { return -1 - static_cast<std::int64_t>(root); }

// The key's id, or a status: kFileNotFound when some segment is missing.
Status FindKey(HiveConnection& hive, Root root, std::u16string_view path, std::int64_t& id) {
    // SplitPath fills the segments and enforces the length limit, so a bad path fails before the
    // database is touched.
    std::vector<std::u16string_view> segments;
    if (Status status = SplitPath(path, segments); status != kSuccess) {
        return status;
    }
    // The walk starts at the root's own id: a root of value 0 starts at -1, value 1 at -2. With an
    // empty path, or one of only backslashes, no segment remains and the root itself is found.
    id = RootId(root);
    // Each segment is looked up under the id found for the one before it. For "A\\B", A is looked
    // up under the root, then B under A's id.
    for (std::u16string_view segment : segments) {
        Statement find(hive, "SELECT id FROM reg_keys WHERE parent=?1 AND lname=?2");
        if (!find.Ok()) {
            return hive.Fault();
        }
        find.Bind(1, id);
        find.Bind(2, FoldedName(segment));
        int rc = find.Step();
        // The first missing segment ends the walk. id then holds the last ancestor found, and no
        // caller uses it.
        if (rc == SQLITE_DONE) {
            return kFileNotFound;
        }
        if (rc != SQLITE_ROW) {
            return hive.Fault(rc);
        }
        id = find.Int(0);
    }
    return kSuccess;
}

// Accepts a statement whose prepare failed, so callers may skip binding and still get the fault
// here. Only SQLITE_DONE counts as success: a statement that yields a row is reported as a fault.
Status StepDone(HiveConnection& hive, Statement& statement) {
    if (!statement.Ok()) {
        return hive.Fault();
    }
    int rc = statement.Step();
    return rc == SQLITE_DONE ? kSuccess : hive.Fault(rc);
}

}  // namespace

// Each UTF-16 unit goes through AsciiLower on its own, so the result has the same length as the
// name. Keys and values are both stored and looked up through this form.
std::u16string FoldedName(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded) {
        c = platform::text::AsciiLower(c);
    }
    return folded;
}

// Clears segments first, so a reused vector never keeps old entries.
Status SplitPath(std::u16string_view path, std::vector<std::u16string_view>& segments) {
    segments.clear();
    std::size_t start = 0;
    // Using <= lets the text after the last backslash, or an empty path, form a final segment.
    // Empty segments are then dropped: "\\a\\\\b\\" gives {"a", "b"}, and "" gives none.
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) {
            end = path.size();
        }
        std::u16string_view segment = path.substr(start, end - start);
        // The length check runs before the empty check and counts UTF-16 units: 256 of them fail
        // even in the middle of a path.
        if (segment.size() > kMaxKeyNameLength) {
            return kInvalidParameter;
        }
        if (!segment.empty()) {
            segments.push_back(segment);
        }
        // Past the last segment end equals size, so start becomes size + 1 and the loop stops.
        start = end + 1;
    }
    return kSuccess;
}

// Reuses each existing segment and inserts only the missing ones, so creating a key that already
// exists succeeds without writing.
Status StoreCreateKey(HiveConnection& hive, Root root, std::u16string_view path) {
    std::vector<std::u16string_view> segments;
    if (Status status = SplitPath(path, segments); status != kSuccess) {
        return status;
    }
    std::int64_t id = RootId(root);
    for (std::u16string_view segment : segments) {
        std::u16string folded = FoldedName(segment);
        std::optional<std::int64_t> found;
        {
            Statement find(hive, "SELECT id FROM reg_keys WHERE parent=?1 AND lname=?2");
            if (!find.Ok()) {
                return hive.Fault();
            }
            find.Bind(1, id);
            find.Bind(2, folded);
            int rc = find.Step();
            if (rc == SQLITE_ROW) {
                found = find.Int(0);
            } else if (rc != SQLITE_DONE) {
                return hive.Fault(rc);
            }
        }
        if (found) {
            id = *found;
            continue;
        }
        Statement insert(hive, "INSERT INTO reg_keys(parent, name, lname) VALUES(?1, ?2, ?3)");
        if (!insert.Ok()) {
            return hive.Fault();
        }
        insert.Bind(1, id);
        // The name is stored in the case given, and lname in folded form, so later lookups in any
        // ASCII case find this row.
        insert.Bind(2, segment);
        insert.Bind(3, folded);
        if (int rc = insert.Step(); rc != SQLITE_DONE) {
            return hive.Fault(rc);
        }
        // The new row's id becomes the parent for the next segment; it is read right after this
        // insert on the same connection.
        id = sqlite3_last_insert_rowid(hive.Db());
    }
    return kSuccess;
}

Status StoreKeyExists(HiveConnection& hive, Root root, std::u16string_view path) {
    std::int64_t id = 0;
    return FindKey(hive, root, path, id);
}

Status StoreDeleteKey(HiveConnection& hive, Root root, std::u16string_view path) {
    std::int64_t id = 0;
    if (Status status = FindKey(hive, root, path, id); status != kSuccess) {
        return status;
    }
    // Only the empty path leaves a negative id, since stored keys never get one.
    if (id < 0) {
        return kAccessDenied;  // a root key cannot be deleted
    }
    // The recursive CTE collects the key and every descendant. Values are deleted first because
    // both statements walk reg_keys: deleting the keys first would leave the values of the subtree
    // orphaned.
    Statement values(
        hive,
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM reg_keys k JOIN sub ON k.parent=sub.id)"
        " DELETE FROM reg_values WHERE key IN sub");
    // When prepare failed, binding is skipped and StepDone reports the fault.
    if (values.Ok()) {
        values.Bind(1, id);
    }
    if (Status status = StepDone(hive, values); status != kSuccess) {
        return status;
    }
    Statement keys(
        hive,
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM reg_keys k JOIN sub ON k.parent=sub.id)"
        " DELETE FROM reg_keys WHERE id IN sub");
    if (keys.Ok()) {
        keys.Bind(1, id);
    }
    return StepDone(hive, keys);
}

// names is cleared at the start and again on a step failure, so a caller never sees a partial
// list. ORDER BY lname sorts by folded name, ignoring ASCII case.
Status StoreEnumSubKeys(HiveConnection& hive, Root root, std::u16string_view path, std::vector<std::u16string>& names) {
    names.clear();
    std::int64_t id = 0;
    if (Status status = FindKey(hive, root, path, id); status != kSuccess) {
        return status;
    }
    Statement list(hive, "SELECT name FROM reg_keys WHERE parent=?1 ORDER BY lname");
    if (!list.Ok()) {
        return hive.Fault();
    }
    list.Bind(1, id);
    int rc;
    while ((rc = list.Step()) == SQLITE_ROW) {
        names.push_back(list.Text(0));
    }
    if (rc != SQLITE_DONE) {
        names.clear();
        return hive.Fault(rc);
    }
    return kSuccess;
}

// values is emptied at the start and on failure, like names in StoreEnumSubKeys. The stored type
// number is cast back to ValueType without any check.
Status StoreEnumValues(HiveConnection& hive, Root root, std::u16string_view path, std::vector<NamedValue>& values) {
    values.clear();
    std::int64_t id = 0;
    if (Status status = FindKey(hive, root, path, id); status != kSuccess) {
        return status;
    }
    // Values come back in the order they were first written, as the platform lists them.
    Statement list(hive, "SELECT name, type, data FROM reg_values WHERE key=?1 ORDER BY id");
    if (!list.Ok()) {
        return hive.Fault();
    }
    list.Bind(1, id);
    int rc;
    while ((rc = list.Step()) == SQLITE_ROW) {
        NamedValue item;
        item.name = list.Text(0);
        item.value.type = static_cast<ValueType>(list.Int(1));
        item.value.data = list.Blob(2);
        values.push_back(std::move(item));
    }
    if (rc != SQLITE_DONE) {
        values.clear();
        return hive.Fault(rc);
    }
    return kSuccess;
}

Status StoreSetValue(HiveConnection& hive, Root root, std::u16string_view path, std::u16string_view name,
                     const Value& value) {
    // Limits are checked before the key lookup, so an oversized write fails with kInvalidParameter
    // even when the key is missing.
    if (name.size() > kMaxValueNameLength || value.data.size() > kMaxValueDataSize) {
        return kInvalidParameter;
    }
    std::int64_t id = 0;
    if (Status status = FindKey(hive, root, path, id); status != kSuccess) {
        return status;
    }
    // The name keeps the case it was first written with; type and data are replaced.
    Statement upsert(hive,
                     "INSERT INTO reg_values(key, name, lname, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                     " ON CONFLICT(key, lname) DO UPDATE SET type=excluded.type, data=excluded.data");
    if (!upsert.Ok()) {
        return hive.Fault();
    }
    upsert.Bind(1, id);
    upsert.Bind(2, name);
    upsert.Bind(3, FoldedName(name));
    upsert.Bind(4, static_cast<std::int64_t>(value.type));
    upsert.BindBlob(5, value.data.data(), value.data.size());
    return StepDone(hive, upsert);
}

// Gives kFileNotFound for a missing key and for a missing value alike. value is left untouched on
// every failure.
Status StoreGetValue(HiveConnection& hive, Root root, std::u16string_view path, std::u16string_view name,
                     Value& value) {
    std::int64_t id = 0;
    if (Status status = FindKey(hive, root, path, id); status != kSuccess) {
        return status;
    }
    Statement get(hive, "SELECT type, data FROM reg_values WHERE key=?1 AND lname=?2");
    if (!get.Ok()) {
        return hive.Fault();
    }
    get.Bind(1, id);
    get.Bind(2, FoldedName(name));
    int rc = get.Step();
    if (rc == SQLITE_DONE) {
        return kFileNotFound;
    }
    if (rc != SQLITE_ROW) {
        return hive.Fault(rc);
    }
    value.type = static_cast<ValueType>(get.Int(0));
    value.data = get.Blob(1);
    return kSuccess;
}

Status StoreDeleteValue(HiveConnection& hive, Root root, std::u16string_view path, std::u16string_view name) {
    std::int64_t id = 0;
    if (Status status = FindKey(hive, root, path, id); status != kSuccess) {
        return status;
    }
    Statement remove(hive, "DELETE FROM reg_values WHERE key=?1 AND lname=?2");
    if (!remove.Ok()) {
        return hive.Fault();
    }
    remove.Bind(1, id);
    remove.Bind(2, FoldedName(name));
    if (int rc = remove.Step(); rc != SQLITE_DONE) {
        return hive.Fault(rc);
    }
    // sqlite3_changes counts rows changed by the last statement on this connection, so 0 means no
    // value had that folded name.
    return sqlite3_changes(hive.Db()) == 0 ? kFileNotFound : kSuccess;
}

}  // namespace platform::registry::detail
