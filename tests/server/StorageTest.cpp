// The database: ranking orders, chat history, the outbox, and what survives a reopen,
// on each backend (SQLite; PostgreSQL in a throw-away cluster, run as its own CTest entry).
#include "server/storage/Storage.h"
#include "server/game/Validation.h"
#include "TempDir.h"
#include "ThrowawayPostgres.h"
#include "WorkerGate.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <pqxx/pqxx>

#include <map>

#include <filesystem>
#include <future>
#include <mutex>
#include <random>
#include <thread>

using namespace capsa::server;
using capsa::server::test::WorkerGate;

namespace {

enum class Backend { Sqlite, Postgres };

class Db : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        path = GetParam() == Backend::Sqlite ? (dir.path / "s.db").string()
                                             : capsa::server::test::ThrowawayPostgres::Shared().NewDatabase();
        store = std::make_unique<Storage>(path);
    }

    void Put(const std::string& fbId, Json easy, Json challenge, bool isChallenge = true, std::string oneId = "") {
        Json body{{"FbId", fbId}, {"OneId", oneId}, {"IsChallenge", isChallenge}, {"ModeEasy", easy}, {"ModeChallenge", challenge}};
        store->PutRank(*SanitizePlayerData(body));
    }
    static std::vector<std::string> Ids(const Json& list) {
        std::vector<std::string> ids;
        for (auto& r : list) ids.push_back(r["FbId"]);
        return ids;
    }

    capsa::server::test::TempDir dir{"capsa-db"};
    std::string path;
    std::unique_ptr<Storage> store;
};

TEST_P(Db, RankingOrders) {
    Put("slow", {{"Level", 12}, {"Time", 900}, {"Score", 10}}, {{"Win", 9}, {"Star", 5}});
    Put("fast", {{"Level", 12}, {"Time", 400}, {"Score", 20}}, {{"Win", 2}, {"Star", 5}});
    Put("far", {{"Level", 20}, {"Time", 9999}, {"Score", 5}}, {{"Win", 0}, {"Star", 1}});
    Put("best", {{"Level", 1}, {"Time", 0}, {"Score", 500}}, {{"Win", 1}, {"Star", 9}});
    EXPECT_EQ(Ids((store->Flush(), store->Ranking(0, 10))),
              (std::vector<std::string>{"far", "fast", "slow", "best"}));   // level, then lower time
    EXPECT_EQ(Ids((store->Flush(), store->Ranking(3, 10))),
              (std::vector<std::string>{"best", "slow", "fast", "far"}));   // stars, then wins
    EXPECT_EQ(Ids((store->Flush(), store->Ranking(0, 2))).size(), 2u);
    EXPECT_EQ(store->TopScore(0)["FbId"], "best");
    EXPECT_TRUE(store->TopScore(3).is_null());
    EXPECT_EQ(store->Ranking(4, 10), Json::array());
    EXPECT_EQ(store->Ranking(-1, 10), Json::array());
}

TEST_P(Db, PutReplacesTheRecordOfItsId) {
    Put("p", {{"Level", 3}}, Json::object());
    Put("p", {{"Level", 7}}, Json::object());
    store->Flush();
    auto list = store->Ranking(0, 10);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["ModeEasy"]["Level"], 7);
}

TEST_P(Db, ChallengeListSkipsAskerOptedOutAndUnreachable) {
    Put("asker", Json::object(), Json::object(), true, "one-asker");
    Put("open", Json::object(), Json::object(), true, "one-open");
    Put("closed", Json::object(), Json::object(), false, "one-closed");
    Put("nopush", Json::object(), Json::object(), true, "");
    EXPECT_EQ(Ids((store->Flush(), store->ChallengeList("asker", 10))), std::vector<std::string>{"open"});
    std::promise<bool> a, b;
    store->AddInvite("one-open", "hello", [&](bool q) { a.set_value(q); });
    store->AddInvite("one-closed", "hello", [&](bool q) { b.set_value(q); });
    EXPECT_TRUE(a.get_future().get());
    EXPECT_FALSE(b.get_future().get());
}

