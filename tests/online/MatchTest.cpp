// The match panel, the result popups' bookings, the quit penalty and the online profile.
#include "engine/store/PlayerPrefs.h"
#include "online/OnlineMatch.h"
#include "engine/core/Random.h"
#include "puzzle/EnemyPopulator.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameLogic.h"
#include "puzzle/PillManager.h"
#include "puzzle/PuzzleEvents.h"
#include "rules/Rules.h"
#include "rules/Session.h"
#include "tests/online/OnlineFixture.h"

#include <algorithm>

namespace OnlineTest {
namespace {

using Online::RoomManager;

// Plays online matches headless against a scripted socket client and checks what the game sends,
// books and shows. A typical test calls Connect, which boots the game and creates the socket, then
// SignIn where saved statistics matter, then StartMatch, which answers a join, reaches the match
// scene and empties the list of sent events. From there it raises board events or pushes server
// events, lets frames run, and reads the saved statistics, the panel labels and the popups. The
// derived fixtures add a server that deals a seed and a win that waits for the server's
// acknowledgement. Connect has to come first, because the other steps use the socket it creates.
class Match : public OnlineFixture {
protected:
    // Raises the board's own event without touching a virus, so a test controls the count exactly
    // and can even raise more clears than the room has viruses.
    void Eat(int n) {
        for (int i = 0; i < n; ++i) Puzzle::PuzzleEvents::ChallengeVirusEaten().Raise();
    }
    std::vector<std::string> Emitted() const { return socket->Names(); }
};

TEST_F(Match, EachClearSendsTheRemainingCountAndTheLastSendsTheWin) {
    Connect("me");
    SignIn();
    StartMatch(10, 1);
    Eat(1);
    ASSERT_EQ(Emitted(), std::vector<std::string>{"eat.monster.games"});
    // The body repeats the room string StartMatch composed from its arguments, and 10 viruses less
    // the one just eaten leaves 9.
    EXPECT_EQ(socket->Sent[0].Body->dump(), R"({"room":"r_fb-me_10_1_2_123456","monster":9})");
    Eat(9);
    // Ten clears make eleven events: the first nine send a count each (indexes 0 to 8), while the
    // tenth sends no count of 0 but the win at index 9, followed by leaving the room at index 10.
    EXPECT_EQ(socket->Sent.size(), 11u);
    EXPECT_EQ(socket->Sent[9].Event, "win.games");
    EXPECT_EQ(socket->Sent[10].Event, "leave.games");
    EXPECT_EQ(RoomManager::SocketWin().value_or(""), "me");
    EXPECT_EQ(Text("ChallengePanel/Panel/Player0/TxtMonster"), "0");
    Eat(3);  // a board that reports more clears than the room's count
    EXPECT_EQ(Online::Live<Online::ChallengePanel>()->GetMine()->NumberMonster, 0);
}

// What the board was dealt once placement is done: the viruses, and the capsules made so far.
struct DealtBoard {
    // Both are text records, so two deals compare with a plain ==. In Viruses a semicolon goes
    // with each placed virus, which is how the tests count them.
    std::string Viruses, Capsules;
    bool operator==(const DealtBoard&) const = default;
};

class DealtMatch : public Match {
protected:
    // The match scene loaded afresh, the run's own random source at `ownSeed`.
    DealtBoard PlayMatchScene(uint64_t ownSeed) {
        // Seeding comes before the scene loads, so whatever the board draws from the run's own
        // source follows `ownSeed`. Two calls with different values then tell a dealt board, which
        // stays the same, from an undealt one, which changes.
        Engine::Random::Seed(ownSeed);
        app.LoadScene("MainGameScene");
        // Placement takes 20 x 0.1 = 2 s, which leaves 1.5 s for the first capsule and its
        // preview.
        Step(3.5);  // 20 viruses at 0.1 s, the first release and a preview after it
        auto* populator = app.FindObjectOfType<Puzzle::EnemyPopulator>(true);
        auto* pill = app.FindObjectOfType<Puzzle::PillManager>(true);
        // A missing component gives an empty board. Two empty boards are equal, so a test that
        // expects equality must also check that something was dealt.
        if (!populator || !pill) return {};
        return {populator->Placed(), pill->Dealt()};
    }
    // Answers a join for a room of 20 viruses in mode 0. The caller's body carries only the seed
    // and rules members under test; the players are added here, so even an empty object becomes an
    // answer that can start a match.
    void Join(Json body) {
        Online::RoomManager::RoomInfo() = "r_fb-me_20_0_2_123456";
        body["players"] = Players({{"me", "Me"}, {"rival", "Rival"}});
        Server("join.rooms.response", std::move(body));
        Step(0.5);
    }
};

TEST_F(DealtMatch, ASeededMatchDealsTheSameBottleAndCapsulesWhateverTheRunsOwnRandomSource) {
    Connect("me");
    Join({{"seed", 4000000000u}, {"rules", 1}});
    // 4000000000 is above the signed 32-bit maximum of 2147483647 but below 2^32, so the seed only
    // survives if it is kept unsigned all the way.
    ASSERT_EQ(Puzzle::GameContext::BottleSeed(), std::optional<uint32_t>(4000000000u));
    const DealtBoard first = PlayMatchScene(1), second = PlayMatchScene(987654321);
    // These two checks give the equality below its meaning, since it would also hold for two empty
    // boards.
    EXPECT_EQ(std::count(first.Viruses.begin(), first.Viruses.end(), ';'), 20) << first.Viruses;
    EXPECT_GE(first.Capsules.size(), 5u) << "the first capsule and the preview after it";
    EXPECT_EQ(first, second);
    // The rules library, which the server re-plays with, deals the very same bottle.
    Rules::SessionConfig config;
    // The seed and the 20 viruses repeat what Join announced. The session has to be set up like
    // the match scene, or the two placements could not be compared as text.
    config.Seed = 4000000000u;
    config.Difficulty = Rules::Mode::Challenge;
    config.Viruses = 20;
    config.SpaceTop = 6;
    Rules::Session rules(config);
    while (rules.CurrentPhase() == Rules::Phase::Placing) rules.Advance();
    EXPECT_EQ(rules.Placement(), first.Viruses);

    // Another seed, another bottle (the first match over: room answers do not restart one).
    Online::RoomManager::RoomStatus() = Online::RoomStatus::NONE;
    // The seed differs by one from the first, so even neighbouring seeds must give different
    // bottles.
    Join({{"seed", 4000000001u}, {"rules", 1}});
    EXPECT_NE(PlayMatchScene(1).Viruses, first.Viruses);
}

// A server that deals nothing, or deals what this build cannot read, leaves the board on the
// run's own random source, as before; the match itself still starts.
TEST_F(DealtMatch, NoOrAnUnreadableSeedPlaysOnTheRunsOwnRandomSource) {
    // Each body lacks a usable seed and rules pair in its own way: a member is absent, the version
    // differs, or the seed has the wrong type or range. 4294967296 is 2^32, the first value that
    // no longer fits 32 bits.
    const std::vector<std::pair<const char*, Json>> answers = {
        {"no members", Json::object()},
        {"seed only", {{"seed", 5}}},
        {"rules of another version", {{"seed", 5}, {"rules", 2}}},
        {"a seed as text", {{"seed", "5"}, {"rules", 1}}},
        {"a negative seed", {{"seed", -5}, {"rules", 1}}},
        {"a seed past 32 bits", {{"seed", 4294967296ull}, {"rules", 1}}},
        {"a fractional seed", {{"seed", 5.5}, {"rules", 1}}},
    };
    Connect("me");
    for (const auto& [name, body] : answers) {
        SCOPED_TRACE(name);
        Join(body);
        EXPECT_EQ(Scene(), "MainGameScene");
        // The seed must be absent, not replaced by a default: a default would deal the same bottle
        // every time, and the comparison of own seeds 1 and 2 would then fail.
        EXPECT_FALSE(Puzzle::GameContext::BottleSeed().has_value());
        EXPECT_NE(PlayMatchScene(1).Viruses, PlayMatchScene(2).Viruses);
    }
}

// Single play after a dealt match deals from the run's own source again.
TEST_F(DealtMatch, TheMatchSeedDealsOnlyInChallengePlay) {
    Connect("me");
    Join({{"seed", 99}, {"rules", 1}});
    // Switches to single play after the join has dealt seed 99. If that seed still counted, the
    // two runs would place the same viruses despite their different own seeds.
    Puzzle::GameContext::GameEasy();
    EXPECT_NE(PlayMatchScene(1).Viruses, PlayMatchScene(2).Viruses);
}

TEST_F(Match, TheRivalsCountIsShownAndNeverBelowZero) {
    Connect("me");
    StartMatch(20, 0);
    Server("eat.monster.games.response", {{"socketId", "rival"}, {"monster", 13}});
    EXPECT_EQ(Text("ChallengePanel/Panel/Player1/TxtMonster"), "13");
    // A negative count from the server is shown as 0, not as -4.
    Server("eat.monster.games.response", {{"socketId", "rival"}, {"monster", -4}});
    EXPECT_EQ(Text("ChallengePanel/Panel/Player1/TxtMonster"), "0");
    // A socket id that belongs to neither player must change neither card: ours keeps the full 20
    // and the rival's keeps the 0 from the previous event.
    Server("eat.monster.games.response", {{"socketId", "nobody"}, {"monster", 1}});
    EXPECT_EQ(Text("ChallengePanel/Panel/Player0/TxtMonster"), "20");
    EXPECT_EQ(Text("ChallengePanel/Panel/Player1/TxtMonster"), "0");
}

TEST_F(Match, TheRivalsCardCountsItsReconnectWaitDownAndShowsItsNameOnceBack) {
    Connect("me");
    StartMatch(20, 0);
    // Read before the wait begins, because the countdown is written into the same label and the
    // name has to come back unchanged.
    const std::string name = Text("ChallengePanel/Panel/Player1/TxtUsername");
    Server("reconnecting.games.response", {{"socketId", "rival"}, {"seconds", 12}});
    Frames(1);
    EXPECT_EQ(Text("ChallengePanel/Panel/Player1/TxtUsername"), "reconnecting\u2026 12");
    // Two whole seconds pass, so 12 becomes 10; the extra 0.1 s keeps the check clear of the
    // moment the number changes.
    Step(2.1);
    EXPECT_EQ(Text("ChallengePanel/Panel/Player1/TxtUsername"), "reconnecting\u2026 10");
    // Zero seconds means the rival is back and ends the wait before the countdown has run out.
    Server("reconnecting.games.response", {{"socketId", "rival"}, {"seconds", 0}});
    Frames(2);
    EXPECT_EQ(Text("ChallengePanel/Panel/Player1/TxtUsername"), name);
    // Gives a countdown that was still running time to tick and overwrite the restored name.
    Step(2);
    EXPECT_EQ(Text("ChallengePanel/Panel/Player1/TxtUsername"), name) << "an earlier countdown stays stopped";
}

TEST_F(Match, OurDroppedConnectionIsToldAndItsRecoveryToo) {
    Connect("me");
    StartMatch(20, 0);
    socket->Drop();
    Frames(2);
    EXPECT_EQ(Text("ChallengePanel/Panel/TxtConnection"), "Connection lost \u2014 reconnecting\u2026");
    Eat(1);   // the board plays on; its clear waits for the connection
    // The same socket id with the recovered flag set: the scripted client now moves its queued
    // events to the sent list.
    socket->Open("me", true);
    Frames(2);
    EXPECT_EQ(Text("ChallengePanel/Panel/TxtConnection"), "Back online");
    // The clear made while offline arrives exactly once. It must have gone through EmitQueued,
    // since the scripted client drops a plain Emit while it is disconnected.
    EXPECT_EQ(Emitted(), std::vector<std::string>{"eat.monster.games"});
    Step(2.5);
    EXPECT_EQ(Text("ChallengePanel/Panel/TxtConnection"), "");
    // The recovery notice disappears by itself, and the match is still undecided.
    EXPECT_NE(Puzzle::GameManager::GameState(), Puzzle::GameState::ENDGAME);
}

TEST_F(Match, BackWithANewSocketTheMatchEndsWithAMessage) {
    Connect("me");
    StartMatch(20, 0);
    socket->Drop();
    Frames(2);
    // Opened without the recovered flag, so the client throws away what was queued and the game
    // has to treat its old place in the room as gone.
    socket->Open("fresh");   // the server restarted: not our socket back
    Frames(2);
    EXPECT_EQ(Text("ChallengePanel/Panel/TxtConnection"), "The server restarted: this match is over");
    EXPECT_EQ(Puzzle::GameManager::GameState(), Puzzle::GameState::ENDGAME);
    Eat(1);
    EXPECT_TRUE(Emitted().empty()) << "the board is stopped";
}

// One result seen from our side: the rival's event, the room's mode and our stars beforehand, then
// the totals and popup text expected. The label shows the stake itself, which can differ from what
// the total really changed by.
struct ResultCase {
    const char* name;
    const char* event;      // what the server says of the rival
    int mode;               // room mode (-1: a room string without a mode)
    int savedStars;
    bool won;
    int stars, coins;       // the saved totals afterwards
    const char* starLabel;
    friend void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }
};

class MatchResult : public Match, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(MatchResult, BooksOnceWithTheRoomsStakes) {
    const ResultCase& c = GetParam();
    Connect("me");
    SignIn();
    // The first three values are wins, losses and stars; the profile test further down shows the
    // same order on screen.
    Player::PlayerManager::SetChallenge({0, 0, c.savedStars, 0});
    StartMatch(12, c.mode);
    // StartMatch always writes a number for the mode, so the string is replaced after the match
    // has started and before the result reads its stakes from it.
    if (c.mode < 0) RoomManager::RoomInfo() = "r_fb-me_12_x_2_123456";
    // A marker text: if the booking finds no stakes the label is left alone and still reads
    // "before", which the case without a mode expects.
    Online::Live<Online::PopupWinChallenge>()->TxtStar->SetText("before");
    Online::Live<Online::PopupLoseChallenge>()->TxtStar->SetText("before");
    // Forgets sounds and adverts from the start of the match, so the later checks can only be met
    // by the result itself.
    Heard.clear();
    Server(c.event, {{"socketId", "rival"}});
    Step(0.5);
    const char* box = c.won ? "PopupWinChallenge/Dim/Box" : "PopupLoseChallenge/Dim/Box";
    ASSERT_TRUE(Shown(box));
    EXPECT_EQ(Puzzle::GameManager::GameState(), Puzzle::GameState::ENDGAME);
    EXPECT_EQ(Text(std::string(box) + "/TxtStar"), c.starLabel);
    EXPECT_EQ(Stats().Win, c.won ? 1 : 0);
    EXPECT_EQ(Stats().Lose, c.won ? 0 : 1);
    EXPECT_EQ(Stats().Star, c.stars);
    EXPECT_EQ(Stats().Coin, c.coins);
    EXPECT_EQ(Text(std::string(box) + "/Player0/TxtStatus"), c.won ? "WIN" : "LOSE");
    EXPECT_EQ(Text(std::string(box) + "/Player1/TxtStatus"), c.won ? "LOSE" : "WIN");
    EXPECT_TRUE(Heard_("put"));
    EXPECT_TRUE(Heard_(c.won ? "inter:win" : "inter:lose"));

