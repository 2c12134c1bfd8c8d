// Whole online matches: capsa-server on a free loopback port and two headless capsa processes
// with their own data folders, each entering a room as a player would and letting the bot play.
#include "engine/json/JsonUtils.h"
#include "engine/store/PlayerPrefs.h"
#include "playerdata/SaveRecords.h"
#include "tests/e2e/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using E2e::Child;
using E2e::ReadFile;

class OnlineMatch : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("capsa-e2e-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The headless bots play faster than the match's real time: their inputs may run far
        // ahead of it. Every other check of the streams (order, pace, clearing the bottle) holds.
        port = StartServer(CAPSA_SERVER_BIN, dir, server, {"--race-slack", "600"});
        ASSERT_FALSE(port.empty()) << server->Err();
    }
    void TearDown() override {
        server.reset();
        fs::remove_all(dir);
    }

    std::unique_ptr<Child> Player(const std::string& name, const std::string& match, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{CAPSA_BIN,   "--headless", "--autoplay", "--mode", "online", "--server",
                                      "127.0.0.1:" + port, "--data-dir", (dir / name).string(), "--match", match,
                                      "--sign-in", name};
        // Each run its own random source unless the test names one.
        if (std::find(extra.begin(), extra.end(), "--seed") == extra.end())
            args.insert(args.end(), {"--seed", std::to_string(name.size() * 7 + match.size())});
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<Child>(args, dir / (name + ".out"), dir / (name + ".err"));
    }
    Player::ChallengeConfig Stats(const std::string& name) {
        auto store = Engine::PreferenceStore::Open(dir / name / Engine::PreferenceStore::FileName);
        auto doc = JsonUtils::ParserDataFromJsonString<Player::VeskConfig>(store->GetString("veskConfig"));
        if (!doc || !doc.value().playerData) return {};
        return doc.value().playerData->ModeChallenge;
    }
    // The code a hosting run prints first; "" when none came in time. Copied out while the text it
    // was matched in still lives: a match's groups point into that text.
    static std::string RoomCode(Child& host) {
        std::string code;
        const bool printed = host.WaitFor(
            [&] {
                std::smatch m;
                const std::string out = host.Out();
                if (!std::regex_search(out, m, std::regex(R"(^([0-8]{6})\n)"))) return false;
                code = m[1].str();
                return true;
            },
            30s);
        return printed ? code : std::string();
    }
    static bool Started(const Child& c) { return c.Err().find("[Match] started in room") != std::string::npos; }
    static std::string Room(const Child& c) {
        std::smatch m;
        const std::string err = c.Err();
        return std::regex_search(err, m, std::regex(R"(\[Match\] started in room (\S+))")) ? m[1].str() : "";
    }
    // "won stars=S coins=C" from each, in the order given.
    static void ExpectOneWinnerOneLoser(const std::string& outA, const std::string& outB) {
        const std::regex line(R"((won|lost) stars=\d+ coins=\d+\n$)");
        EXPECT_TRUE(std::regex_search(outA, line)) << outA;
        EXPECT_TRUE(std::regex_search(outB, line)) << outB;
        EXPECT_NE(outA.find("won") != std::string::npos, outB.find("won") != std::string::npos) << outA << outB;
    }

    fs::path dir;
    std::string port;
    std::unique_ptr<Child> server;
};