TEST_P(Db, ChatHistoryNewestFirstBoundedAndKeptAcrossReopen) {
    for (int i = 0; i < Storage::ChatHistoryKept + 20; ++i) store->AddChat(Json{{"Message", std::to_string(i)}});
    store->PutRank(*SanitizePlayerData(Json{{"FbId", "kept"}}));
    store->AddInvite("nobody", "x");
    store.reset();   // closes: flushes the queue and checkpoints
    store = std::make_unique<Storage>(path);
    auto list = store->Chats(1000);
    ASSERT_EQ(list.size(), static_cast<size_t>(Storage::ChatHistoryKept));
    EXPECT_EQ(list.front()["Message"], std::to_string(Storage::ChatHistoryKept + 19));
    EXPECT_EQ(list.back()["Message"], "20");
    EXPECT_EQ(Ids((store->Flush(), store->Ranking(1, 10))), std::vector<std::string>{"kept"});
}

TEST_P(Db, OutboxHandsOutPendingUntilDelivered) {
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

TEST_P(Db, EveryWriteIsAnsweredOnTheWorkerAndAFullQueueRefusesAtOnce) {
    store.reset();
    StorageOptions small;
    small.MaxQueued = 3;
    store = std::make_unique<Storage>(path, small);
    std::mutex m;
    std::vector<std::pair<bool, std::thread::id>> answers;
    auto answer = [&](bool ok) {
        std::lock_guard lk(m);
        answers.emplace_back(ok, std::this_thread::get_id());
    };
    const auto caller = std::this_thread::get_id();
    {
        WorkerGate gate(*store);
        EXPECT_TRUE(store->PutRank(*SanitizePlayerData(Json{{"FbId", "a"}}), answer));
        EXPECT_TRUE(store->AddChat(Json{{"Message", "x"}}, answer));
        EXPECT_TRUE(store->AddInvite("nobody", "x", answer));
        EXPECT_EQ(store->Queued(), 3u);
        EXPECT_FALSE(store->PutRank(*SanitizePlayerData(Json{{"FbId", "b"}}), answer));   // refused, never answered
        gate.Open();
    }
    store->Close();
    // After the close: answered too, as failures, on the worker; Flush waits for them.
    EXPECT_TRUE(store->PutRank(*SanitizePlayerData(Json{{"FbId", "c"}}), answer));
    EXPECT_TRUE(store->AddChat(Json{{"Message", "late"}}, answer));
    std::promise<size_t> pending;
    store->PendingInvites(5, [&](std::vector<OutboxItem> items) { pending.set_value(items.size()); });
    store->Flush();
    EXPECT_EQ(pending.get_future().get(), 0u);
    std::lock_guard lk(m);
    ASSERT_EQ(answers.size(), 5u);
    const bool expected[] = {true, true, false, false, false};   // the invite finds no such push id
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].first, expected[i]) << i;
        EXPECT_NE(answers[i].second, caller) << i;
    }
}

// Writes that waited together commit together; one that fails takes none of the others down.
TEST_P(Db, WritesQueuedTogetherCommitTogetherAndABadOneFailsAlone) {
    std::mutex m;
    std::vector<std::pair<std::string, bool>> answers;
    auto answer = [&](std::string what) {
        return [&, what](bool ok) {
            std::lock_guard lk(m);
            answers.emplace_back(what, ok);
        };
    };
    {
        WorkerGate gate(*store);
        store->PutRank(*SanitizePlayerData(Json{{"FbId", "good"}}), answer("good"));
        store->PutRank(Json::object(), answer("bad"));   // no FbId: its statement cannot run
        store->AddChat(Json{{"Message", "after"}}, answer("chat"));
    }
    store->Flush();
    {
        std::lock_guard lk(m);
        EXPECT_EQ(answers, (std::vector<std::pair<std::string, bool>>{{"good", true}, {"bad", false}, {"chat", true}}));
    }
    store.reset();
    store = std::make_unique<Storage>(path);
    EXPECT_EQ(Ids(store->Ranking(0, 10)), std::vector<std::string>{"good"});
    EXPECT_EQ(store->Chats(10).at(0)["Message"], "after");
}

