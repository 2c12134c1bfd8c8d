// The configuration fetch and the HTTP client against a real HTTP server on loopback.
#include "LoopbackHttpServer.h"

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/store/PlayerPrefs.h"
#include "playerdata/PlayerManager.h"
#include "playerdata/VeskSave.h"
#include "screens/flow/PlayerProgress.h"
#include "services/remote/HTTPClientMain.h"
#include "services/remote/ServicesSettings.h"
#include "services/remote/ServicesSetup.h"
#include "services/remote/VeskAdsManager.h"
#include "services/remote/VeskExecute.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace VeskGame;
using TestNet::LoopbackHttpServer;
using TestNet::Reply;

namespace {

// The two documents differ in values the tests use to tell them apart: Version 2 and Rate 3 here,
// Version 1 and Rate 5 in the other.
const char* DocumentA = R"({"AdConfig":{"BannerShow":true,"InterShow":true,"VideoShow":false},
  "Inters":[{"action":"win","count":3}],"MoreGames":[{"icon":"http://x/i.png","name":"Other","url":"https://x"}],
  "GameData":{"Version":2,"Rate":3,"GameServer":"10.1.2.3:4000"}})";
// Leaves out "Inters" and "MoreGames" and has an empty "GameServer", for the tests on missing and
// blank members.
const char* DocumentB = R"({"AdConfig":{"BannerShow":false},"GameData":{"Version":1,"Rate":5,"GameServer":""}})";

// Steps the app in real time (so waits in game time match the server's delays) until done().
template <class Pred>
bool RunUntil(Engine::App& app, Pred done, double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto last = start;
    while (!done()) {
        // On a timeout the result is false. Some tests pass a condition that never holds and
        // ignore the result, simply to let that much time go by.
        if (Clock::now() - start > std::chrono::duration<double>(seconds)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto now = Clock::now();
        // The step is the measured time since the last one, sleep included. If a round took 7 ms,
        // the game clock moves by 0.007 s, so a slow machine does not make the two clocks drift
        // apart.
        app.Step(std::chrono::duration<float>(now - last).count());
        last = now;
    }
    return true;
}

// Gives each test a server, an app and an in-memory preference store. The services keep static
// state, so the hooks installed in SetUp are taken out again in TearDown.
class RemoteConfig : public ::testing::Test {
protected:
    void SetUp() override {
        // The store must be in place before the configuration is loaded, or the load would use
        // whichever store was active before.
        Engine::PlayerPrefs::Use(Engine::PreferenceStore::OpenInMemory());
        Player::VeskSave::LoadVeskConfig();
        Screens::InstallPlayerProfile();  // the services see the saved player, as in the game
        // Replaces the real connection with a recorder, so tests can compare the chosen address
        // without opening a socket.
        VeskExecute::SetSocketStarter([this](const std::string& a) { sockets.push_back(a); });
        app.RegisterScene("Empty", [](Engine::Scene&) {});
        app.LoadScene("Empty");
        app.Step(0.f);
    }
    void TearDown() override {
        // The starter captured this fixture, so it must not outlive it.
        VeskExecute::SetSocketStarter(nullptr);
        // Limits set by one test would otherwise carry over to the next, as they are not part of
        // the fixture.
        HTTPClientMain::SetLimits({});
    }

    // The geolocation address always points at the fixture's server, so no test asks an outside
    // service. A path without a scripted reply gets a 404.
    ServicesSettings Settings(const std::string& primary, const std::string& backup) {
        ServicesSettings s;
        s.urlDropbox = primary;
        s.urlParsebin = backup;
        s.GeoUrl = server.Url("/geo");
        return s;
    }
    // The settings are captured by value because the app keeps the scene builder after this call
    // has returned. The zero-length step lets the scene start without advancing game time.
    void Start(const ServicesSettings& s) {
        app.RegisterScene("Loading", [s](Engine::Scene& scene) { AddServices(scene, s); });
        app.LoadScene("Loading");
        app.Step(0.f);
    }

    // Declared before the app, so it is destroyed after it: the app goes down while its server is
    // still there.
    LoopbackHttpServer server;
    Engine::App app;
    std::vector<std::string> sockets;
};

TEST_F(RemoteConfig, PrimaryDocumentIsTakenOverWithEveryRecord) {
    server.Set("/config.json", Reply{.Body = DocumentA});
    Start(Settings(server.Url("/config.json"), server.Url("/backup.json")));
    ASSERT_TRUE(RunUntil(app, [] { return VeskExecute::IsLoaded(); }, 5));
    ASSERT_TRUE(VeskExecute::GameData());
    EXPECT_EQ(VeskExecute::GameData()->Version, 2);
    EXPECT_EQ(VeskExecute::GameData()->Rate, 3);
    ASSERT_TRUE(VeskExecute::MoreGameList());
    EXPECT_EQ(VeskExecute::MoreGameList()->at(0).name, "Other");
    EXPECT_EQ(sockets, std::vector<std::string>{"10.1.2.3:4000"});
    EXPECT_EQ(VeskExecute::ChosenServer(), "10.1.2.3:4000");
    // The mediator took the document's switches and counters over.
    auto* ads = VeskAdsManager::Instance();
    EXPECT_FALSE(ads->AdConfig.VideoShow);
    ASSERT_EQ(ads->Inters.size(), 1u);
    EXPECT_EQ(ads->Inters[0].count, 3);
    // A good primary document must not cause even one request to the backup.
    EXPECT_EQ(server.Count("/backup.json"), 0);
    // The retry loop ends: no more primary requests after a while.
    const int fetched = server.Count("/config.json");
    // The wait is longer than the one-second retry interval, so a loop still running would show up
    // as an extra request.
    RunUntil(app, [] { return false; }, 1.5);
    EXPECT_EQ(server.Count("/config.json"), fetched);
}

TEST_F(RemoteConfig, OfflineStartRunsOnTheBuiltInCopyAtOnce) {
    // Nothing listens at the document addresses: a port that was free a moment ago.
    std::string dead;
    {
        // The inner server lives just long enough to hand out an address. Its port is released at
        // the end of this block, so a connection there should be refused at once.
        LoopbackHttpServer gone;
        dead = gone.Url("/config.json");
    }
    Start(Settings(dead, dead));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunUntil(app, [] { return VeskExecute::IsLoaded(); }, 5));
    // The bound is below the retry interval: two refused connections must lead straight to the
    // built-in copy, without waiting for another round.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ASSERT_TRUE(VeskExecute::GameData());
    EXPECT_EQ(VeskExecute::GameData()->GameServer, "127.0.0.1:3000");  // the shipped copy
    ASSERT_TRUE(VeskExecute::GameConfig().Inters);
    EXPECT_FALSE(VeskExecute::GameConfig().Inters->empty());
}

