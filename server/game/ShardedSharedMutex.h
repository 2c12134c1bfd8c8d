// A reader-writer lock split into slots, one per thread (modulo the slot count).
// A reader takes only its own thread's slot, so readers on different threads share no
// lock word and no cache line; a writer takes every slot, in order. For state that
// many threads read at a high rate and few change.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <shared_mutex>

namespace capsa::server {

class ShardedSharedMutex {
public:
    void lock() {
        for (auto& s : slots) s.m.lock();
    }
    void unlock() {
        for (auto it = slots.rbegin(); it != slots.rend(); ++it) it->m.unlock();
    }
    // A shared lock must be released on the thread that took it.
    void lock_shared() { slots[ThreadSlot()].m.lock_shared(); }
    void unlock_shared() { slots[ThreadSlot()].m.unlock_shared(); }

private:
    static constexpr size_t SlotCount = 32;
    static size_t ThreadSlot() {
        static std::atomic<size_t> next{0};
        thread_local const size_t slot = next.fetch_add(1, std::memory_order_relaxed) % SlotCount;
        return slot;
    }
    struct alignas(64) Slot {
        std::shared_mutex m;
    };
    std::array<Slot, SlotCount> slots;
};

} // namespace capsa::server
