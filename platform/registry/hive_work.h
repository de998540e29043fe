#pragma once

#include <vector>

#include "platform/registry/hive_connection.h"
#include "platform/registry/registry.h"

// One unit of work on the hives: a single registry call, or the body of RunTransaction.
// It begins a transaction on each hive the first time that hive is asked for and commits
// or rolls back all of them together.
namespace platform::registry::detail {

class HiveWork {
public:
    // forWriting: every hive is taken for writing from the start (a transaction body may
    // read, then write what it read; another process writing in between would fail it).
    explicit HiveWork(bool forWriting) : m_forWriting(forWriting) {}
    ~HiveWork();
    HiveWork(const HiveWork&) = delete;
    HiveWork& operator=(const HiveWork&) = delete;

    // The root's hive inside this unit's transaction. write asks for the write lock at
    // once; a hive this user may only read is begun for reading whatever is asked.
    Status Hive(Root root, bool write, HiveConnection*& hive);

    // Commits every hive begun (commit true), or rolls them all back.
    Status Finish(bool commit);

private:
    bool m_forWriting;
    std::vector<HiveConnection*> m_hives;
};

}  // namespace platform::registry::detail