struct BadReplyCase {
    const char* name;
    Reply primary;
};

// Adds a parameter to the existing fixture. WithParamInterface is used because the fixture already
// derives from Test, and TestWithParam would bring in a second copy of that base.
class RemoteConfigBadPrimary : public RemoteConfig, public ::testing::WithParamInterface<BadReplyCase> {};

TEST_P(RemoteConfigBadPrimary, FallsBackToTheBackupOnce) {
    server.Set("/config.json", GetParam().primary);
    server.Set("/backup.json", Reply{.Body = DocumentB});
    Start(Settings(server.Url("/config.json"), server.Url("/backup.json")));
    ASSERT_TRUE(RunUntil(app, [] { return VeskExecute::IsLoaded(); }, 5));
    // Rate 5 occurs in the backup document, while the primary one has 3. This matters for the
    // "server_error" case, which sends a complete valid document with status 500: the status has
    // to be judged, not just the body.
    EXPECT_EQ(VeskExecute::GameData()->Rate, 5);
    EXPECT_TRUE(sockets.empty());  // VPS with an empty "GameServer" starts nothing
    // Runs past the next one-second beat, so a second backup request would be counted below.
    RunUntil(app, [] { return false; }, 1.2);
    EXPECT_EQ(server.Count("/backup.json"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, RemoteConfigBadPrimary,
    ::testing::Values(BadReplyCase{"empty", Reply{.Body = ""}}, BadReplyCase{"malformed", Reply{.Body = "{\"AdConfig\":"}},
                      BadReplyCase{"not_an_object", Reply{.Body = "[1,2]"}},
                      BadReplyCase{"server_error", Reply{.Status = 500, .Body = DocumentA}},
                      BadReplyCase{"connection_dropped", Reply{.CloseWithoutReply = true}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(RemoteConfig, SlowPrimaryIsRetriedEverySecondAndTheFirstReplyWins) {
    // A delay of three intervals leaves several requests open before the first reply can arrive.
    server.Set("/config.json", Reply{.Body = DocumentA, .Delay = std::chrono::milliseconds(3000)});
    Start(Settings(server.Url("/config.json"), server.Url("/backup.json")));
    ASSERT_TRUE(RunUntil(app, [] { return VeskExecute::IsLoaded(); }, 6));
    EXPECT_GE(server.Count("/config.json"), 3);  // at 0, 1, 2 (and 3) seconds
    // Later replies arrive and are ignored: the socket was started once.
    server.Set("/config.json", Reply{.Body = DocumentB});
    // Longer than the 3 s delay, so requests still open when the first reply landed have had time
    // to be answered. If one were taken over, Version would change to 1 or a second socket would
    // start.
    RunUntil(app, [] { return false; }, 3.5);
    EXPECT_EQ(sockets.size(), 1u);
    EXPECT_EQ(VeskExecute::GameData()->Version, 2);
    EXPECT_EQ(server.Count("/backup.json"), 0);
}

TEST_F(RemoteConfig, LocalServerTypeConnectsToTheLocalAddress) {
    server.Set("/config.json", Reply{.Body = DocumentA});
    auto s = Settings(server.Url("/config.json"), server.Url("/backup.json"));
    s.ServerType = 1;
    s.LocalServer = "127.0.0.1:5999";
    Start(s);
    ASSERT_TRUE(RunUntil(app, [] { return VeskExecute::IsLoaded(); }, 5));
    EXPECT_EQ(sockets, std::vector<std::string>{"127.0.0.1:5999"});
}

TEST_F(RemoteConfig, DocumentWithoutMoreGamesKeepsThePreviousList) {
    // The list is static state, set here as if an earlier document had filled it. The document
    // served next has no "MoreGames", which must not be read as an empty list.
    VeskExecute::MoreGameList() = std::vector<MoreGameData>{{"i", "Kept", "u"}};
    server.Set("/config.json", Reply{.Body = DocumentB});
    Start(Settings(server.Url("/config.json"), server.Url("/backup.json")));
    ASSERT_TRUE(RunUntil(app, [] { return VeskExecute::IsLoaded(); }, 5));
    ASSERT_TRUE(VeskExecute::MoreGameList());
    EXPECT_EQ(VeskExecute::MoreGameList()->at(0).name, "Kept");
}

TEST_F(RemoteConfig, GeolocationUntilTheProfileHasACountry) {
    server.Set("/geo", Reply{.Body = R"({"countryCode":"DE","country":"Germany","extra":1})"});
    server.Set("/config.json", Reply{.Body = DocumentA});
    Start(Settings(server.Url("/config.json"), server.Url("/backup.json")));
    // The country and the configuration come from separate requests that can finish in either
    // order, so the condition waits for both. The pointer and the optional are checked first
    // because the profile may not be filled yet.
    ASSERT_TRUE(RunUntil(app, [] {
        auto* p = Player::PlayerManager::GetPlayerData();
        return p && p->CountryCode && VeskExecute::IsLoaded();
    }, 5));
    EXPECT_EQ(*Player::PlayerManager::GetPlayerData()->CountryCode, "DE");
    EXPECT_EQ(*Player::PlayerManager::GetPlayerData()->CountryName, "Germany");
}

TEST_F(RemoteConfig, NoGeolocationOnceACountryIsKnownAndEmptyAnswersAreAskedAgain) {
    // An empty answer ({} for a private address) leaves the country unset: asked with each fetch.
    server.Set("/geo", Reply{.Body = "{}"});
    // Empty bodies from both addresses force two fetches before the built-in copy ends the
    // loading, which gives the two geolocation requests counted below.
    server.Set("/config.json", Reply{.Body = "", .Delay = std::chrono::milliseconds(0)});
    server.Set("/backup.json", Reply{.Body = ""});
    auto s = Settings(server.Url("/config.json"), server.Url("/backup.json"));
    Start(s);
    ASSERT_TRUE(RunUntil(app, [] { return VeskExecute::IsLoaded(); }, 5));
    EXPECT_GE(server.Count("/geo"), 2);  // the primary fetch and the backup fetch
    EXPECT_FALSE(Player::PlayerManager::GetPlayerData()->CountryCode);

    // The next run on the same store, with a country in the profile.
    Player::PlayerManager::SetCountryCode(std::string("FR"));
    // A second app on the same preference store plays the part of a restart. Reloading the
    // configuration shows that the country was really stored and not just held in memory.
    Engine::App next;
    Player::VeskSave::LoadVeskConfig();
    Screens::InstallPlayerProfile();
    ASSERT_EQ(*Player::PlayerManager::GetPlayerData()->CountryCode, "FR");
    // A new server starts with no recorded requests, so the count of zero below cannot be blurred
    // by the first run.
    LoopbackHttpServer fresh;
    fresh.Set("/config.json", Reply{.Body = DocumentA});
    auto t = Settings(fresh.Url("/config.json"), fresh.Url("/backup.json"));
    t.GeoUrl = fresh.Url("/geo");
    next.RegisterScene("Loading2", [t](Engine::Scene& scene) { AddServices(scene, t); });
    next.LoadScene("Loading2");
    // Steps the new app; the fixture's own app stands still from here on.
    ASSERT_TRUE(RunUntil(next, [] { return VeskExecute::IsLoaded(); }, 5));
    EXPECT_EQ(fresh.Count("/geo"), 0);
}

// ---- the HTTP client's bounds --------------------------------------------------------------

class HttpBounds : public RemoteConfig {};

TEST_F(HttpBounds, HugeAndEndlessRepliesFailWithinTheBoundAndFramesStayShort) {
    Engine::HttpLimits limits;
    // The drip sends a byte every 50 ms, about 30 bytes in 1.5 s, so it never gets near the size
    // limit and only the timeout can end it.
    limits.TimeoutMs = 1500;
    // 1 MiB against a reply of 50 MiB, so the size limit is what stops the huge one, provided it
    // arrives fast enough.
    limits.MaxBodyBytes = 1u << 20;
    HTTPClientMain::SetLimits(limits);
    server.Set("/huge", Reply{.HugeBytes = 50u << 20});
    server.Set("/drip", Reply{.DripForever = true});
    std::vector<HTTPResponseCallback> replies;
    auto* http = HTTPClientMain::Instance();
    http->GETFullUrl(server.Url("/huge"), [&](const HTTPResponseCallback& r) { replies.push_back(r); });
    http->GETFullUrl(server.Url("/drip"), [&](const HTTPResponseCallback& r) { replies.push_back(r); });

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    Clock::duration longestFrame{};
    while (replies.size() < 2 && Clock::now() - start < std::chrono::seconds(5)) {
        const auto before = Clock::now();
        app.Step(0.01f);
        // Measures the step alone, without the sleep. A transfer that blocked the frame would show
        // here as a step of up to 1.5 s.
        longestFrame = std::max(longestFrame, Clock::now() - before);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(replies.size(), 2u);
    for (const auto& r : replies) {
        // A reply cut off at a limit counts as a network error, and the part already received is
        // not passed on.
        EXPECT_EQ(r.text(), "");
        EXPECT_TRUE(r.data.NetworkError);
    }
    // Leaves room for two timeouts of 1.5 s one after the other, plus half a second.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3500));
    EXPECT_LT(longestFrame, std::chrono::milliseconds(200));
}

TEST_F(HttpBounds, PostSendsAnUrlEncodedFormAndGetAppendsTheQuery) {
    server.Set("/form", Reply{.Body = "ok"});
    std::string got;
    auto* http = HTTPClientMain::Instance();
    http->POST(server.Url("/form"), {{"name", "A&B c"}, {"id", "7"}}, [&](const HTTPResponseCallback& r) { got = r.text(); });
    // The callback may be null when the caller has no use for the reply.
    http->GET(server.Url("/form"), {{"q", "a b/c"}}, nullptr);
    // The server's count rises when a request comes in, which is before the client has its reply.
    // Pending at zero makes sure the POST callback has run as well.
    ASSERT_TRUE(RunUntil(app, [&] { return server.Count("/form") == 2 && http->Pending() == 0; }, 5));
    EXPECT_EQ(got, "ok");
    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    // The two requests travel on separate connections and may be recorded in either order, so they
    // are told apart by method.
    const auto& post = seen[0].Method == "POST" ? seen[0] : seen[1];
    const auto& get = seen[0].Method == "POST" ? seen[1] : seen[0];
    // The fields come out sorted by name, not in the order given. "&" turns into %26, so it cannot
    // split the value, and a space into %20, not "+".
    EXPECT_EQ(post.Body, "id=7&name=A%26B%20c");
    EXPECT_EQ(post.ContentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(get.Target, "/form?q=a%20b%2Fc");
}

// Keys and values are paired by position, so lists of different lengths are refused, and so are
// two empty ones.
TEST(HTTPData, CreateDataWantsTwoListsOfOneNonZeroLength) {
    EXPECT_FALSE(HTTPData::CreateData({}, {}));
    EXPECT_FALSE(HTTPData::CreateData({"a"}, {"1", "2"}));
    auto d = HTTPData::CreateData({"a", "b"}, {"1", "2"});
    ASSERT_TRUE(d);
    EXPECT_EQ(HTTPData::GenerateURL(*d), "?a=1&b=2");
    // With no data there is no "?" either, so the address stays as it was.
    EXPECT_EQ(HTTPData::GenerateURL({}), "");
}

TEST(ServerOption, HostPortIsCheckedAndPointsEverythingAtOneServer) {
    for (const char* good : {"127.0.0.1:3000", "game.example:1", "[::1]:8080"}) EXPECT_TRUE(IsHostPort(good)) << good;
    // Ports run from 1 to 65535, so 0 and 70000 fail. A path, a space or a scheme is refused too;
    // addresses with a scheme belong to IsServerAddress.
    for (const char* bad : {"", "host", ":3000", "host:0", "host:70000", "host:12a", "a b:1", "h/x:1", "http://h:1"})
        EXPECT_FALSE(IsHostPort(bad)) << bad;
    ServicesSettings s;
    // One address replaces the primary, backup and geolocation addresses and switches to the local
    // server type. Without a scheme, http is put in front for the three URLs, but LocalServer
    // keeps the text as given.
    s.UseServer("127.0.0.1:4567");
    EXPECT_EQ(s.urlDropbox, "http://127.0.0.1:4567/config.json");
    EXPECT_EQ(s.urlParsebin, s.urlDropbox);
    EXPECT_EQ(s.GeoUrl, "http://127.0.0.1:4567/geo");
    EXPECT_EQ(s.ServerType, 1);
    EXPECT_EQ(s.LocalServer, "127.0.0.1:4567");
}

TEST(ServerOption, AnHttpsAddressPutsEveryTransferOnTls) {
    for (const char* good : {"https://game.example", "https://game.example:8443", "HTTPS://[::1]", "http://h:1",
                             "http://h", "127.0.0.1:3000"})
        EXPECT_TRUE(IsServerAddress(good)) << good;
    for (const char* bad : {"https://", "https://:443", "https://h:0", "https://h/x", "ftp://h:21", "host", "https://a b"})
        EXPECT_FALSE(IsServerAddress(bad)) << bad;
    ServicesSettings s;
    // The trailing slash must not end up doubled: the URLs below have one slash before the file
    // name.
    s.UseServer("https://game.example:8443/");
    EXPECT_EQ(s.urlDropbox, "https://game.example:8443/config.json");
    EXPECT_EQ(s.urlParsebin, s.urlDropbox);
    EXPECT_EQ(s.GeoUrl, "https://game.example:8443/geo");
    EXPECT_EQ(s.LocalServer, "https://game.example:8443/");   // the socket reads the scheme too
}

// Reads the real shipped files instead of test data, so a typing error in either is caught here
// and not at an offline start.
TEST(ServicesSettingsFile, ShippedSettingsAndBuiltInCopyParse) {
    auto s = ServicesSettings::Load();
    EXPECT_FALSE(s.urlDropbox.empty());
    EXPECT_FALSE(s.Admob.BANNER_ANDROID_ID.empty());
    auto builtIn = JsonUtils::ParserDataFromTxtFile<Config>("config/config");
    ASSERT_TRUE(builtIn) << builtIn.error();
    // Parsing succeeds even when members are missing, so the presence of the game data is checked
    // separately.
    EXPECT_TRUE(builtIn.value().GameData);
}

}  // namespace
