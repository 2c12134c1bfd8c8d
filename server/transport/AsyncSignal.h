// A wake-up that any thread may give and one coroutine per turn awaits; a wake given
// while nobody waits is kept for the next wait, so none is lost. A wake from another
// I/O thread joins that thread's batch (IoThread::Deliver) instead of a post of its own.
#pragma once

#include "server/transport/Asio.h"
#include "server/transport/IoThread.h"

#include <memory>
#include <mutex>
#include <vector>

namespace capsa::server {

class AsyncSignal {
    struct Waiter : IoThread::Task {
        // Hands the waiter (`self`, which owns *this) to its thread.
        // `here`: a waiter of the calling thread runs now rather than in a later turn.
        virtual void Wake(std::unique_ptr<Waiter> self, bool here) = 0;
    };
    template <class H>
    struct WaiterOf : Waiter {
        H handler;
        IoThread* thread;   // the one that runs the handler's executor, if known
        WaiterOf(H&& h, IoThread* t) : handler(std::move(h)), thread(t) {}
        void Run() override { std::move(handler)(); }
        void Wake(std::unique_ptr<Waiter> self, bool here) override {
            if (thread && !thread->get_executor().running_in_this_thread()) {
                thread->Deliver(std::move(self));
                return;
            }
            auto ex = net::get_associated_executor(handler);
            if (here) return net::dispatch(ex, [h = std::move(handler)]() mutable { h(); });
            net::post(ex, [h = std::move(handler)]() mutable { h(); });
        }
    };
    static void Wake(std::unique_ptr<Waiter> w, bool here = false) {
        Waiter* raw = w.get();
        raw->Wake(std::move(w), here);
    }

public:
    // `thread` runs the awaiting coroutine's executor; wakes from other threads then
    // join its batches. Null: each wake is a post of its own.
    template <class Token>
    auto Wait(IoThread* thread, Token&& token) {
        return net::async_initiate<Token, void()>(
            [this, thread](auto handler) {
                using H = decltype(handler);
                std::unique_lock lk(m);
                if (flag) {
                    flag = false;
                    lk.unlock();
                    Wake(std::make_unique<WaiterOf<H>>(std::move(handler), thread));
                    return;
                }
                waiters.push_back(std::make_unique<WaiterOf<H>>(std::move(handler), thread));
            },
            token);
    }

    // Forgets a wake kept for the next wait. Only for a waiter that then checks, itself,
    // what it would have been woken for.
    void Clear() {
        std::lock_guard lk(m);
        flag = false;
    }

    void Notify() { NotifyAll(false); }
    // The same, running a waiter of the calling thread at once. Only where nothing is held
    // and nothing further is due in this handler: the end of a turn.
    void NotifyNow() { NotifyAll(true); }

private:
    void NotifyAll(bool here) {
        std::vector<std::unique_ptr<Waiter>> woken;
        {
            std::lock_guard lk(m);
            if (waiters.empty()) {
                flag = true;
                return;
            }
            woken.swap(waiters);
        }
        for (auto& w : woken) Wake(std::move(w), here);
    }

    std::mutex m;
    bool flag = false;
    std::vector<std::unique_ptr<Waiter>> waiters;
};

} // namespace capsa::server