TEST_F(OnlineMatch, HostAndJoinByCodeRaceAndBothStoresBookTheResult) {
    auto host = Player("Hana", "host", {"--level", "8"});
    const std::string roomCode = RoomCode(*host);
    // The guest needs this code to join, so the test cannot go on without it.
    ASSERT_FALSE(roomCode.empty()) << host->Err();
    auto guest = Player("Gil", "join:" + roomCode);
    ASSERT_EQ(host->Wait(120s), 0) << host->Err();
    // Both play the same match, so the guest should end soon after the host and gets a shorter
    // limit.
    ASSERT_EQ(guest->Wait(60s), 0) << guest->Err();
    const std::string hostOut = host->Out(), guestOut = guest->Out();
    // Skips the code's six digits and its newline, 6 + 1 = 7 characters. RoomCode has already
    // matched them, so the text is long enough.
    ExpectOneWinnerOneLoser(hostOut.substr(7), guestOut);
    // This also rules out an empty room string, which would let the comparison below pass for two
    // runs that never started.
    EXPECT_TRUE(Room(*host).ends_with("_8_0_2_" + roomCode)) << Room(*host);
    EXPECT_EQ(Room(*host), Room(*guest));

    const bool hostWon = hostOut.find("won") != std::string::npos;
    const auto winner = Stats(hostWon ? "Hana" : "Gil"), loser = Stats(hostWon ? "Gil" : "Hana");
    // The values are wins, losses, then the star and the coin.
    EXPECT_EQ(winner, (Player::ChallengeConfig{1, 0, 1, 1})) << "an Easy room: one star and one coin";
    EXPECT_EQ(loser, (Player::ChallengeConfig{0, 1, 0, 0}));
    EXPECT_NE((hostWon ? hostOut : guestOut).find("won stars=1 coins=1"), std::string::npos);

    // The next run names the signed-in id in its CONNECT and keeps the token the server issues.
    auto again = Player("Hana", "host");
    ASSERT_TRUE(again->WaitFor([&] { return std::regex_search(again->Out(), std::regex(R"(^[0-8]{6}\n)")); }, 30s));
    // This is a SIGKILL, so the token checked below must already have been stored by the time the
    // code was printed.
    again.reset();
    auto store = Engine::PreferenceStore::Open(dir / "Hana" / Engine::PreferenceStore::FileName);
    EXPECT_EQ(store->GetString("online_token").size(), 43u);
    EXPECT_FALSE(store->GetString("online_token_id").empty());
}

// What a run logged it was dealt: "[Match] bottle x,y,c;..." or "[Match] capsules rb yy ...".
static std::string Dealt(const Child& c, const std::string& what) {
    std::smatch m;
    const std::string err = c.Err();
    return std::regex_search(err, m, std::regex(R"(\[Match\] )" + what + R"( ([^\n]*))")) ? m[1].str() : "";
}

TEST_F(OnlineMatch, BothPlayersRaceTheSameBottleAndCapsulesWhateverTheirOwnSeeds) {
    // Each run seeds its own random source differently (see Player): only the server's seed can
    // make the two bottles agree.
    auto host = Player("Rae", "host", {"--level", "30"});
    const std::string roomCode = RoomCode(*host);
    ASSERT_FALSE(roomCode.empty()) << host->Err();
    auto guest = Player("Sidonie", "join:" + roomCode);
    ASSERT_EQ(host->Wait(120s), 0) << host->Err();
    ASSERT_EQ(guest->Wait(60s), 0) << guest->Err();
    ExpectOneWinnerOneLoser(host->Out().substr(7), guest->Out());

    const std::string bottle = Dealt(*host, "bottle");
    EXPECT_EQ(std::count(bottle.begin(), bottle.end(), ';'), 30) << bottle;
    EXPECT_EQ(bottle, Dealt(*guest, "bottle"));
    // The loser may have been dealt fewer capsules when the match ended: the shorter sequence
    // is the start of the longer one.
    const std::string a = Dealt(*host, "capsules"), b = Dealt(*guest, "capsules");
    const std::string& shorter = a.size() < b.size() ? a : b;
    const std::string& longer = a.size() < b.size() ? b : a;
    EXPECT_GE(shorter.size(), 3u * 3 - 1) << "at least three capsules each: " << a << " / " << b;
    EXPECT_TRUE(longer.starts_with(shorter)) << a << "\n" << b;
}

// Two bots on one dealt bottle clear within moments of each other: the server's first result
// is the match's, and the other run books the loss it is told of. Again and again, in a bound.
TEST_F(OnlineMatch, TwoBotsClearingAtOnceEndWithOneWinAndOneLoss) {
    const auto until = std::chrono::steady_clock::now() + 200s;
    int rounds = 0, close = 0;
    for (; rounds < 10 && std::chrono::steady_clock::now() < until; ++rounds) {
        SCOPED_TRACE("round " + std::to_string(rounds));
        const std::string a = "Tia" + std::to_string(rounds), b = "Tib" + std::to_string(rounds);
        // The same seed for both runs: their bots play the one bottle move for move.
        auto host = Player(a, "host", {"--level", "5", "--seed", "5"});
        const std::string roomCode = RoomCode(*host);
        ASSERT_FALSE(roomCode.empty()) << host->Err();
        auto guest = Player(b, "join:" + roomCode, {"--seed", "5"});
        ASSERT_EQ(host->Wait(120s), 0) << host->Err();
        ASSERT_EQ(guest->Wait(60s), 0) << guest->Err();
        ExpectOneWinnerOneLoser(host->Out().substr(7), guest->Out());
        const auto sa = Stats(a), sb = Stats(b);
        EXPECT_EQ(sa.Win + sb.Win, 1) << host->Out() << guest->Out();
        EXPECT_EQ(sa.Lose + sb.Lose, 1) << host->Out() << guest->Out();
        const std::string late = "[Match] our win came after the match's result";
        if (host->Err().find(late) != std::string::npos || guest->Err().find(late) != std::string::npos) ++close;
    }
    EXPECT_GE(rounds, 3) << "too few matches in the time bound";
    std::cout << rounds << " matches, " << close << " where both boards cleared before the result reached them\n";
}

