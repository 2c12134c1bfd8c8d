// Work handed to an I/O thread from others: it runs there, in order, one drain per batch;
// and a signal given from another thread resumes its waiter on the waiter's thread.
#include "server/transport/AsyncSignal.h"
#include "server/transport/IoThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace capsa::server;

namespace {

struct Record : IoThread::Task {
    std::vector<int>& ran;
    int n;
    std::thread::id& where;
    Record(std::vector<int>& r, int i, std::thread::id& w) : ran(r), n(i), where(w) {}
    void Run() override {
        ran.push_back(n);
        where = std::this_thread::get_id();
    }
};

TEST(IoThread, DeliveriesRunInOrderOnItsThreadOneDrainPerBatch) {
    IoThread io;
    std::vector<int> ran;
    std::thread::id where;
    std::thread other([&] {
        for (int i = 0; i < 100; ++i) io.Deliver(std::make_unique<Record>(ran, i, where));
    });
    other.join();
    // Nothing ran yet; the hundred ride on one posted drain.
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(io.run(), 1u);
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[i], i);
    EXPECT_EQ(where, std::this_thread::get_id());
    // A later delivery starts a new batch.
    io.restart();
    io.Deliver(std::make_unique<Record>(ran, 100, where));
    EXPECT_EQ(io.run(), 1u);
    EXPECT_EQ(ran.back(), 100);
}

struct CountTurnEnd : IoThread::TurnEnd {
    std::vector<std::string>& log;
    explicit CountTurnEnd(std::vector<std::string>& l) : log(l) {}
    void AtTurnEnd() override { log.push_back("end"); }
};

TEST(IoThread, TurnEndsRunOnceTheHandlersQueuedBeforeThemHaveRun) {
    IoThread io;
    std::vector<std::string> log;
    auto end = std::make_shared<CountTurnEnd>(log);
    EXPECT_EQ(IoThread::Current(), nullptr);
    net::post(io, [&] {
        log.push_back("first");
        EXPECT_EQ(IoThread::Current(), &io);
        io.AtTurnEnd(end);
        io.AtTurnEnd(end);   // asked twice in one turn: runs twice, in one batch
        net::post(io, [&] {   // queued after the turn's end: the next turn
            log.push_back("next turn");
            io.AtTurnEnd(end);
        });
    });
    net::post(io, [&] { log.push_back("queued before"); });
    std::thread runner([&] { io.Run(); });
    runner.join();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "queued before", "end", "end", "next turn", "end"}));
    EXPECT_EQ(IoThread::Current(), nullptr);
}

TEST(IoThread, SignalFromAnotherThreadResumesTheWaiterAtHome) {
    IoThread io;
    AsyncSignal signal;
    std::atomic<int> woken{0};
    std::thread::id where;
    net::co_spawn(
        io,
        [&]() -> net::awaitable<void> {
            for (int i = 0; i < 3; ++i) {
                co_await signal.Wait(&io, net::use_awaitable);
                ++woken;
                where = std::this_thread::get_id();
            }
        },
        net::detached);
    auto guard = net::make_work_guard(io);
    std::thread runner([&] { io.run(); });
    const auto runnerId = runner.get_id();
    // Wakes given while nobody waits are kept, so three notifies wake three waits.
    for (int i = 0; i < 3; ++i) {
        while (woken < i) std::this_thread::yield();
        signal.Notify();
    }
    while (woken < 3) std::this_thread::yield();
    guard.reset();
    runner.join();
    EXPECT_EQ(woken, 3);
    EXPECT_EQ(where, runnerId);
}

} // namespace
