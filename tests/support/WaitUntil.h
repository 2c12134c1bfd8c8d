// Waits on a condition that another thread, process or clock makes true, up to a deadline.
// A fixed sleep before an assertion is too short on a loaded machine and too long elsewhere.
#pragma once
#include <chrono>
#include <thread>

namespace TestSupport {

// Polls `done` until it holds (true) or `limit` has passed (false, after one last look).
template <class Done>
bool WaitUntil(Done&& done, std::chrono::milliseconds limit = std::chrono::seconds(5),
               std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace TestSupport
