/*
 * Tests SharedSnapshot, which holds an immutable shared version of a value. Load hands out the
 * current version, Replace swaps one in, and Update derives the next version from the current one.
 * A reader keeps whatever version it loaded, and concurrent Updates must lose no change.
 */
#include "platform/tasks/shared_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/tasks/task_runner.h"

namespace {

using platform::tasks::SharedSnapshot;
using platform::tasks::TaskRunner;
using Numbers = std::vector<int>;

// Copy-on-write step for Update: builds a new list from the current one, or from an empty list
// when there is no version yet, appends number, and leaves current untouched.
std::shared_ptr<const Numbers> With(const Numbers* current, int number) {
    auto next = current != nullptr ? std::make_shared<Numbers>(*current) : std::make_shared<Numbers>();
    next->push_back(number);
    return next;
}

TEST(SharedSnapshot, AReaderKeepsTheVersionItTook) {
    SharedSnapshot<Numbers> shared;
    EXPECT_EQ(shared.Load(), nullptr);
    shared.Replace(std::make_shared<const Numbers>(Numbers{1, 2}));
    std::shared_ptr<const Numbers> held = shared.Load();
    shared.Update([](const Numbers* current) { return With(current, 3); });
    // held still reads {1, 2} after the Update, and again after Replace(nullptr), because the
    // reader's shared_ptr keeps the old version alive.
    EXPECT_EQ(*held, (Numbers{1, 2}));
    EXPECT_EQ(*shared.Load(), (Numbers{1, 2, 3}));
    shared.Replace(nullptr);
    EXPECT_EQ(shared.Load(), nullptr);
    EXPECT_EQ(*held, (Numbers{1, 2}));
}

// Four writers change the list while two readers take versions: no change is lost, the
// versions a reader sees never shrink, and the one it holds never changes under it.
TEST(SharedSnapshot, ChangesMadeAtOnceAreAllKeptWhileReadersRead) {
    SharedSnapshot<Numbers> shared;
    constexpr int kWriters = 4;
    constexpr int kChangesEach = 150;
    std::atomic<int> writersLeft{kWriters};
    std::atomic<int> badReads{0};
    {
        // The runner is scoped so that its destructor joins all six tasks before the checks below.
        TaskRunner runner;
        for (int w = 0; w < kWriters; ++w) {
            ASSERT_TRUE(runner.Start("writer", [&, w](std::stop_token) {
                for (int i = 0; i < kChangesEach; ++i) {
                    // Writer w adds w * 150 + i, so the 600 numbers 0 to 599 are distinct and each
                    // one marks a single slot of seen.
                    shared.Update([&](const Numbers* current) { return With(current, w * kChangesEach + i); });
                }
                --writersLeft;
            }));
        }
        for (int r = 0; r < 2; ++r) {
            ASSERT_TRUE(runner.Start("reader", [&](std::stop_token) {
                std::shared_ptr<const Numbers> held = shared.Load();
                const Numbers copy = held ? *held : Numbers{};
                std::size_t lastSize = copy.size();
                while (writersLeft.load() > 0) {
                    std::shared_ptr<const Numbers> version = shared.Load();
                    std::size_t size = version ? version->size() : 0;
                    // Under Update the list only grows, so a version shorter than the one loaded
                    // before counts as a bad read.
                    badReads += size < lastSize ? 1 : 0;
                    lastSize = size;
                }
                badReads += (held && *held != copy) ? 1 : 0;
            }));
        }
    }
    EXPECT_EQ(badReads.load(), 0);
    std::vector<bool> seen(kWriters * kChangesEach, false);
    for (int n : *shared.Load()) {
        seen[n] = true;
    }
    EXPECT_EQ(shared.Load()->size(), seen.size());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
}

}  // namespace
