/*
 * Checks the live match feed for spectators and the metric history behind the dashboard. The feed
 * takes its matches from a callback and sends to recording peers; the tests call its ticks
 * themselves and compare what each peer received. The history takes metric text from a callback,
 * keeps a bounded number of samples and returns them as JSON. Both can also run on a thread of
 * their own, so the tests use intervals of an hour to keep timed work out of the way.
 */
#include "server/web/Dashboard.h"
#include "server/web/WatchFeed.h"
#include "tests/server/TestPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace capsa::server {
namespace {

class Spectator : public test::TestPeer {
public:
    using TestPeer::TestPeer;
    // Counts the calls without closing anything, so a test can see that the feed asked for a
    // disconnect. The counter is atomic, so the call may come from another thread.
    void Disconnect() override { ++disconnects; }
    std::atomic<int> disconnects{0};
};

// Two seats in a room with a full count of 12. A left value of -1 stands for a seat that has not
// reported yet.
GameHub::LiveMatch Match(std::string code, int leftA, int leftB, int64_t ms = 1000) {
    return {std::move(code), 12, ms, {{"Ana", "FR", leftA}, {"Bo", "JP", leftB}}};
}

// The feed's own thread would tick too: a long interval leaves the ticks to the test.
WatchOptions Manual() {
    WatchOptions o;
    o.Interval = std::chrono::hours(1);
    return o;
}

TEST(WatchFeed, ListAndOneMatchAreSentWhenTheyChangeNotWhenOnlyTheClockRuns) {
    std::vector<GameHub::LiveMatch> live{Match("111111", -1, 12), Match("222222", 5, 7)};
    // The callback reads the vector by reference, so the edits below reach the feed at its next
    // tick.
    WatchFeed feed([&] { return live; }, Manual());
    auto list = std::make_shared<Spectator>("s1");
    auto one = std::make_shared<Spectator>("s2");
    // Admit passes the connection's query before OnConnect: an empty one gets the list, and one
    // with a room gets that match.
    feed.Admit(list, Json::object());
    feed.OnConnect(list);
    feed.Admit(one, Json{{"room", "222222"}});
    feed.OnConnect(one);
    auto first = list->Events();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back().first, "matches");
    ASSERT_EQ(first.back().second.size(), 2u);
    // A seat with no report yet shows the room's full count.
    EXPECT_EQ(first.back().second[0]["seats"][0]["left"], 12);
    EXPECT_EQ(one->Events().back().second["seats"][1]["left"], 7);

    list->Clear();
    one->Clear();
    for (auto& m : live) m.RunningMs += 500;   // only the clocks moved
    feed.Tick();
    EXPECT_TRUE(list->Events().empty());
    EXPECT_TRUE(one->Events().empty());

    live[0].Seats[0].Left = 9;   // another match than the one `one` watches
    feed.Tick();
    EXPECT_EQ(list->Names(), std::vector<std::string>{"matches"});
    EXPECT_TRUE(one->Events().empty());

    live.pop_back();   // the watched match ended
    feed.Tick();
    ASSERT_EQ(one->Names(), std::vector<std::string>{"match"});
    // The end of a match is told as a "match" event with a null body, so the watcher is not left
    // with the last state.
    EXPECT_TRUE(one->Events()[0].second.is_null());
}

TEST(WatchFeed, EverythingSentIsRefusedAndASpammerIsDropped) {
    WatchFeed feed([] { return std::vector<GameHub::LiveMatch>{}; }, Manual());
    auto s = std::make_shared<Spectator>("s1");
    feed.Admit(s, Json::object());
    feed.OnConnect(s);
    s->Clear();
    // The last argument is the acknowledgement id. With an id the refusal is answered; the flood
    // below passes nullopt.
    feed.OnEvent(s, "eat.monster.games", Json::array(), 7);
    auto events = s->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "#ack");
    EXPECT_EQ(events[0].second, Json::array({false, Json{{"reason", "read-only"}}}));
    for (int i = 0; i < 10; ++i) feed.OnEvent(s, "list.rooms", Json::array(), std::nullopt);
    EXPECT_GE(s->disconnects.load(), 1);
    // One refused event with an id plus ten without make 11.
    EXPECT_EQ(feed.Refused(), 11u);
    EXPECT_GE(feed.Dropped(), 1u);
    feed.OnDisconnect(s, "gone");
    EXPECT_EQ(feed.Spectators(), 0u);
}

TEST(WatchFeed, PastTheCapASpectatorIsToldAndDropped) {
    WatchOptions o = Manual();
    o.MaxSpectators = 1;
    WatchFeed feed([] { return std::vector<GameHub::LiveMatch>{}; }, o);
    auto a = std::make_shared<Spectator>("a"), b = std::make_shared<Spectator>("b");
    feed.OnConnect(a);
    feed.OnConnect(b);
    EXPECT_EQ(feed.Spectators(), 1u);
    EXPECT_EQ(b->Names(), std::vector<std::string>{"full"});
    EXPECT_EQ(b->disconnects.load(), 1);
    EXPECT_EQ(a->disconnects.load(), 0);
}

TEST(DashboardHistory, ParsesMetricLinesWithLabelsAndSkipsTheRest) {
    auto v = DashboardHistory::Parse("# HELP x y\n# TYPE x gauge\ncapsa_connections 3\n"
                                     "capsa_rooms{state=\"playing\"} 12\nbroken line\nno_value \nnan_value abc\n"
                                     "capsa_events_relayed_total 1234567890123\n");
    // The comments, the line with two words, the one without a value and the one with a
    // non-numeric value are skipped. Labels stay part of the key.
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(v["capsa_connections"], 3);
    EXPECT_EQ(v["capsa_rooms{state=\"playing\"}"], 12);
    EXPECT_EQ(v["capsa_events_relayed_total"], 1234567890123.0);
}

TEST(DashboardHistory, KeepsTheLastSamplesAndPadsLateMetrics) {
    std::atomic<int> n{0};
    DashboardHistory h(
        [&] {
            // The sampler thread and the test both get here, hence the atomic counter. The "late"
            // metric first appears in the third sample.
            int k = ++n;
            return "a " + std::to_string(k) + "\n" + (k >= 3 ? "late 1\n" : "");
        },
        std::chrono::hours(1), 4);
    // The thread samples once at start; the rest are the test's.
    while (nlohmann::json::parse(h.Json())["t"].empty()) std::this_thread::yield();
    // Four more samples make five, and the capacity is four, so sample 1 falls out and "a" holds
    // 2, 3, 4, 5. "late" was absent from sample 2, which is padded with null to keep the series in
    // line with the times.
    for (int i = 0; i < 4; ++i) h.Sample();
    h.Stop();
    auto j = nlohmann::json::parse(h.Json());
    ASSERT_EQ(j["t"].size(), 4u);
    EXPECT_EQ(j["series"]["a"], nlohmann::json({2, 3, 4, 5}));
    EXPECT_EQ(j["series"]["late"], nlohmann::json({nullptr, 1, 1, 1}));
}

} // namespace
} // namespace capsa::server