// The in-memory rankings must list what the database's own order lists, whatever the
// sequence of uploads (improvements, worse records, players leaving the challenge list).
TEST_P(Db, TheViewAgreesWithTheDatabaseAfterEveryUpload) {
    store.reset();
    StorageOptions small;
    small.RankViewSize = 4;
    small.ChallengeViewSize = 3;
    store = std::make_unique<Storage>(path, small);
    std::mt19937 rng(7);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 12; ++round) {
        for (int i = 0; i < 15; ++i) {
            std::string id = "p" + std::to_string(pick(9));
            Json body{{"FbId", id},
                      {"IsChallenge", pick(3) != 0},
                      {"OneId", pick(4) ? "one-" + id : ""},
                      {"ModeEasy", {{"Level", pick(5)}, {"Time", pick(3)}, {"Score", pick(6)}}},
                      {"ModeChallenge", {{"Star", pick(4)}, {"Win", pick(3)}, {"Lose", pick(3)}}}};
            store->PutRank(*SanitizePlayerData(body));
        }
        store->Flush();
        Json seen = Json::array();
        for (int mode = 0; mode < 4; ++mode) seen.push_back(store->Ranking(mode, 10));
        seen.push_back(store->TopScore(0));
        seen.push_back(store->ChallengeList("p1", 10));
        seen.push_back(store->ChallengeList("nobody", 10));
        // Reopened, the view comes straight from SQL's own order.
        store.reset();
        store = std::make_unique<Storage>(path, small);
        Json loaded = Json::array();
        for (int mode = 0; mode < 4; ++mode) loaded.push_back(store->Ranking(mode, 10));
        loaded.push_back(store->TopScore(0));
        loaded.push_back(store->ChallengeList("p1", 10));
        loaded.push_back(store->ChallengeList("nobody", 10));
        ASSERT_EQ(seen, loaded) << "round " << round;
    }
}

// A verified level win as the hub hands it to storage.
KeptReplay Win(const std::string& fbId, int mode, int level, int score, int seconds, const std::string& hash) {
    KeptReplay r;
    r.FbId = fbId;
    r.Mode = mode;
    r.Level = level;
    r.Score = score;
    r.Seconds = seconds;
    r.Hash = hash;
    r.Data = "Q0FQUg==";
    return r;
}

// Rows of `table` (of one player's when given), read with a connection of the test's own.
int64_t Rows(Backend b, const std::string& path, const std::string& table, const std::string& fbId = {}) {
    const std::string where = fbId.empty() ? "" : " WHERE fb_id = '" + fbId + "'";
    if (b == Backend::Sqlite) {
        SQLite::Database db(path, SQLite::OPEN_READONLY);
        return db.execAndGet("SELECT COUNT(*) FROM " + table + where).getInt64();
    }
    pqxx::connection c(path);
    pqxx::nontransaction tx(c);
    return tx.exec1("SELECT COUNT(*) FROM " + table + where)[0].as<int64_t>();
}

