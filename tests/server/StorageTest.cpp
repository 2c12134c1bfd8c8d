// The database: ranking orders, chat history, the outbox, and what survives a reopen.
#include "server/Storage.h"
#include "server/Validation.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

using namespace capsa::server;

namespace {

class Db : public ::testing::Test {
protected:
    void SetUp() override {
        path = (dir.path / "s.db").string();
        store = std::make_unique<Storage>(path);
    }

    void Put(const std::string& fbId, Json easy, Json challenge, bool isChallenge = true, std::string oneId = "") {
        Json body{{"FbId", fbId}, {"OneId", oneId}, {"IsChallenge", isChallenge}, {"ModeEasy", easy}, {"ModeChallenge", challenge}};
        store->PutRank(*SanitizePlayerData(body));
    }
    std::vector<std::string> Ids(std::function<void(std::function<void(Json)>)> query) {
        std::promise<Json> p;
        query([&](Json list) { p.set_value(std::move(list)); });
        std::vector<std::string> ids;
        for (auto& r : p.get_future().get()) ids.push_back(r["FbId"]);
        return ids;
    }

    capsa::server::test::TempDir dir{"capsa-db"};
    std::string path;
    std::unique_ptr<Storage> store;
};

TEST_F(Db, RankingOrders) {
    Put("slow", {{"Level", 12}, {"Time", 900}, {"Score", 10}}, {{"Win", 9}, {"Star", 5}});
    Put("fast", {{"Level", 12}, {"Time", 400}, {"Score", 20}}, {{"Win", 2}, {"Star", 5}});
    Put("far", {{"Level", 20}, {"Time", 9999}, {"Score", 5}}, {{"Win", 0}, {"Star", 1}});
    Put("best", {{"Level", 1}, {"Time", 0}, {"Score", 500}}, {{"Win", 1}, {"Star", 9}});
    EXPECT_EQ(Ids([&](auto cb) { store->ListRanks(0, 10, cb); }),
              (std::vector<std::string>{"far", "fast", "slow", "best"}));   // level, then lower time
    EXPECT_EQ(Ids([&](auto cb) { store->ListRanks(3, 10, cb); }),
              (std::vector<std::string>{"best", "slow", "fast", "far"}));   // stars, then wins
    EXPECT_EQ(Ids([&](auto cb) { store->ListRanks(0, 2, cb); }).size(), 2u);
    std::promise<Json> top;
    store->TopScore(0, [&](Json p) { top.set_value(std::move(p)); });
    EXPECT_EQ(top.get_future().get()["FbId"], "best");
    std::promise<Json> none;
    store->TopScore(3, [&](Json p) { none.set_value(std::move(p)); });
    EXPECT_TRUE(none.get_future().get().is_null());
}

TEST_F(Db, PutReplacesTheRecordOfItsId) {
    Put("p", {{"Level", 3}}, Json::object());
    Put("p", {{"Level", 7}}, Json::object());
    std::promise<Json> p;
    store->ListRanks(0, 10, [&](Json l) { p.set_value(std::move(l)); });
    auto list = p.get_future().get();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["ModeEasy"]["Level"], 7);
}

TEST_F(Db, ChallengeListSkipsAskerOptedOutAndUnreachable) {
    Put("asker", Json::object(), Json::object(), true, "one-asker");
    Put("open", Json::object(), Json::object(), true, "one-open");
    Put("closed", Json::object(), Json::object(), false, "one-closed");
    Put("nopush", Json::object(), Json::object(), true, "");
    EXPECT_EQ(Ids([&](auto cb) { store->ChallengeList("asker", 10, cb); }), std::vector<std::string>{"open"});
    std::promise<bool> a, b;
    store->AddInvite("one-open", "hello", [&](bool q) { a.set_value(q); });
    store->AddInvite("one-closed", "hello", [&](bool q) { b.set_value(q); });
    EXPECT_TRUE(a.get_future().get());
    EXPECT_FALSE(b.get_future().get());
}

TEST_F(Db, ChatHistoryNewestFirstBoundedAndKeptAcrossReopen) {
    for (int i = 0; i < Storage::ChatHistoryKept + 20; ++i) store->AddChat(Json{{"Message", std::to_string(i)}});
    store->PutRank(*SanitizePlayerData(Json{{"FbId", "kept"}}));
    store->AddInvite("nobody", "x");
    store.reset();   // closes: flushes the queue and checkpoints
    store = std::make_unique<Storage>(path);
    std::promise<Json> p;
    store->ListChats(1000, [&](Json l) { p.set_value(std::move(l)); });
    auto list = p.get_future().get();
    ASSERT_EQ(list.size(), static_cast<size_t>(Storage::ChatHistoryKept));
    EXPECT_EQ(list.front()["Message"], std::to_string(Storage::ChatHistoryKept + 19));
    EXPECT_EQ(list.back()["Message"], "20");
    EXPECT_EQ(Ids([&](auto cb) { store->ListRanks(1, 10, cb); }), std::vector<std::string>{"kept"});
}

TEST_F(Db, OutboxHandsOutPendingUntilDelivered) {
    Put("t", Json::object(), Json::object(), true, "one-t");
    store->AddInvite("one-t", "first");
    store->AddInvite("one-t", "second");
    auto pending = [&] {
        std::promise<std::vector<OutboxItem>> p;
        store->PendingInvites(10, [&](auto items) { p.set_value(std::move(items)); });
        return p.get_future().get();
    };
    auto items = pending();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Content, "first");
    store->MarkInvite(items[0].Id, true);
    store->MarkInvite(items[1].Id, false);   // failed: stays for a later try
    items = pending();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Content, "second");
}

TEST(DbOpen, UnusablePathIsAClearError) {
    try {
        Storage s("/nonexistent-dir-capsa/x/y.db");
        FAIL() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot open database"), std::string::npos);
    }
}

} // namespace