    // A second result for the same match books nothing more.
    Server("win.games.response", {{"socketId", "rival"}});
    // Taken alone, the rival's win would book a loss and the rival's disconnect a win. Whichever
    // way the match went, one of the two contradicts it, and the total must still be 1.
    Server("disconnect.games.response", {{"socketId", "rival"}});
    Step(0.5);
    EXPECT_EQ(Stats().Win + Stats().Lose, 1);
}

// The stakes grow with the mode: 1 star in mode 0, 2 in mode 1 and 3 in mode 2, and the wins here
// add as many coins. So 4 + 3 = 7 after a hard win and 5 - 2 = 3 after a normal loss, while 2 - 3
// stops at 0 though the label still says -3.
INSTANTIATE_TEST_SUITE_P(
    Online, MatchResult,
    ::testing::Values(ResultCase{"rival_lost_easy", "lose.games.response", 0, 0, true, 1, 1, "+1"},
                      ResultCase{"rival_dropped_hard", "disconnect.games.response", 2, 4, true, 7, 3, "+3"},
                      ResultCase{"rival_won_normal", "win.games.response", 1, 5, false, 3, 0, "-2"},
                      ResultCase{"hard_loss_clamps_at_zero", "win.games.response", 2, 2, false, 0, 0, "-3"},
                      ResultCase{"no_mode_win_books_no_stakes", "lose.games.response", -1, 0, true, 0, 0, "before"}),
    [](const auto& p) { return std::string(p.param.name); });

// A result the server kept for us while our connection was down says so on its popup; one
// that arrives live, even right after a recovery, does not.
struct AwayCase {
    // `missed` is handed to the scripted client, which reports it through Missed() only while that
    // one event is being handled.
    const char* name;
    const char* event;
    const char* box;
    bool missed;
    friend void PrintTo(const AwayCase& c, std::ostream* os) { *os << c.name; }
};

class AwayResult : public Match, public ::testing::WithParamInterface<AwayCase> {};

TEST_P(AwayResult, ThePopupSaysWhetherTheMatchWasDecidedWhileAway) {
    const AwayCase& c = GetParam();
    Connect("me");
    StartMatch(12, 0);
    socket->Drop();
    Frames(2);
    socket->Open("me", true);
    // The recovery hands over what was kept first: here a relay, then (or live) the result.
    socket->Push("eat.monster.games.response", {{"socketId", "rival"}, {"monster", 3}}, true);
    // The relay pushed above has not been handled yet, so both events are taken in during the same
    // frame. A live result must not inherit the missed mark of the relay just before it.
    Server(c.event, {{"socketId", "rival"}}, c.missed);
    Step(0.5);
    ASSERT_TRUE(Shown(c.box));
    EXPECT_EQ(Text(std::string(c.box) + "/TxtAway"), c.missed ? "Decided while you were away" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Online, AwayResult,
    ::testing::Values(AwayCase{"rival_won_away", "win.games.response", "PopupLoseChallenge/Dim/Box", true},
                      AwayCase{"rival_won_live", "win.games.response", "PopupLoseChallenge/Dim/Box", false},
                      AwayCase{"rival_lost_away", "lose.games.response", "PopupWinChallenge/Dim/Box", true},
                      AwayCase{"rival_lost_live", "lose.games.response", "PopupWinChallenge/Dim/Box", false},
                      AwayCase{"rival_left_away", "disconnect.games.response", "PopupWinChallenge/Dim/Box", true},
                      AwayCase{"rival_left_live", "disconnect.games.response", "PopupWinChallenge/Dim/Box", false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Match, AnEchoOfOurOwnResultIsIgnored) {
    Connect("me");
    StartMatch(12, 0);
    // The id in a result names the player it is about, so one carrying our own id says nothing of
    // the rival and must leave the match running.
    Server("win.games.response", {{"socketId", "me"}});
    Server("lose.games.response", {{"socketId", "me"}});
    Step(0.5);
    EXPECT_FALSE(Shown("PopupWinChallenge/Dim"));
    EXPECT_FALSE(Shown("PopupLoseChallenge/Dim"));
    EXPECT_EQ(Puzzle::GameManager::GameState(), Puzzle::GameState::PLAY);
}

TEST_F(Match, ARemoteResultStopsTheBoardSoItCannotBookASecondOne) {
    Connect("me");
    SignIn();
    StartMatch(5, 0);
    auto* pill = app.FindObjectOfType<Puzzle::PillManager>();
    ASSERT_NE(pill, nullptr);
    // Waits for a capsule in play, so that the result arrives in the middle of a move, when the
    // board still has something to finish.
    ASSERT_TRUE(StepUntil([&] { return pill->HeadTile() != nullptr; }, 5.0));
    socket->Sent.clear();
    Server("lose.games.response", {{"socketId", "rival"}});
    Step(0.5);
    ASSERT_EQ(Stats().Win, 1);
    // Drops what deciding the match may itself have sent, so the empty list checked at the end
    // covers only the board's later activity.
    socket->Sent.clear();
    // The capsule in play still steers and locks; only the fall stops and no next one comes.
    ASSERT_NE(pill->HeadTile(), nullptr);
    EXPECT_TRUE(pill->MoveTileLeftRight(1));
    EXPECT_TRUE(pill->RotateTile(1));
    // The move returns false once the capsule can go no lower, so the loop sets it down by hand,
    // as the fall has stopped.
    while (pill->MoveTileUpDown(-1)) {}
    Step(2.0);
    // No head tile after two seconds means the capsule locked and no new one was released.
    EXPECT_EQ(pill->HeadTile(), nullptr);
    Eat(5);  // late clears of the board's own cascade
    // The board's own defeat after a win is the hardest case: it must neither book a loss, nor
    // send one, nor open the lose popup.
    Puzzle::PuzzleEvents::ChallengeLose().Raise();
    Step(20.0);
    EXPECT_TRUE(socket->Sent.empty()) << "nothing more is sent once the match is decided";
    EXPECT_EQ(Stats().Win, 1);
    EXPECT_EQ(Stats().Lose, 0);
    EXPECT_FALSE(Shown("PopupLoseChallenge/Dim"));
}

// ---- a cleared board on a dealing server waits for its answer -------------------------------

class TieMatch : public Match {
protected:
    // Unlike StartMatch, the join answer here carries a seed and the current rules version. That
    // is what makes a cleared board wait for an acknowledgement instead of booking its win at
    // once.
    void StartSeeded() {
        Connect("me");
        SignIn();
        RoomManager::RoomInfo() = "r_fb-me_5_0_2_123456";
        Server("join.rooms.response",
               {{"players", Players({{"me", "Me"}, {"rival", "Rival"}})}, {"seed", 77u}, {"rules", Rules::Version}});
        Step(0.5);
        ASSERT_EQ(Scene(), "MainGameScene");
        socket->Sent.clear();
    }
    // The board cleared and asked for its win popup: the win is sent, its answer awaited.
    FakeSocketIo::Emitted* ClearAndAskPopup() {
        Eat(5);
        Puzzle::PuzzleEvents::Show(Puzzle::PuzzlePopup::WinChallenge);
        Step(0.5);
        // The pointer returned leads into the list of sent events, and a later send may move that
        // list's elements. Callers therefore copy the callback before they let the game go on.
        for (auto& e : socket->Sent)
            if (e.Event == "win.games") return &e;
        return nullptr;
    }
    // Wins and losses together, so a result booked twice shows up whichever side it was booked on.
    int Bookings() { return Stats().Win + Stats().Lose; }
};

// The acknowledgement is an argument list: [true] accepts our win, while [false, {...}] refuses it
// and may name the winner by socket id. A refusal can still mean we won, when the winner named is
// us.
struct AnswerCase {
    const char* name;
    const char* ack;   // JSON: the acknowledgement's arguments
    bool won;
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class WinAnswer : public TieMatch, public ::testing::WithParamInterface<AnswerCase> {};

// Nothing is booked or shown until the server answers; then exactly what it decided, once.
TEST_P(WinAnswer, BooksWhatTheServerDecidedOnce) {
    const AnswerCase& c = GetParam();
    StartSeeded();
    auto* win = ClearAndAskPopup();
    ASSERT_NE(win, nullptr);
    ASSERT_TRUE(win->Answered) << "the win awaits the server's answer";
    // Sending the win is not enough: until the callback runs there is no booking and no popup,
    // only an ellipsis on the panel.
    EXPECT_EQ(Bookings(), 0);
    EXPECT_FALSE(Shown("PopupWinChallenge/Dim"));
    EXPECT_FALSE(Shown("PopupLoseChallenge/Dim"));
    EXPECT_EQ(Text("ChallengePanel/Panel/TxtConnection"), "\u2026");
    // Copied, because it is called again after further events, when the pointer may no longer be
    // valid.
    auto answered = win->Answered;
    answered(Json::parse(c.ack));
    Step(0.5);
    EXPECT_EQ(Stats().Win, c.won ? 1 : 0);
    EXPECT_EQ(Stats().Lose, c.won ? 0 : 1);
    EXPECT_EQ(Shown("PopupWinChallenge/Dim"), c.won);
    EXPECT_EQ(Shown("PopupLoseChallenge/Dim"), !c.won);
    EXPECT_EQ(RoomManager::SocketWin().value_or(""), c.won ? "me" : "rival");
    // A second answer, the rival's relayed result, the board's own late ask: nothing more.
    answered(Json::parse(R"([true])"));
    Server("win.games.response", {{"socketId", "rival"}});
    Puzzle::PuzzleEvents::Show(Puzzle::PuzzlePopup::WinChallenge);
    Step(1.0);
    EXPECT_EQ(Bookings(), 1);
    EXPECT_EQ(Stats().Win, c.won ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tie, WinAnswer,
    ::testing::Values(AnswerCase{"accepted", R"([true])", true},
                      AnswerCase{"the rival won first", R"([false,{"reason":"the match already has its result","winner":"rival"}])", false},
                      AnswerCase{"the rival lost first", R"([false,{"reason":"the match already has its result","winner":"me"}])", true}),
    [](const auto& p) {
        // GoogleTest allows only letters, digits and underscores in these names, so the spaces of
        // the readable case names are replaced.
        std::string n = p.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

// A malformed answer, or a refusal that names no result, books nothing; the result the server
// relays afterwards is booked once.
class SilentAnswer : public TieMatch, public ::testing::WithParamInterface<const char*> {};

TEST_P(SilentAnswer, BooksNothingAndTheRelayedResultCounts) {
    StartSeeded();
    auto* win = ClearAndAskPopup();
    ASSERT_TRUE(win && win->Answered);
    auto answered = win->Answered;
    // The answer must neither be taken as a result nor close the match to one, or the relayed win
    // pushed next would be lost and nothing would ever be booked.
    answered(Json::parse(GetParam()));
    Step(1.0);
    EXPECT_EQ(Bookings(), 0);
    EXPECT_FALSE(Shown("PopupWinChallenge/Dim"));
    EXPECT_FALSE(Shown("PopupLoseChallenge/Dim"));
    Server("win.games.response", {{"socketId", "rival"}});
    Step(1.0);
    EXPECT_EQ(Stats().Lose, 1);
    EXPECT_EQ(Stats().Win, 0);
    EXPECT_TRUE(Shown("PopupLoseChallenge/Dim"));
}

// Among the malformed answers are a bare true outside a list, a number or text in place of the
// boolean, and an accepted win with an extra argument. Among the refusals, a winner that is a
// number, is missing or is not in the room decides nothing either.
INSTANTIATE_TEST_SUITE_P(
    Tie, SilentAnswer,
    ::testing::Values(R"(true)", R"([])", R"([1])", R"(["true"])", R"([true,{"x":1}])", R"([false])", R"([false,"no"])",
                      R"([false,{"reason":5}])", R"([false,{"reason":"the match already has its result","winner":7}])",
                      R"([false,{"reason":"the match already has its result","winner":"stranger"}])",
                      R"([false,{"reason":"the match already has its result"}])",
                      R"([false,{"reason":"no record of this player's inputs"}])"));

// The rival's relayed win comes before the answer to ours (both cleared at once): one loss.
TEST_F(TieMatch, TheRivalsWinBeforeOurAnswerIsOneLoss) {
    StartSeeded();
    auto* win = ClearAndAskPopup();
    ASSERT_TRUE(win && win->Answered);
    auto answered = win->Answered;
    Server("win.games.response", {{"socketId", "rival"}});
    Step(0.5);
    // This late answer agrees with the loss already booked, so only the count can show whether it
    // was booked again.
    answered(Json::parse(R"([false,{"reason":"the match already has its result","winner":"rival"}])"));
    Step(1.0);
    EXPECT_EQ(Stats().Lose, 1);
    EXPECT_EQ(Stats().Win, 0);
    EXPECT_TRUE(Shown("PopupLoseChallenge/Dim"));
    EXPECT_FALSE(Shown("PopupWinChallenge/Dim"));
    EXPECT_EQ(Text("ChallengePanel/Panel/TxtConnection"), "") << "the wait is over";
}

// A server that deals no bottle answers no result: the win is booked as it is sent.
TEST_F(Match, WithoutADealtBottleTheWinIsBookedAsSent) {
    Connect("me");
    SignIn();
    StartMatch(5, 0);
    // StartMatch sends no seed, so the win is booked within the fifth clear itself; no frame
    // passes before the check.
    Eat(5);
    EXPECT_EQ(Stats().Win, 1);
}

TEST_F(Match, TheResultsMenuClearsTheRoomAndReturnsToTheLobby) {
    Connect("me");
    StartMatch(12, 0);
    Server("lose.games.response", {{"socketId", "rival"}});
    Step(0.5);
    ASSERT_TRUE(ClickAndSettle("PopupWinChallenge/Dim/Box/Menu"));
    EXPECT_EQ(Scene(), "OnlineScene");
    EXPECT_EQ(RoomManager::RoomStatus(), Online::RoomStatus::NONE);
    // The fallback "?" tells an unset room string from an empty one: leaving must store an empty
    // string.
    EXPECT_EQ(RoomManager::RoomInfo().value_or("?"), "");
}

TEST_F(Match, TheBotsClearedBoardSendsTheWinAndShowsTheWinPopup) {
    AutoPlay = true;
    Connect("me");
    SignIn();
    StartMatch(6, 2);
    // The bot may win or lose, so the wait ends on either popup and gives up after 600 s of game
    // time. The branches below check the matching event, and both outcomes must leave the room and
    // book one result.
    ASSERT_TRUE(StepUntil([&] { return Shown("PopupWinChallenge/Dim") || Shown("PopupLoseChallenge/Dim"); }, 600.0));
    if (Shown("PopupWinChallenge/Dim")) {
        EXPECT_NE(socket->Last("win.games"), nullptr);
        EXPECT_EQ(Stats().Star, 3);
    } else {
        EXPECT_NE(socket->Last("lose.games"), nullptr);
        EXPECT_EQ(RoomManager::SocketWin().value_or(""), "rival");
    }
    EXPECT_NE(socket->Last("leave.games"), nullptr);
    EXPECT_EQ(Stats().Win + Stats().Lose, 1);
}

TEST_F(Match, QuittingDuringAMatchBooksTheLossAtTheNextStart) {
    Connect("me");
    SignIn();
    Player::PlayerManager::SetChallenge({0, 0, 5, 0});
    StartMatch(12, 1);
    // Quitting only stores a flag and the room's mode. The mode is needed because the stake is
    // worked out at the next start, when the room is gone.
    Online::GameHandle::OnApplicationQuit();
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("quit_challenge"), 1);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("mode_challenge"), 1);
    EXPECT_EQ(Stats().Lose, 0) << "booked only at the next start";
    Engine::Log::Capture log;
    Load("LoadingScene");
    EXPECT_TRUE(log.Contains("YOU ARE QUIT CHALLENGE"));
    EXPECT_EQ(Stats().Lose, 1);
    // Mode 1 costs 2 stars, so the 5 saved before the match become 3.
    EXPECT_EQ(Stats().Star, 3);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("quit_challenge"), 0);
    // The menu says what was booked, once.
    ASSERT_TRUE(StepUntil([&] { return Scene() == "MenuScene"; }, 10.0));
    Step(0.5);
    ASSERT_TRUE(Shown("PopupUI/Dim/Box"));
    EXPECT_EQ(Text("PopupUI/Dim/Box/Message"), Online::GameHandle::PenaltyNotice(2));
    EXPECT_NE(Online::GameHandle::PenaltyNotice(2).find("-2 stars"), std::string::npos);
    // The flag was cleared by the first start, so loading again finds nothing to book and the menu
    // has no notice to show.
    Load("LoadingScene");
    EXPECT_EQ(Stats().Lose, 1) << "booked once";
    ASSERT_TRUE(StepUntil([&] { return Scene() == "MenuScene"; }, 10.0));
    Step(0.5);
    EXPECT_FALSE(Shown("PopupUI/Dim/Box")) << "told once";
}

TEST_F(Match, QuittingOutsideAMatchBooksNothing) {
    Connect("me");
    SignIn();
    Load("OnlineScene");
    Online::GameHandle::OnApplicationQuit();
    // The first quit happened in the lobby; this one happens on the match scene but in single
    // play, so being on that scene is not enough to count as a match.
    Puzzle::GameContext::GameMode() = Puzzle::GameDifficult::Easy;
    Load("MainGameScene");
    Online::GameHandle::OnApplicationQuit();
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("quit_challenge"), 0);
}

TEST(WinRate, SinglePrecisionRoundedHalfToEven) {
    struct Case {
        int win, lose, rate;
    };
    // Exact halves go to the even neighbour: 1 of 8 is 12.5 and gives 12, 5 of 8 is 62.5 and gives
    // 62, 3 of 8 is 37.5 and gives 38, 1 of 200 is 0.5 and gives 0, and 3 of 200 is 1.5 and gives
    // 2. No matches at all gives 0 instead of a division by zero.
    for (const Case c : {Case{1, 7, 12}, Case{0, 0, 0}, Case{1, 1, 50}, Case{1, 2, 33}, Case{2, 1, 67},
                         Case{5, 3, 62}, Case{3, 5, 38}, Case{1, 199, 0}, Case{3, 197, 2}})
        EXPECT_EQ(Online::PopupProfileChallenge::WinRate(c.win, c.lose), c.rate) << c.win << "/" << c.lose;
}

// The headless bot's --match: a join code the room-code field could not hold whole is refused
// up front, not typed in cut short or sent as bytes no JSON body can carry.
TEST(MatchMode, AcceptsTheThreeFormsAndRefusesACodeTheFieldCannotHold) {
    struct Case {
        std::string match;
        bool ok;
    };
    // The limit is six characters, not bytes: the accented code is six characters in ten bytes and
    // passes, while seven digits do not. \xab alone and \xc3 without a following byte are not
    // valid UTF-8. The literal is split after \xab because the hex escape would otherwise swallow
    // the digits 456.
    for (const Case& c : {Case{"quick", true}, Case{"host", true}, Case{"join:123456", true}, Case{"join:8", true},
                          Case{"join:\u00e9t\u00e9\u00e9t\u00e9", true}, Case{"", false}, Case{"join", false},
                          Case{"join:", false}, Case{"hosting", false}, Case{"join:1234567", false},
                          Case{"join:12\xab" "456", false}, Case{"join:\xc3", false}}) {
        std::string error;
        EXPECT_EQ(Online::ParseMatchMode(c.match, error), c.ok) << c.match;
        // The message is filled exactly when the mode is refused, so a caller can rely on either
        // sign.
        EXPECT_EQ(error.empty(), c.ok) << c.match << ": " << error;
    }
}

TEST_F(Match, TheProfileShowsTheSavedOnlineStatistics) {
    Connect();
    SignIn();
    // Saved before the lobby loads and the profile opens. One win and seven losses make 12.5
    // percent, shown as 12 by the rounding tested above; coins are stored through a separate call.
    Player::PlayerManager::SetChallenge({1, 7, 9, 0});
    Player::PlayerManager::SetCoin(14);
    Load("OnlineScene");
    ASSERT_TRUE(ClickAndSettle("Profile"));
    EXPECT_EQ(Text("PopupProfileChallenge/Dim/Box/TxtWin"), "Win : 1");
    EXPECT_EQ(Text("PopupProfileChallenge/Dim/Box/TxtLose"), "Lose : 7");
    EXPECT_EQ(Text("PopupProfileChallenge/Dim/Box/TxtWinRate"), "Win Rate : 12%");
    EXPECT_EQ(Text("PopupProfileChallenge/Dim/Box/TxtStar"), "9");
    EXPECT_EQ(Text("PopupProfileChallenge/Dim/Box/TxtCoin"), "14");
}

}  // namespace
}  // namespace OnlineTest