TEST_P(Db, VerifiedTotalsBackTheRowsThatClaimNoMoreAndRankAloneWhenAsked) {
    auto add = [&](KeptReplay r) {
        std::promise<bool> added;
        EXPECT_TRUE(store->PutReplay(std::move(r), [&](bool ok, bool a) {
            EXPECT_TRUE(ok);
            added.set_value(a);
        }));
        return added.get_future().get();
    };
    EXPECT_TRUE(add(Win("honest", 0, 1, 100, 30, "h1")));
    EXPECT_TRUE(add(Win("honest", 0, 2, 50, 40, "h2")));
    EXPECT_TRUE(add(Win("boaster", 0, 1, 80, 20, "b1")));
    EXPECT_TRUE(add(Win("quick", 0, 1, 10, 50, "q1")));
    // Its level again: the better score and the better time count, once.
    EXPECT_TRUE(add(Win("quick", 0, 1, 30, 45, "q2")));
    EXPECT_TRUE(add(Win("quick", 0, 1, 20, 60, "q3")));
    EXPECT_FALSE(add(Win("boaster", 0, 1, 80, 20, "h1")));   // another's replay: kept already
    // A Normal win backs nothing of Easy.
    EXPECT_TRUE(add(Win("normal", 1, 5, 999, 10, "n1")));

    Put("honest", {{"Level", 3}, {"Time", 70}, {"Score", 150}}, Json::object());
    Put("boaster", {{"Level", 20}, {"Time", 20}, {"Score", 80}}, Json::object());
    Put("quick", {{"Level", 2}, {"Time", 44}, {"Score", 30}}, Json::object());   // within a second a level
    Put("fast", {{"Level", 2}, {"Time", 1}, {"Score", 10}}, Json::object());     // no replay at all
    Put("normal", {{"Level", 2}, {"Time", 10}, {"Score", 5}}, Json::object());
    store->Flush();
    EXPECT_FALSE(add(Win("boaster", 0, 1, 80, 20, "b1")));   // its own again: nothing changes

    auto verified = [](const Json& list) {
        std::map<std::string, bool> v;
        for (const auto& r : list) v[r["FbId"]] = r["Verified"];
        return v;
    };
    const std::map<std::string, bool> want{
        {"honest", true}, {"boaster", false}, {"quick", true}, {"fast", false}, {"normal", false}};
    EXPECT_EQ(verified(store->Ranking(0, 10)), want);
    EXPECT_EQ(Ids(store->Ranking(0, 10)), (std::vector<std::string>{"boaster", "honest", "fast", "normal", "quick"}));
    EXPECT_EQ(store->Ranking(3, 10)[0]["Verified"], false);   // Challenge has no replays

    // Ranked on what replays back: the boaster's level 20 counts as the level 2 it won.
    const Json only = store->Ranking(0, 10, true);
    EXPECT_EQ(Ids(only), (std::vector<std::string>{"honest", "boaster", "quick"}));
    EXPECT_EQ(only[0]["ModeEasy"], (Json{{"Level", 3}, {"Time", 70}, {"Score", 150}}));
    EXPECT_EQ(only[1]["ModeEasy"], (Json{{"Level", 2}, {"Time", 20}, {"Score", 80}}));
    EXPECT_EQ(only[2]["ModeEasy"], (Json{{"Level", 2}, {"Time", 45}, {"Score", 30}}));
    for (const auto& r : only) EXPECT_EQ(r["Verified"], true);
    EXPECT_EQ(store->TopScore(0, true)["FbId"], "honest");
    EXPECT_EQ(store->TopScore(1, true)["FbId"], "normal");
    EXPECT_EQ(store->TopScore(1, true)["ModeNormal"]["Score"], 999);
    EXPECT_TRUE(store->TopScore(2, true).is_null());

    // A claim that grew past its replays loses the mark; the replays' own ranking stands.
    Put("honest", {{"Level", 4}, {"Time", 90}, {"Score", 200}}, Json::object());
    store->Flush();
    EXPECT_FALSE(verified(store->Ranking(0, 10))["honest"]);
    EXPECT_EQ(Ids(store->Ranking(0, 10, true))[0], "honest");

    // Reopened, the view comes from SQL's own order and agrees.
    Json seen = Json::array({store->Ranking(0, 10), store->Ranking(0, 10, true), store->TopScore(0, true)});
    store.reset();
    store = std::make_unique<Storage>(path);
    EXPECT_EQ(seen, (Json::array({store->Ranking(0, 10), store->Ranking(0, 10, true), store->TopScore(0, true)})));
}

