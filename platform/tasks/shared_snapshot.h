#pragma once

#include <memory>
#include <mutex>
#include <utility>

// A process-wide value that threads share as immutable versions: readers take the
// current version and keep it as long as they like; writers publish a whole new one
// (copy, change, swap). Meant for the shared contact list, which the recipient box, the
// contacts dialog and workers read while an address-book refresh replaces it.
//
// The pointer is guarded by a mutex rather than kept in std::atomic<std::shared_ptr>:
// in the standard library this project builds with (GCC 12) that atomic guards itself
// with a lock bit inside the pointer, and load() clears the bit with a relaxed
// operation after reading the stored pointer, so nothing orders that read before the
// next store's write and ThreadSanitizer reports the pair. A mutex is plainly correct
// and visible to it. It is held only for the pointer copy; no reader ever waits for a
// writer's change to be made.
namespace platform::tasks {

template <class T>
class SharedSnapshot {
public:
    SharedSnapshot() = default;
    SharedSnapshot(const SharedSnapshot&) = delete;
    SharedSnapshot& operator=(const SharedSnapshot&) = delete;

    // The current version; null until one is published.
    std::shared_ptr<const T> Load() const {
        std::lock_guard lock(m_pointerMutex);
        return m_current;
    }

    // Publishes a version made without looking at the current one (a fresh download).
    void Replace(std::shared_ptr<const T> next) {
        std::lock_guard writer(m_writerMutex);
        Swap(std::move(next));
    }

    // Copy, change, swap: change(const T* current) makes the next version from the
    // current one (null when there is none) and returns it. Writers take turns, so two
    // changes made at once are both kept; readers are not held up while change runs.
    template <class Change>
    void Update(Change&& change) {
        std::lock_guard writer(m_writerMutex);
        std::shared_ptr<const T> current = Load();
        std::shared_ptr<const T> next = std::forward<Change>(change)(current.get());
        Swap(std::move(next));
    }

private:
    void Swap(std::shared_ptr<const T> next) {
        {
            std::lock_guard lock(m_pointerMutex);
            m_current.swap(next);
        }
        // The old version, when this was its last holder, is freed here, outside the lock.
    }

    mutable std::mutex m_pointerMutex;
    std::mutex m_writerMutex;
    std::shared_ptr<const T> m_current;
};

}  // namespace platform::tasks
