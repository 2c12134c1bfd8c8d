// One I/O thread's event loop, and the work other threads hand it. That work is queued
// and run in batches: the first item of a batch wakes the thread, the rest ride along,
// so a thread relaying many events to another wakes it once, not once per event.
// Work of this thread's own may also wait for the end of the turn (AtTurnEnd): a reader
// that relays a whole read's events then wakes each rival's writer once, with all of them.
#pragma once

#include "server/transport/Asio.h"

#include <memory>
#include <mutex>
#include <vector>

namespace capsa::server {

class IoThread : public net::io_context {
public:
    struct Task {
        virtual ~Task() = default;
        virtual void Run() = 0;   // on this thread
    };

    // Asked for once per turn, when the handlers queued so far have run.
    struct TurnEnd {
        virtual ~TurnEnd() = default;
        virtual void AtTurnEnd() = 0;
    };

    IoThread() : net::io_context(1) {}

    // Runs the loop; while it runs, Current() on this thread is this one.
    void Run() {
        current = this;
        run();
        current = nullptr;
    }
    // The I/O thread running on the calling thread, or null (a storage thread, a test's).
    static IoThread* Current() { return current; }

    // On this thread only: `t` runs once the handlers queued by now have run, before the
    // loop waits for input again.
    void AtTurnEnd(std::shared_ptr<TurnEnd> t) {
        if (turnEnds.empty()) net::post(*this, [this] { EndTurn(); });
        turnEnds.push_back(std::move(t));
    }

    // Ends the services, then drops what was handed over and never ran.
    void Shutdown() {
        shutdown();
        std::vector<std::unique_ptr<Task>> left;
        {
            std::lock_guard lk(inboxMutex);
            left.swap(inbox);
        }
        std::vector<std::shared_ptr<TurnEnd>>().swap(turnEnds);
    }

    // Thread-safe: runs `task` on this thread, with whatever else is queued by then.
    void Deliver(std::unique_ptr<Task> task) {
        {
            std::lock_guard lk(inboxMutex);
            inbox.push_back(std::move(task));
            if (drainPosted) return;
            drainPosted = true;
        }
        net::post(*this, [this] { Drain(); });
    }

private:
    void Drain() {
        {
            std::lock_guard lk(inboxMutex);
            running.swap(inbox);
            drainPosted = false;
        }
        for (auto& t : running) t->Run();
        running.clear();   // keeps its capacity for the next batch
    }

    void EndTurn() {
        ending.swap(turnEnds);
        for (auto& t : ending) t->AtTurnEnd();   // may ask for the next turn's end
        ending.clear();
    }

    static inline thread_local IoThread* current = nullptr;

    std::mutex inboxMutex;   // never held while a task runs or is destroyed
    std::vector<std::unique_ptr<Task>> inbox;
    bool drainPosted = false;
    std::vector<std::unique_ptr<Task>> running;   // this thread's only
    std::vector<std::shared_ptr<TurnEnd>> turnEnds, ending;   // this thread's only
};

} // namespace capsa::server
