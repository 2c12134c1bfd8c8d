// A wake-up that any thread may give and one coroutine per turn awaits; a wake given
// while nobody waits is kept for the next wait, so none is lost.
#pragma once

#include "server/Asio.h"

#include <memory>
#include <mutex>
#include <vector>

namespace capsa::server {

class AsyncSignal {
    struct Waiter {
        virtual ~Waiter() = default;
        virtual void Complete() = 0;
    };
    template <class H>
    struct WaiterOf : Waiter {
        H handler;
        explicit WaiterOf(H&& h) : handler(std::move(h)) {}
        void Complete() override {
            auto ex = net::get_associated_executor(handler);
            net::post(ex, [h = std::move(handler)]() mutable { h(); });
        }
    };

public:
    template <class Token>
    auto Wait(Token&& token) {
        return net::async_initiate<Token, void()>(
            [this](auto handler) {
                using H = decltype(handler);
                std::unique_lock lk(m);
                if (flag) {
                    flag = false;
                    lk.unlock();
                    WaiterOf<H>(std::move(handler)).Complete();
                    return;
                }
                waiters.push_back(std::make_unique<WaiterOf<H>>(std::move(handler)));
            },
            token);
    }

    void Notify() {
        std::vector<std::unique_ptr<Waiter>> woken;
        {
            std::lock_guard lk(m);
            if (waiters.empty()) {
                flag = true;
                return;
            }
            woken.swap(waiters);
        }
        for (auto& w : woken) w->Complete();
    }

private:
    std::mutex m;
    bool flag = false;
    std::vector<std::unique_ptr<Waiter>> waiters;
};

} // namespace capsa::server