// A client that claims a win its board never made: the server re-plays the inputs it streamed,
// refuses the win, tells the rival nothing, and the honest rival's own win (its bottle cleared,
// its inputs streamed) stands.
TEST_F(OnlineMatch, AWinTheCheatersInputsDoNotBackIsRefusedAndTheHonestRivalWins) {
    auto host = Player("Honest", "host", {"--level", "8"});
    const std::string roomCode = RoomCode(*host);
    ASSERT_FALSE(roomCode.empty()) << host->Err();
    auto cheat = Player("Cheat", "join:" + roomCode, {"--test-cheat-win", "1"});
    // The refused cheater plays on until the honest rival's win ends the match for it.
    ASSERT_EQ(host->Wait(120s), 0) << host->Err();
    ASSERT_EQ(cheat->Wait(60s), 0) << cheat->Err();
    EXPECT_NE(cheat->Err().find("test cheat: sending a win"), std::string::npos) << cheat->Err();
    EXPECT_TRUE(std::regex_search(host->Out(), std::regex(R"(\nwon stars=1 coins=1\n$)"))) << host->Out() << host->Err();
    EXPECT_EQ(host->Err().find("win.games.response"), std::string::npos);

    const std::string log = server->Err();
    const std::regex refused(R"(win of \S+ in (\S+) refused: (\d+) viruses left)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, refused)) << log;
    EXPECT_EQ(m[1].str(), Room(*host));
    EXPECT_GT(std::stoi(m[2].str()), 0);
    auto lines = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(lines(log, " refused: "), 1u) << "only the cheater's win is refused: " << log;
    EXPECT_EQ(lines(log, "forfeited"), 0u) << "both streams kept within their bounds: " << log;
}

TEST_F(OnlineMatch, QuickJoinPairsTwoPlayersOnOneRoomString) {
    auto a = Player("Ada", "quick");
    auto b = Player("Bea", "quick");
    ASSERT_EQ(a->Wait(120s), 0) << a->Err();
    ASSERT_EQ(b->Wait(60s), 0) << b->Err();
    ExpectOneWinnerOneLoser(a->Out(), b->Out());
    // Without this, two runs that logged no room would compare as equal.
    ASSERT_FALSE(Room(*a).empty());
    EXPECT_EQ(Room(*a), Room(*b));
    const auto sa = Stats("Ada"), sb = Stats("Bea");
    // Either player may win, so the sums are checked: one win and one loss between them.
    EXPECT_EQ(sa.Win + sb.Win, 1);
    EXPECT_EQ(sa.Lose + sb.Lose, 1);
}

TEST_F(OnlineMatch, AKilledRivalGivesTheOtherOneWinAndAQuitBooksItsLossAtTheNextStart) {
    for (const int sig : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(sig == SIGKILL ? "killed" : "quit");
        // Both rounds share one server and folder, so different names keep the second from
        // starting with the first one's records.
        const std::string hostName = sig == SIGKILL ? "Kim" : "Quin";
        const std::string guestName = hostName + "Guest";
        auto host = Player(hostName, "host", {"--level", "50"});
        const std::string roomCode = RoomCode(*host);
        ASSERT_FALSE(roomCode.empty()) << host->Err();
        auto guest = Player(guestName, "join:" + roomCode);
        // The signal must land in a running match; sent earlier, there would be no win or loss to
        // book.
        ASSERT_TRUE(guest->WaitFor([&] { return Started(*guest); }, 60s)) << guest->Err();
        guest->Signal(sig);
        // Wait reports death by a signal as 128 plus its number, so SIGKILL gives 128 + 9 = 137.
        ASSERT_NE(guest->Wait(30s), 0) << "a match cut short is not a finished run";
        ASSERT_EQ(host->Wait(60s), 0) << host->Err();
        // The leading newline is the one that ends the room code, so the result comes after it as
        // the last line.
        EXPECT_TRUE(std::regex_search(host->Out(), std::regex(R"(\nwon stars=1 coins=1\n$)"))) << host->Out();
        EXPECT_EQ(Stats(hostName), (Player::ChallengeConfig{1, 0, 1, 1})) << "the win is booked exactly once";
        if (sig == SIGTERM) {
            EXPECT_EQ(Stats(guestName).Lose, 0) << "booked at the next start, not at the quit";
            // Starts the game for a second on the guest's data folder without a match, so the loss
            // can only come from what the quit left there.
            Child again({CAPSA_BIN, "--headless", "--seconds", "1", "--data-dir", (dir / guestName).string(), "--log-level",
                         "log"},
                        dir / "again.out", dir / "again.err");
            ASSERT_EQ(again.Wait(60s), 0);
            EXPECT_NE(again.Err().find("YOU ARE QUIT CHALLENGE"), std::string::npos);
            EXPECT_EQ(Stats(guestName), (Player::ChallengeConfig{0, 1, 0, 0}));
        } else {
            // SIGKILL cannot be caught, so the guest has no chance to note that it left, whereas
            // SIGTERM can be handled.
            EXPECT_EQ(Stats(guestName), (Player::ChallengeConfig{})) << "a killed process books nothing";
        }
    }
}

TEST_F(OnlineMatch, NoServerOrAMissingRoomEndsWithAClearMessage) {
    auto nowhere = std::make_unique<Child>(
        std::vector<std::string>{CAPSA_BIN, "--headless", "--autoplay", "--mode", "online", "--server", "127.0.0.1:1",
                                 "--data-dir", (dir / "nowhere").string(), "--match", "quick"},
        dir / "nowhere.out", dir / "nowhere.err");
    // The code has the right form, six digits from 0 to 8, but this test's new server has no
    // rooms. Both processes run at once, so their waiting times overlap.
    auto missing = Player("Mia", "join:888888");
    // Exit code 1 is the game's own failure exit; a program that could not be started gives 127
    // and a timeout gives -1.
    EXPECT_EQ(missing->Wait(60s), 1);
    EXPECT_NE(missing->Err().find("could not join: Room not exist"), std::string::npos) << missing->Err();
    EXPECT_EQ(nowhere->Wait(90s), 1);
    EXPECT_NE(nowhere->Err().find("could not reach the game server"), std::string::npos) << nowhere->Err();
}

}  // namespace

