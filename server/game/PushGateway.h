// Hands queued invitations from the outbox to the push service's HTTP gateway: one
// JSON POST {"oneId","content"} per invitation; a 2xx answer marks it delivered,
// anything else leaves it for a later try. Off when no address is configured.
#pragma once

#include "server/storage/Storage.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace capsa::server {

class PushGateway {
public:
    PushGateway(Storage& storage, std::string url);
    ~PushGateway();
    PushGateway(const PushGateway&) = delete;
    PushGateway& operator=(const PushGateway&) = delete;

    bool Enabled() const { return !url.empty(); }
    void Notify();   // something new is in the outbox
    void Stop();

private:
    void Run();
    bool Deliver(const OutboxItem& item);

    Storage& storage;
    std::string url;
    std::mutex m;
    std::condition_variable cv;
    bool stopping = false;
    bool pending = true;
    std::thread worker;
};

} // namespace capsa::server