TEST_P(Db, ReplaysAreKeptUpToTheCapAndTheRetentionButTheVerifiedLevelsStay) {
    store.reset();
    StorageOptions bounded;
    bounded.Replays.Cap = 3;
    store = std::make_unique<Storage>(path, bounded);
    for (int i = 1; i <= 5; ++i) store->PutReplay(Win("p", 0, i, 10, 10, "cap" + std::to_string(i)));
    KeptReplay side = Win("p", 3, 0, 0, 100, "side");
    side.What = KeptReplay::Kind::MatchSide;
    side.Room = "r_p_10_0_2_123456";
    store->PutReplay(side);
    Put("p", {{"Level", 6}, {"Time", 50}, {"Score", 50}}, Json::object());
    store->Flush();
    store.reset();
    EXPECT_EQ(Rows(GetParam(), path, "replays"), 3);
    EXPECT_EQ(Rows(GetParam(), path, "verified_levels"), 5);

    // Past the retention: gone at the next open, the totals kept.
    bounded.Replays.RetentionMs = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    store = std::make_unique<Storage>(path, bounded);
    store->Flush();
    EXPECT_EQ(store->Ranking(0, 10, true)[0]["ModeEasy"]["Level"], 6);
    EXPECT_EQ(store->Ranking(0, 10)[0]["Verified"], true);
    store.reset();
    EXPECT_EQ(Rows(GetParam(), path, "replays"), 0);

    // A cap of none keeps no replay, and the win still counts.
    bounded.Replays = {};
    bounded.Replays.Cap = 0;
    store = std::make_unique<Storage>(path, bounded);
    store->PutReplay(Win("p", 0, 6, 10, 10, "none"));
    store->Flush();
    EXPECT_EQ(store->Ranking(0, 10, true)[0]["ModeEasy"]["Level"], 7);
    store.reset();
    EXPECT_EQ(Rows(GetParam(), path, "replays"), 0);
}

TEST_P(Db, DeletingAPlayerForgetsItsRowReplaysTotalsAndTokenOnly) {
    for (const std::string id : {"gone", "stays"}) {
        store->PutReplay(Win(id, 0, 1, 10, 10, id + "1"));
        KeptReplay side = Win(id, 3, 0, 0, 100, id + "side");
        side.What = KeptReplay::Kind::MatchSide;
        store->PutReplay(side);
        Put(id, {{"Level", 2}, {"Time", 10}, {"Score", 10}}, Json::object(), true, "one-" + id);
        store->SaveTokenHash(id, std::string(64, 'a'));
    }
    store->Flush();
    std::promise<bool> deleted;
    store->DeletePlayer("gone", [&](bool ok) { deleted.set_value(ok); });
    EXPECT_TRUE(deleted.get_future().get());
    EXPECT_EQ(Ids(store->Ranking(0, 10)), (std::vector<std::string>{"stays"}));
    EXPECT_EQ(Ids(store->Ranking(0, 10, true)), (std::vector<std::string>{"stays"}));
    EXPECT_EQ(Ids(store->ChallengeList("x", 10)), (std::vector<std::string>{"stays"}));
    store.reset();
    for (const char* table : {"ranks", "replays", "verified_levels", "verified_totals", "player_tokens"}) {
        EXPECT_EQ(Rows(GetParam(), path, table, "gone"), 0) << table;
        EXPECT_GT(Rows(GetParam(), path, table, "stays"), 0) << table;
    }
}

INSTANTIATE_TEST_SUITE_P(Sqlite, Db, ::testing::Values(Backend::Sqlite));
INSTANTIATE_TEST_SUITE_P(Postgres, Db, ::testing::Values(Backend::Postgres));

