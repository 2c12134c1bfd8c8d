// The database client's request lines and bodies as a real HTTP server on loopback saw them.
#include "LoopbackHttpServer.h"

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "services/remote/FirebaseManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace VeskGame;
using TestNet::Reply;

namespace {

struct Score {
    std::string name;
    int32_t score = 0;
};
// The fields are written in the order listed here, which the exact body compared in the save test
// depends on.
CAPSA_JSON_RECORD(Score, name, score)

class Firebase : public ::testing::Test {
protected:
    // The client is reached through Instance() while the server is new for each test and has its
    // own port, so the address must be set again every time.
    void SetUp() override {
        app.RegisterScene("S", [](Engine::Scene&) {});
        app.LoadScene("S");
        app.Step(0.f);
        db = FirebaseManager::Instance();
        db->FirebaseUrl = server.Url("");
    }
    template <class Pred>
    bool Until(Pred done) {
        // The condition is tested before the first frame and once more after the last, so a reply
        // that lands in the final round still counts. The pauses add up to at least two seconds of
        // real time.
        for (int i = 0; i < 400 && !done(); ++i) {
            app.Step(0.01f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    TestNet::LoopbackHttpServer server;
    Engine::App app;
    FirebaseManager* db = nullptr;
};

// Chained calls only collect the query, and Url() shows it without sending; Build sends it. That
// is why the server has seen a single request after three queries.
TEST_F(Firebase, QueriesAreBuiltWithEncodedSegmentsAndParameters) {
    db->GetAllData("top players").OrderBy("score").LimitToFirst(10);
    // The field name travels as a JSON string, so its quotes are part of the value and appear as
    // %22.
    EXPECT_EQ(db->Url(), server.Url("/top%20players.json?orderBy=%22score%22&limitToFirst=10"));
    db->GetDataById("players", "a/b?c").LimitToLast(3);
    // The slash and question mark of the id are escaped, which keeps it one path segment. The
    // ordering and limit of the previous query are gone.
    EXPECT_EQ(db->Url(), server.Url("/players/a%2Fb%3Fc.json?limitToLast=3"));

    server.Set("/players/7.json", Reply{.Body = R"({"name":"Ann","score":5})"});
    // A marker that no reply contains separates "not called yet" from the empty text a failed read
    // delivers.
    std::string got = "<none>";
    db->GetDataById("players", "7").Build([&](const std::string& text) { got = text; });
    ASSERT_TRUE(Until([&] { return got != "<none>"; }));
    EXPECT_EQ(got, R"({"name":"Ann","score":5})");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Method, "GET");
    EXPECT_EQ(server.Requests()[0].Target, "/players/7.json");

    // A failed read hands over empty text; a throwing callback is caught and logged.
    Engine::Log::Capture log;
    got = "<none>";
    // No reply is set for this path, so the server answers 404.
    db->GetAllData("missing").Build([&](const std::string& text) {
        got = text;
        throw std::runtime_error("bad row");
    });
    ASSERT_TRUE(Until([&] { return got != "<none>"; }));
    EXPECT_EQ(got, "");
    // The text is stored before the throw and the log line is written after it, so the log gets
    // its own wait.
    EXPECT_TRUE(Until([&] { return log.Contains("[FireBaseManager] - Build - bad row"); }));
}

TEST_F(Firebase, SaveIsOnePutOfTheRecordAndARejectedWriteCallsNothing) {
    server.Set("/players/p1.json", Reply{.Body = "{}"});
    int saved = 0;
    Engine::Log::Capture log;
    db->SaveData(Score{"Zoë", 12}, "players", "p1", [&] { ++saved; });
    ASSERT_TRUE(Until([&] { return saved == 1; }));
    EXPECT_TRUE(log.Contains("Upload complete!"));
    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Method, "PUT");
    EXPECT_EQ(seen[0].Target, "/players/p1.json");
    EXPECT_EQ(seen[0].Body, "{\"name\":\"Zoë\",\"score\":12}");
    EXPECT_EQ(seen[0].ContentType, "application/json");

    server.Set("/players/p2.json", Reply{.Status = 401, .Body = R"({"error":"Permission denied"})"});
    db->SaveData(Score{"X", 1}, "players", "p2", [&] { ++saved; });
    // A rejected write has no callback to wait for, so the logged status marks its end; the extra
    // frames then give a wrong callback the chance to show up.
    ASSERT_TRUE(Until([&] { return log.Contains("HTTP 401"); }));
    app.StepFrames(5, 0.01f);
    EXPECT_EQ(saved, 1);
}

}  // namespace
