// One I/O thread's event loop, and the work other threads hand it. That work is queued
// and run in batches: the first item of a batch wakes the thread, the rest ride along,
// so a thread relaying many events to another wakes it once, not once per event.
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

    IoThread() : net::io_context(1) {}

    // Ends the services, then drops what was handed over and never ran.
    void Shutdown() {
        shutdown();
        std::vector<std::unique_ptr<Task>> left;
        {
            std::lock_guard lk(inboxMutex);
            left.swap(inbox);
        }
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

    std::mutex inboxMutex;   // never held while a task runs or is destroyed
    std::vector<std::unique_ptr<Task>> inbox;
    bool drainPosted = false;
    std::vector<std::unique_ptr<Task>> running;   // this thread's only
};

} // namespace capsa::server