TEST(DbAddress, PasswordsAreMaskedForTheLog) {
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://capsa:s3cret@db:5432/capsa", "postgresql://capsa:***@db:5432/capsa"},
        {"postgres://u:p@ss/w@db/capsa?sslmode=require", "postgres://u:***@db/capsa?sslmode=require"},
        {"postgresql://u@db/capsa", "postgresql://u@db/capsa"},
        {"postgresql://db/capsa?user=u&password=s3cret&sslmode=require",
         "postgresql://db/capsa?user=u&password=***&sslmode=require"},
        {"postgresql://u:a@db/x?password=b", "postgresql://u:***@db/x?password=***"},
        {"/var/lib/capsa/server.db", "/var/lib/capsa/server.db"},
    };
    for (const auto& [address, shown] : cases) EXPECT_EQ(MaskedAddress(address), shown) << address;
}

// A database written by a server from before the schema version table opens, migrated,
// with everything it held; one from a newer server is refused rather than misread.
TEST(DbSchema, AnOlderFileIsMigratedInPlaceAndANewerOneRefused) {
    capsa::server::test::TempDir dir{"capsa-db-schema"};
    const std::string path = (dir.path / "old.db").string();
    {
        SQLite::Database old(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        old.exec(R"(CREATE TABLE ranks(fb_id TEXT PRIMARY KEY, record TEXT NOT NULL,
            easy_level INTEGER NOT NULL, easy_time INTEGER NOT NULL, easy_score INTEGER NOT NULL,
            normal_level INTEGER NOT NULL, normal_time INTEGER NOT NULL, normal_score INTEGER NOT NULL,
            hard_level INTEGER NOT NULL, hard_time INTEGER NOT NULL, hard_score INTEGER NOT NULL,
            ch_win INTEGER NOT NULL, ch_lose INTEGER NOT NULL, ch_star INTEGER NOT NULL,
            is_challenge INTEGER NOT NULL, one_id TEXT NOT NULL, updated_at INTEGER NOT NULL);
            CREATE TABLE chats(id INTEGER PRIMARY KEY AUTOINCREMENT, message TEXT NOT NULL, created_at INTEGER NOT NULL);
            CREATE TABLE outbox(id INTEGER PRIMARY KEY AUTOINCREMENT, one_id TEXT NOT NULL, content TEXT NOT NULL,
                created_at INTEGER NOT NULL, sent_at INTEGER, attempts INTEGER NOT NULL DEFAULT 0);
            CREATE TABLE player_tokens(fb_id TEXT PRIMARY KEY, token_sha256 TEXT NOT NULL, created_at INTEGER NOT NULL);
            INSERT INTO ranks VALUES('old', '{"FbId":"old","ModeEasy":{"Level":4}}', 4,0,0, 0,0,0, 0,0,0, 0,0,0, 1,'one-old', 5);
            INSERT INTO chats(message, created_at) VALUES('{"Message":"before"}', 5);
            INSERT INTO outbox(one_id, content, created_at) VALUES('one-old', 'waiting', 5);
            INSERT INTO player_tokens VALUES('old', 'abc', 5);)");
    }
    {
        Storage s(path);
        EXPECT_EQ(s.Ranking(0, 10).at(0)["FbId"], "old");
        EXPECT_EQ(s.Chats(10).at(0)["Message"], "before");
        EXPECT_EQ(s.TokenHashesAtOpen().at("old"), "abc");
        std::promise<std::vector<OutboxItem>> p;
        s.PendingInvites(10, [&](auto items) { p.set_value(std::move(items)); });
        auto items = p.get_future().get();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].Content, "waiting");
    }
    { Storage again(path); }   // migrated once: opening again changes nothing
    {
        SQLite::Database db(path, SQLite::OPEN_READWRITE);
        EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM schema_version").getInt(), 1);
        db.exec("UPDATE schema_version SET version = 99");
    }
    try {
        Storage s(path);
        FAIL() << "opened a newer schema";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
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
