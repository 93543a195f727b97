// The queues between the link, which appends what the terminal pushes, and
// the threads that drain them: unbounded first-in first-out lists of plain
// values behind one lock each.
//
// The lock is held only while list links change. An entry is allocated
// before the lock is taken (Entry below), so an append under the lock cannot
// fail, and a drain detaches the whole list in one step and hands its values
// out with no lock held. Whoever made the entry decides what happens when
// its allocation fails; nothing is ever half appended.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <utility>

namespace halvex {

template <class T>
class PushQueue {
public:
    // One value in its own list node, ready to be linked in; allocating it may
    // throw std::bad_alloc, linking it in cannot.
    class Entry {
    public:
        explicit Entry(T value) { node_.push_back(std::move(value)); }

    private:
        friend class PushQueue;
        std::list<T> node_;
    };

    // Entries in queue order, detached from the queue.
    using Batch = std::list<T>;

    PushQueue() = default;
    PushQueue(const PushQueue&) = delete;
    PushQueue& operator=(const PushQueue&) = delete;

    // Links the entry in at the tail.
    void append(Entry&& entry) noexcept {
        std::lock_guard<std::mutex> guard(lock_);
        entries_.splice(entries_.end(), entry.node_);
    }

    // The head entry's value, or nullopt when the queue is empty.
    std::optional<T> pop() noexcept {
        Batch head;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (entries_.empty()) return std::nullopt;
            head.splice(head.end(), entries_, entries_.begin());
        }
        return std::move(head.front());
    }

    // Every entry, oldest first; the queue is left empty.
    Batch take_all() noexcept {
        Batch taken;
        std::lock_guard<std::mutex> guard(lock_);
        taken.splice(taken.end(), entries_);
        return taken;
    }

    // Puts entries taken earlier back at the head, before any appended since,
    // so that a drain that could not hand them out loses none of them.
    void put_back(Batch&& taken) noexcept {
        std::lock_guard<std::mutex> guard(lock_);
        entries_.splice(entries_.begin(), taken);
    }

    // Drops every entry.
    void clear() noexcept {
        Batch dropped = take_all();
        (void)dropped;  // freed here, outside the lock
    }

    std::size_t size() const noexcept {
        std::lock_guard<std::mutex> guard(lock_);
        return entries_.size();
    }

private:
    mutable std::mutex lock_;
    std::list<T> entries_;
};

}  // namespace halvex