namespace {

// A single-play win against the server: the signed-in bot's record reaches the ranking of
// that difficulty, and the next player's run reads both back in order.
TEST_F(OnlineMatch, ASinglePlayWinPutsTheRecordIntoThatDifficultysRanking) {
    auto solo = [&](const std::string& name, const char* level) {
        return std::make_unique<Child>(
            std::vector<std::string>{CAPSA_BIN, "--headless", "--autoplay", "--mode", "easy", "--level", level, "--server",
                                     "127.0.0.1:" + port, "--data-dir", (dir / name).string(), "--sign-in", name,
                                     "--seed", "3"},
            dir / (name + ".out"), dir / (name + ".err"));
    };
    auto ann = solo("Ann", "6");
    ASSERT_EQ(ann->Wait(120s), 0) << ann->Out() << ann->Err();
    // The win's replay went first: re-played by the server, it backs the row.
    EXPECT_TRUE(std::regex_search(ann->Out(),
                                  std::regex(R"(^won score=\d+ seconds=[\d.]+\nreplay kept\nranked position=1 level=7 verified\n$)")))
        << ann->Out();
    auto bob = solo("Bob", "2");
    ASSERT_EQ(bob->Wait(120s), 0) << bob->Out() << bob->Err();
    EXPECT_TRUE(std::regex_search(bob->Out(), std::regex(R"(\nreplay kept\nranked position=2 level=3 verified\n$)")))
        << bob->Out();
    // The Normal ranking is another list: Bob's easy win is not in it.
    auto cid = std::make_unique<Child>(
        std::vector<std::string>{CAPSA_BIN, "--headless", "--autoplay", "--mode", "normal", "--level", "1", "--server",
                                 "127.0.0.1:" + port, "--data-dir", (dir / "Cid").string(), "--sign-in", "Cid", "--seed",
                                 "3"},
        dir / "Cid.out", dir / "Cid.err");
    ASSERT_EQ(cid->Wait(120s), 0) << cid->Out() << cid->Err();
    EXPECT_TRUE(std::regex_search(cid->Out(), std::regex(R"(\nranked position=1 level=2 verified\n$)"))) << cid->Out();
}

}  // namespace
