// Holds the storage worker inside a callback until opened, so that writes pile up.
#pragma once

#include "server/storage/Storage.h"

#include <future>

namespace capsa::server::test {

class WorkerGate {
public:
    explicit WorkerGate(Storage& s) {
        auto go = release.get_future().share();
        s.PendingInvites(1, [this, go](std::vector<OutboxItem>) {
            entered.set_value();
            go.wait();
        });
        entered.get_future().wait();
    }
    ~WorkerGate() { Open(); }
    void Open() {
        if (!opened) release.set_value();
        opened = true;
    }

private:
    std::promise<void> entered, release;
    bool opened = false;
};

} // namespace capsa::server::test
