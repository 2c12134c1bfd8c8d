// Several nodes on one PostgreSQL database: each view learns the others' commits, an id
// keeps its first token claim, the outbox goes out once, a database crash loses nothing
// acknowledged, and a bad address fails clearly without showing its password.
#include "server/game/GameHub.h"
#include "server/storage/Storage.h"
#include "server/game/Validation.h"
#include "TestPeer.h"
#include "ThrowawayPostgres.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace capsa::server;
using capsa::server::test::ThrowawayPostgres;
using namespace std::chrono_literals;

namespace {

// True once `pred` holds, polling for at most `limit`.
template <class P>
bool Eventually(P pred, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

Json Record(const std::string& fbId, int level) {
    return *SanitizePlayerData(
        Json{{"FbId", fbId}, {"OneId", "one-" + fbId}, {"IsChallenge", true}, {"ModeEasy", {{"Level", level}}}});
}

std::vector<std::string> Ids(const Json& list, const char* key = "FbId") {
    std::vector<std::string> ids;
    for (auto& r : list) ids.push_back(r[key]);
    return ids;
}

// Every log line, while it is the default logger. Made and dropped while no other thread
// logs: the default logger is not swapped under a running thread.
class CapturedLog {
public:
    CapturedLog() : previous(spdlog::default_logger()), sink(std::make_shared<Sink>()) {
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("captured", sink));
    }
    ~CapturedLog() { spdlog::set_default_logger(previous); }
    std::string Text() { return sink->Text(); }

private:
    class Sink : public spdlog::sinks::base_sink<std::mutex> {
    public:
        std::string Text() {
            std::lock_guard lk(mutex_);
            return text;
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override {
            text.append(msg.payload.data(), msg.payload.size()) += '\n';
        }
        void flush_() override {}

    private:
        std::string text;
    };
    std::shared_ptr<spdlog::logger> previous;
    std::shared_ptr<Sink> sink;
};

bool Answer(const std::function<bool(std::function<void(bool)>)>& write) {
    std::promise<bool> p;
    auto f = p.get_future();
    if (!write([&p](bool ok) { p.set_value(ok); })) return false;
    return f.get();
}

class PgNodes : public ::testing::Test {
protected:
    void SetUp() override {
        url = ThrowawayPostgres::Shared().NewDatabase();
        a = std::make_unique<Storage>(url);
        b = std::make_unique<Storage>(url);
    }
    std::string url;
    std::unique_ptr<Storage> a, b;
};

TEST_F(PgNodes, EachViewLearnsTheOtherNodesCommits) {
    EXPECT_TRUE(Answer([&](auto done) { return a->PutRank(Record("from-a", 5), done); }));
    EXPECT_TRUE(Answer([&](auto done) { return b->PutRank(Record("from-b", 9), done); }));
    for (int i = 0; i < 6; ++i) {
        Storage& at = i % 2 ? *b : *a;
        EXPECT_TRUE(Answer([&](auto done) { return at.AddChat(Json{{"Message", std::to_string(i)}}, done); }));
    }
    const std::vector<std::string> ranking{"from-b", "from-a"};
    const std::vector<std::string> chats{"5", "4", "3", "2", "1", "0"};
    for (Storage* s : {a.get(), b.get()}) {
        EXPECT_TRUE(Eventually([&] { return Ids(s->Ranking(0, 10)) == ranking; })) << Ids(s->Ranking(0, 10)).size();
        EXPECT_TRUE(Eventually([&] { return Ids(s->Chats(10), "Message") == chats; }));
        EXPECT_TRUE(Eventually([&] { return Ids(s->ChallengeList("nobody", 10)) == ranking; }));
    }
    // A worse record of the leader on one node moves it down on the other.
    EXPECT_TRUE(Answer([&](auto done) { return a->PutRank(Record("from-b", 1), done); }));
    EXPECT_TRUE(Eventually([&] { return Ids(b->Ranking(0, 10)) == std::vector<std::string>{"from-a", "from-b"}; }));
}

// A verified win kept on one node marks the row on the other, and a player deleted on one is gone
// from the other's lists.
TEST_F(PgNodes, VerifiedTotalsAndDeletionsReachTheOtherNode) {
    EXPECT_TRUE(Answer([&](auto done) { return a->PutRank(Record("winner", 2), done); }));
    EXPECT_TRUE(Eventually([&] { return Ids(b->Ranking(0, 10)) == std::vector<std::string>{"winner"}; }));
    EXPECT_EQ(b->Ranking(0, 10)[0]["Verified"], false);
    KeptReplay win;
    win.FbId = "winner";
    win.Mode = 0;
    win.Level = 1;
    win.Score = 0;
    win.Seconds = 0;   // the record claims no time either
    win.Hash = "h";
    win.Data = "Q0FQUg==";
    EXPECT_TRUE(Answer([&](auto done) { return a->PutReplay(win, [done](bool ok, bool added) { done(ok && added); }); }));
    EXPECT_TRUE(Eventually([&] { return b->Ranking(0, 10)[0]["Verified"] == true; })) << b->Ranking(0, 10);
    EXPECT_TRUE(Eventually([&] { return Ids(b->Ranking(0, 10, true)) == std::vector<std::string>{"winner"}; }));
    a->DeletePlayer("winner");
    EXPECT_TRUE(Eventually([&] { return b->Ranking(0, 10).empty() && b->Ranking(0, 10, true).empty(); }));
}

TEST_F(PgNodes, AnIdKeepsItsFirstClaimOnEveryNode) {
    std::mutex m;
    std::map<std::string, std::vector<std::string>> toldA, toldB;
    a->SetTokenListener([&](const std::string& id, const std::string& h) {
        std::lock_guard lk(m);
        toldA[id].push_back(h);
    });
    b->SetTokenListener([&](const std::string& id, const std::string& h) {
        std::lock_guard lk(m);
        toldB[id].push_back(h);
    });
    auto told = [&](auto& map, const std::string& id) {
        std::lock_guard lk(m);
        return map[id];
    };
    EXPECT_TRUE(Answer([&](auto done) { return a->SaveTokenHash("p", "hash-a", done), true; }));
    EXPECT_TRUE(Eventually([&] { return !told(toldB, "p").empty(); }));
    EXPECT_EQ(told(toldB, "p").back(), "hash-a");
    // A later claim of the same id on another node loses, and that node is told which holds.
    {
        std::lock_guard lk(m);
        toldB.clear();
    }
    EXPECT_TRUE(Answer([&](auto done) { return b->SaveTokenHash("p", "hash-b", done), true; }));
    b->Flush();
    EXPECT_EQ(told(toldB, "p"), std::vector<std::string>{"hash-a"});
    for (const auto& h : told(toldA, "p")) EXPECT_EQ(h, "hash-a");
    Storage c(url);
    EXPECT_EQ(c.TokenHashesAtOpen().at("p"), "hash-a");
}

TEST_F(PgNodes, HubsOnTwoNodesAgreeWhoHoldsAnId) {
    Metrics ma, mb;
    GameHub hubA(*a, ma), hubB(*b, mb);
    auto peer = std::make_shared<capsa::server::test::TestPeer>("s1");
    Json answer = hubA.Admit(peer, Json{{"FbId", "me"}});
    ASSERT_TRUE(answer.contains("token"));
    const std::string token = answer["token"];
    a->Flush();
    // Once the claim reached the other node, a connection there without the token only reads...
    EXPECT_TRUE(Eventually([&] {
        b->Flush();
        auto probe = std::make_shared<capsa::server::test::TestPeer>("probe");
        Json extra = hubB.Admit(probe, Json{{"FbId", "me"}});
        hubB.OnDisconnect(probe, "probe");
        return extra.value("readOnly", false);
    }));
    // ...and one with it may write.
    auto me = std::make_shared<capsa::server::test::TestPeer>("s2");
    Json extra = hubB.Admit(me, Json{{"FbId", "me"}, {"token", token}});
    EXPECT_FALSE(extra.contains("readOnly"));
    EXPECT_FALSE(extra.contains("token"));
}

TEST_F(PgNodes, TheOutboxGoesOutOnceWhenEveryNodeDelivers) {
    ASSERT_TRUE(Answer([&](auto done) { return a->PutRank(Record("friend", 1), done); }));
    constexpr int invites = 40;
    for (int i = 0; i < invites; ++i) {
        Storage& at = i % 2 ? *b : *a;
        ASSERT_TRUE(Answer([&](auto done) { return at.AddInvite("one-friend", std::to_string(i), done); }));
    }
    std::mutex m;
    std::multiset<std::string> delivered;
    auto gateway = [&](Storage& s) {
        for (;;) {
            std::promise<std::vector<OutboxItem>> got;
            s.PendingInvites(7, [&](std::vector<OutboxItem> items) { got.set_value(std::move(items)); });
            auto items = got.get_future().get();
            if (items.empty()) return;
            for (const auto& item : items) {
                {
                    std::lock_guard lk(m);
                    delivered.insert(item.Content);
                }
                s.MarkInvite(item.Id, true);
            }
        }
    };
    std::thread ta(gateway, std::ref(*a)), tb(gateway, std::ref(*b));
    ta.join();
    tb.join();
    ASSERT_EQ(delivered.size(), static_cast<size_t>(invites));
    for (int i = 0; i < invites; ++i) EXPECT_EQ(delivered.count(std::to_string(i)), 1u) << i;
}

// Crashes the process's shared cluster and starts it again on the same port.
TEST_F(PgNodes, ADatabaseCrashLosesNothingAcknowledgedAndWritesResume) {
    a.reset();
    b.reset();
    auto log = std::make_unique<CapturedLog>();
    a = std::make_unique<Storage>(url);
    b = std::make_unique<Storage>(url);
    constexpr int before = 20;
    for (int i = 0; i < before; ++i)
        ASSERT_TRUE(Answer([&](auto done) { return a->PutRank(Record("p" + std::to_string(i), i), done); }));
    ASSERT_TRUE(Answer([&](auto done) { return a->AddChat(Json{{"Message", "kept"}}, done); }));

    ThrowawayPostgres::Shared().Kill();
    // Meanwhile writes are answered, false, rather than left hanging.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(Answer([&](auto done) { return a->PutRank(Record("lost", 99), done); }));
    EXPECT_FALSE(Answer([&](auto done) { return a->AddChat(Json{{"Message", "lost"}}, done); }));
    // A token issued meanwhile (the hub answers at once) is saved once the database is back.
    std::promise<bool> claimSaved;
    a->SaveTokenHash("claimed-meanwhile", "hash-m", [&](bool ok) { claimSaved.set_value(ok); });
    EXPECT_FALSE(claimSaved.get_future().get());
    // A burst of players writing meanwhile: each refused, counted, none a log line of its own.
    constexpr int burst = 50;
    for (int i = 0; i < burst; ++i) {
        EXPECT_FALSE(Answer([&](auto done) { return a->PutRank(Record("burst" + std::to_string(i), i), done); }));
        EXPECT_FALSE(Answer([&](auto done) { return a->AddChat(Json{{"Message", "burst"}}, done); }));
    }
    EXPECT_GE(a->FailedWrites(), static_cast<uint64_t>(2 * burst + 2));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
    EXPECT_EQ(Ids(a->Ranking(0, 1)), std::vector<std::string>{"p19"});   // the view still answers

    ThrowawayPostgres::Shared().Start();
    EXPECT_TRUE(Eventually(
        [&] { return Answer([&](auto done) { return a->PutRank(Record("after", 100), done); }); }, 30s));
    // The other node listens again and catches up.
    EXPECT_TRUE(Eventually([&] { return Ids(b->Ranking(0, 1)) == std::vector<std::string>{"after"}; }, 30s));

    a->Flush();
    {
        Storage c(url);
        auto ranking = Ids(c.Ranking(0, 100));
        EXPECT_EQ(ranking.size(), static_cast<size_t>(before + 1));
        EXPECT_EQ(ranking.front(), "after");
        EXPECT_EQ(Ids(c.Chats(10), "Message"), std::vector<std::string>{"kept"});
        EXPECT_EQ(c.TokenHashesAtOpen().count("claimed-meanwhile"), 1u);
    }
    a.reset();
    b.reset();

    // The outage is told in the log, by the address without its password.
    const std::string text = log->Text();
    const size_t user = url.find("capsa:") + 6;
    const std::string password = url.substr(user, url.find('@') - user);
    EXPECT_NE(text.find("storage: lost the database " + MaskedAddress(url)), std::string::npos) << text;
    EXPECT_NE(text.find("connected to the database " + MaskedAddress(url) + " again"), std::string::npos) << text;
    EXPECT_EQ(text.find(password), std::string::npos) << text;
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    // One line as it went and one as it came back, per node that wrote meanwhile.
    EXPECT_EQ(count("storage: lost the database"), 1u) << text;
    EXPECT_EQ(count("connected to the database " + MaskedAddress(url) + " again"), 1u) << text;
    EXPECT_EQ(count("put rank failed"), 0u) << text;
    EXPECT_EQ(count("add chat failed"), 0u) << text;
    log.reset();
}

TEST(PgOpen, ABadAddressIsAClearErrorThatHidesThePassword) {
    const std::string good = ThrowawayPostgres::Shared().Url();
    const std::string base = good.substr(0, good.rfind('/') + 1);
    const std::string wrongPassword = "postgresql://capsa:Wr0ngSecret@" + good.substr(good.find('@') + 1);
    const size_t user = good.find("capsa:") + 6;
    const std::string password = good.substr(user, good.find('@') - user);
    ASSERT_FALSE(password.empty());
    const struct {
        const char* what;
        std::string url;
        std::string secret;
    } cases[] = {
        {"refused connection", "postgresql://capsa:Wr0ngSecret@127.0.0.1:1/capsa", "Wr0ngSecret"},
        {"no such database", base + "nosuchdb", password},
        {"wrong password", wrongPassword, "Wr0ngSecret"},
        {"password in the query", "postgresql://127.0.0.1:1/capsa?user=capsa&password=Wr0ngSecret", "Wr0ngSecret"},
        {"a URL libpq quotes back", "postgresql://capsa:Wr0ngSecret@[::1/capsa", "Wr0ngSecret"},
    };
    for (const auto& c : cases) {
        try {
            Storage s(c.url);
            ADD_FAILURE() << c.what << ": opened";
        } catch (const std::runtime_error& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("cannot open database postgres"), std::string::npos) << c.what << ": " << msg;
            EXPECT_NE(msg.find("***"), std::string::npos) << c.what << ": " << msg;
            EXPECT_EQ(msg.find(c.secret), std::string::npos) << c.what << ": " << msg;
        }
    }
}

} // namespace
