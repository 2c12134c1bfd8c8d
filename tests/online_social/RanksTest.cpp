// Leaderboards, the difficulty screen's top cards, player pictures and challenge invitations
// over a scripted session.
#include "online/OnlinePopups.h"
#include "online/social/PopupChallengeMe.h"
#include "online/social/PopupRanks.h"
#include "online/social/PutRank.h"
#include "screens/menus/TopCards.h"
#include "tests/online_social/SocialFixture.h"

namespace SocialTest {
namespace {

using Json = nlohmann::ordered_json;

// Opens the leaderboard through the ranks service, as the trophy does, and answers its requests by
// hand over the scripted link. The difficulty set in GameContext decides which list is asked for,
// and received rows are kept in RankCache beyond the scene.
class Leaderboards : public SocialFixture {
protected:
    const char* Box = "PopupRanks/Dim/Box";
    int Rows() { return Online::PopupRanks::Instance()->Parts.Grid->RowCount(); }
    void Open() {
        // The half second lets the popup finish opening before a test reads it or clicks in it.
        ranks.OpenRankings();
        Step(0.5);
    }
};

TEST_F(Leaderboards, OwnRowWithoutNumberThenTheAnswerNumberedOnceEvenWhenAskedTwice) {
    SignIn();
    Load("ModeScene");
    Open();
    EXPECT_TRUE(Shown("PopupRanks/Dim/Box/Own/YourRank"));
    EXPECT_FALSE(Shown("PopupRanks/Dim/Box/Own/YourRank/Stt")) << "the own row shows no position";
    EXPECT_EQ(Text("PopupRanks/Dim/Box/Own/YourRank/Username"), "Blue42");
    EXPECT_FALSE(Shown("PopupRanks/Dim/Box/Login"));
    ASSERT_EQ(link.Count("list.ranks"), 1);
    // The mode number in the request and the suffix of the answer event differ by one: mode 0 is
    // answered on list.ranks.response.1, mode 1 on .2 and mode 3 on .4.
    EXPECT_EQ(link.Last("list.ranks")->Body, (Json{{"mode", 0}}));
    EXPECT_TRUE(Shown("PopupRanks/Dim/Box/Loading"));

    // Reopened before the answer: asked again; two answers must not add the rows twice.
    ASSERT_TRUE(ClickAndSettle("PopupRanks/Dim/Box/Exit"));
    Open();
    EXPECT_EQ(link.Count("list.ranks"), 2);
    const auto rows = List({Record("a", "Ann", 9), Record("b", "Bob", 7), Record("c", "Cid", 3)});
    ASSERT_TRUE(link.Answer("list.ranks.response.1", rows));
    // Both requests get the full list. The second answer must not append to the grid or to the
    // cache, or six rows would show.
    ASSERT_TRUE(link.Answer("list.ranks.response.1", rows));
    Step(0.2);
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Online::RankCache::EasyCacheList().size(), 3u);
    EXPECT_FALSE(Shown("PopupRanks/Dim/Box/Loading"));
    EXPECT_EQ(Text("PopupRanks/Dim/Box/List/Content/Row1/Stt"), "1");
    EXPECT_EQ(Text("PopupRanks/Dim/Box/List/Content/Row1/Username"), "Ann");
    EXPECT_EQ(Text("PopupRanks/Dim/Box/List/Content/Row1/Level"), "Level: 9");
    EXPECT_EQ(Text("PopupRanks/Dim/Box/List/Content/Row3/Time"), "Time: 30s");
    EXPECT_EQ(Text("PopupRanks/Dim/Box/List/Content/Row3/Stt"), "3");

    // Reopened in the scene: nothing asked; after a scene load the rows come from the cache.
    Open();
    Load("ModeScene");
    Open();
    // Still the two requests from before the answer. The scene load destroys the popup and its
    // grid, so the three rows counted next must have been rebuilt from the cache.
    EXPECT_EQ(link.Count("list.ranks"), 2);
    EXPECT_EQ(Rows(), 3);
}

// The server marks rows whose totals replays back; only an exact true marks one, and an old
// server's rows (no member) are unmarked.
TEST_F(Leaderboards, RowsTheServerVerifiedAreMarkedAndNoOthers) {
    Load("ModeScene");
    Open();
    Json rows = List({Record("a", "Ann", 9), Record("b", "Bob", 7), Record("c", "Cid", 5), Record("d", "Dee", 4),
                      Record("e", "Eko", 3), Record("f", "Fay", 2)});
    // Rows 1 to 5 take these values in order and row 6 gets no member at all. The string "true"
    // and the number 1 must not be converted to a yes, so one row in six is marked.
    const Json marks[] = {true, false, "true", 1, nullptr};
    for (size_t i = 0; i < std::size(marks); ++i) rows["list"][i]["Verified"] = marks[i];
    ASSERT_TRUE(link.Answer("list.ranks.response.1", rows));
    Step(0.2);
    ASSERT_EQ(Rows(), 6);
    const std::string row = "PopupRanks/Dim/Box/List/Content/Row";
    EXPECT_TRUE(Shown(row + "1/Verified"));
    for (int i = 2; i <= 6; ++i) EXPECT_FALSE(Shown(row + std::to_string(i) + "/Verified")) << "row " << i;
    EXPECT_FALSE(Shown("PopupRanks/Dim/Box/Own/YourRank/Verified"));
    // From the cache after a scene load, the same marks.
    Load("ModeScene");
    Open();
    // The mark has to be stored with the cached record, since no new answer arrives after this
    // load.
    EXPECT_TRUE(Shown(row + "1/Verified"));
    EXPECT_FALSE(Shown(row + "2/Verified"));
}

// put.replay: a win's replay goes as base64 with the player's id; whatever the server answers,
// the client reads it as one of four verdicts and never takes a malformed answer for a yes.
TEST(ReplayAnswers, EveryAnswerReadsAsOneVerdict) {
    using Kind = Online::ReplayAnswer::Kind;
    // The first element decides, and it must be a real boolean: true reads as Kept, false as
    // Refused, and other types, an empty array or a value that is no array as Unreadable. The
    // reason "already kept" turns a refusal into AlreadyKept. A reason that is not a string is
    // dropped without changing the verdict.
    struct Case {
        const char* Args;
        Kind Want;
        const char* Reason;
    };
    const Case cases[] = {
        {R"([true])", Kind::Kept, ""},
        {R"([true, {"token": "t"}])", Kind::Kept, ""},
        {R"([false, {"reason": "not verified: not a win"}])", Kind::Refused, "not verified: not a win"},
        {R"([false, {"reason": "already kept"}])", Kind::AlreadyKept, "already kept"},
        {R"([false])", Kind::Refused, ""},
        {R"([false, {"reason": 7}])", Kind::Refused, ""},
        {R"([false, "why"])", Kind::Refused, ""},
        {R"(["true"])", Kind::Unreadable, ""},
        {R"([1])", Kind::Unreadable, ""},
        {R"([])", Kind::Unreadable, ""},
        {R"({"ok": true})", Kind::Unreadable, ""},
        {R"(null)", Kind::Unreadable, ""},
        {R"([null, true])", Kind::Unreadable, ""},
    };
    for (const Case& c : cases) {
        const auto a = Online::DecodeReplayAnswer(Json::parse(c.Args));
        EXPECT_EQ(a.What, c.Want) << c.Args;
        EXPECT_EQ(a.Reason, c.Reason) << c.Args;
    }
    // A reason of 5000 letters is cut to the limit and the answer still counts, so a long text
    // from the server cannot grow what the client keeps.
    const auto longer = Online::DecodeReplayAnswer(Json::array({false, {{"reason", std::string(5000, 'x')}}}));
    EXPECT_EQ(longer.Reason.size(), Online::MaxReplayReason);
}

TEST_F(Leaderboards, AWinsReplayGoesAsBase64AndItsAnswerIsRead) {
    auto& client = Online::GameServerClient::Get();
    std::vector<Online::ReplayAnswer> heard;
    // The length is given because the bytes contain a zero, at which a plain C string would end
    // after five. Seven bytes make two groups of three and one left over, hence the "==" at the
    // end of the base64 text.
    const std::string bytes("CAPR\x01\x00\xff", 7);
    client.PutReplay("me", bytes, [&](const Online::ReplayAnswer& a) { heard.push_back(a); });
    client.PutReplay("", bytes, [&](const Online::ReplayAnswer& a) { heard.push_back(a); });   // no id: nothing sent
    ASSERT_EQ(link.Count("put.replay"), 1);
    EXPECT_EQ(link.Last("put.replay")->Body, (Json{{"FbId", "me"}, {"replay", "Q0FQUgEA/w=="}}));
    ASSERT_EQ(link.Pending.size(), 1u);
    // The same callback is run twice with different answers, the first malformed. Each run is
    // reported, and the unreadable one does not spoil the next.
    link.Pending[0](Json::parse(R"(["yes"])"));
    link.Pending[0](Json::parse(R"([true])"));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].What, Online::ReplayAnswer::Kind::Unreadable);
    EXPECT_EQ(heard[1].What, Online::ReplayAnswer::Kind::Kept);
    link.Connected = false;
    // Nothing is queued for later here, and the empty callback must not be called.
    client.PutReplay("me", bytes, nullptr);
    EXPECT_EQ(link.Count("put.replay"), 1) << "dropped while disconnected";
}

// A racer's inputs go as the match runs: at most every quarter second, at most 64 a batch, in
// order, all of them before the result; a game that changes under the stream stops it.
TEST_F(Leaderboards, ARacersInputsAreStreamedInSmallBatchesAndAllBeforeTheResult) {
    auto& client = Online::GameServerClient::Get();
    std::vector<Rules::TimedInput> game;
    bool playing = true;
    // The client gets a function that looks the inputs up at each call instead of a copy, so
    // inputs added later are found. Returning null says there is no game at the moment, which is
    // different from a game with no inputs.
    client.BeginRace("r_me_10_0_2_123456", [&]() -> const std::vector<Rules::TimedInput>* { return playing ? &game : nullptr; });
    // Collects the input batches in sending order and leaves out other events, so the counts below
    // are batches and not messages in general.
    auto sent = [&] {
        std::vector<Json> batches;
        for (const auto& e : link.Emitted)
            if (e.Event == "input.games") batches.push_back(e.Body);
        return batches;
    };
    client.StreamInputs(0.0);
    EXPECT_TRUE(sent().empty()) << "nothing to send yet";
    game.push_back({30, Rules::Input::Left});
    game.push_back({31, Rules::Input::RotateCw});
    // The same time as the empty call before it, yet it sends: a call that found nothing does not
    // start the quarter-second pause.
    client.StreamInputs(0.0);
    ASSERT_EQ(sent().size(), 1u);
    // Each input is a pair of step and input code; this pins Left to 0 and RotateCw to 2 on the
    // wire.
    EXPECT_EQ(sent()[0], (Json{{"room", "r_me_10_0_2_123456"}, {"inputs", {{30, 0}, {31, 2}}}}));
    game.push_back({40, Rules::Input::Down});
    client.StreamInputs(0.2);
    EXPECT_EQ(sent().size(), 1u) << "a quarter second has not passed";
    // With the input at step 40 still held back, 130 inputs are waiting. One call sends them as
    // 64, 64 and 2, which makes three more batches and four in total. Exactly 0.25 s after the
    // last batch is already enough.
    for (int i = 0; i < 129; ++i) game.push_back({50 + i * 8, Rules::Input::Right});
    client.StreamInputs(0.25);
    ASSERT_EQ(sent().size(), 4u);
    EXPECT_EQ(sent()[1]["inputs"].size(), 64u);
    // The held-back input leads the next batch, so the pause delays inputs but does not lose or
    // reorder them.
    EXPECT_EQ(sent()[1]["inputs"][0], (Json{40, 4}));
    EXPECT_EQ(sent()[3]["inputs"].size(), 2u);
    playing = false;
    client.StreamInputs(1.0);
    EXPECT_EQ(sent().size(), 4u) << "no game: nothing sent, nothing lost";
    playing = true;
    // No StreamInputs call follows this input. ReportResult itself has to flush it, since a win
    // that overtook the last inputs would reach the server before the moves that led to it.
    game.push_back({2000, Rules::Input::Left});
    client.ReportResult(std::string("r_me_10_0_2_123456"), true);
    ASSERT_GE(link.Emitted.size(), 3u);
    const auto& last = link.Emitted;
    // Counts from the end of the log: the flushed inputs are third from last and the win second
    // from last, with one more message after it. The race is then over and Racing turns false.
    EXPECT_EQ(last[last.size() - 3].Event, "input.games") << "the last inputs go before the win";
    EXPECT_EQ(last[last.size() - 3].Body["inputs"], (Json{{2000, 0}}));
    EXPECT_EQ(last[last.size() - 2].Event, "win.games");
    EXPECT_FALSE(client.Racing());

    // Another game under a running stream (steps that do not continue it): the stream stops.
    game.assign({{5, Rules::Input::Left}});
    client.BeginRace("r_me_10_0_2_123456", [&]() -> const std::vector<Rules::TimedInput>* { return &game; });
    client.StreamInputs(std::nullopt);
    // The replacement is longer than what was already streamed, so its length alone would not
    // reveal the change. Its next input is at step 2, though, before the step 5 already sent. The
    // client must end the race instead of sending a mixture of two games.
    game.assign({{1, Rules::Input::Right}, {2, Rules::Input::Left}});
    // Counted after the first stream call, so the comparison covers the exchanged game alone.
    const size_t before = sent().size();
    client.StreamInputs(std::nullopt);
    EXPECT_EQ(sent().size(), before);
    EXPECT_FALSE(client.Racing());
}

TEST(RaceRefusals, OnlyARoomAndAReasonAreRead) {
    using Kind = Online::RaceRefusal::Kind;
    const auto ok = Online::DecodeRaceRefusal(Kind::Win, Json{{"room", "r"}, {"reason", "9 viruses left at step 40"}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->Reason, "9 viruses left at step 40");
    // Both members must be strings and of bounded length. Unlike the reason of a replay answer,
    // which is cut, an overlong room or reason here makes the whole message unreadable.
    for (const Json& bad : {Json(nullptr), Json("x"), Json{{"room", "r"}}, Json{{"reason", "why"}},
                            Json{{"room", 5}, {"reason", "why"}}, Json{{"room", "r"}, {"reason", Json::array()}},
                            Json{{"room", "r"}, {"reason", std::string(5000, 'x')}},
                            Json{{"room", std::string(5000, 'r')}, {"reason", "why"}}})
        EXPECT_FALSE(Online::DecodeRaceRefusal(Kind::Stream, bad)) << bad.dump().substr(0, 60);
}

// A list asked for offline says why it is empty, is sent once a connection comes, and a wait
// that no answer ends stops its hourglass with a message; an empty answer says so.
TEST_F(Leaderboards, AWaitSaysHowTheConnectionStandsAndEndsWithAMessage) {
    const std::string note = std::string(Box) + "/WaitNote/Text";
    link.Connected = false;
    Load("ModeScene");
    Open();
    // Nothing goes out while offline, but the request is remembered: the hourglass runs together
    // with a note that explains the wait.
    EXPECT_EQ(link.Count("list.ranks"), 0);
    EXPECT_TRUE(Shown(std::string(Box) + "/Loading")) << "it still waits";
    EXPECT_EQ(Text(note), Online::PopupRoomList::UnreachableText);
    link.Connected = true;
    Step(0.2);
    EXPECT_EQ(link.Count("list.ranks"), 1) << "sent once the connection came";
    EXPECT_FALSE(Shown(note));
    // The connection is up now but no answer comes, so the wait ends with NoAnswerText and not
    // with the offline message.
    Step(Screens::WaitNote::Timeout);
    EXPECT_FALSE(Shown(std::string(Box) + "/Loading"));
    EXPECT_EQ(Text(note), Screens::WaitNote::NoAnswerText);
    EXPECT_TRUE(Engine::UiTest::IsClickable(app, std::string(Box) + "/Exit")) << "the player can always close it";

    // Answers that are not a list of records add no rows and leave no hourglass running.
    for (const Json& hostile : {Json{{"list", "not a list"}}, Json::array({1, 2}), Json{{"list", Json::array({7, "x"})}}}) {
        SCOPED_TRACE(hostile.dump());
        ASSERT_TRUE(ClickAndSettle(std::string(Box) + "/Exit"));
        Open();
        ASSERT_TRUE(link.Answer("list.ranks.response.1", hostile));
        // Waits past the timeout, because such an answer may be taken as an empty list or be
        // ignored until the wait runs out. Either message is accepted, but no row and no running
        // hourglass.
        Step(Screens::WaitNote::Timeout + 0.5);
        EXPECT_EQ(Rows(), 0);
        EXPECT_FALSE(Shown(std::string(Box) + "/Loading"));
        EXPECT_TRUE(Text(note) == Online::PopupRanks::EmptyText || Text(note) == Screens::WaitNote::NoAnswerText)
            << Text(note);
    }

    // Reopened: asked again; an empty answer is said, not left spinning.
    ASSERT_TRUE(ClickAndSettle(std::string(Box) + "/Exit"));
    Open();
    // One request after the connection came, three from the loop and this one make five; none of
    // the earlier answers may have been cached.
    EXPECT_EQ(link.Count("list.ranks"), 5);
    EXPECT_TRUE(Shown(std::string(Box) + "/Loading"));
    ASSERT_TRUE(link.Answer("list.ranks.response.1", List({})));
    Step(0.2);
    EXPECT_FALSE(Shown(std::string(Box) + "/Loading"));
    EXPECT_EQ(Text(note), Online::PopupRanks::EmptyText);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(Leaderboards, EachDifficultyAsksItsOwnListOnItsOwnAnswerEvent) {
    Load("ModeScene");
    Open();
    // The first Easy request stays unanswered on purpose, so that the Normal answer arrives while
    // both lists have been asked for and could be confused.
    Puzzle::GameContext::GameNormal();
    Load("ModeScene");
    Open();
    ASSERT_EQ(link.Count("list.ranks"), 2);
    EXPECT_EQ(link.Last("list.ranks")->Body, (Json{{"mode", 1}}));
    ASSERT_TRUE(link.Answer("list.ranks.response.2", List({Record("n", "Nia")})));
    EXPECT_EQ(Online::RankCache::NormalCacheList().size(), 1u);
    EXPECT_TRUE(Online::RankCache::EasyCacheList().empty()) << "the Easy answer has its own event";
    // Answer reports whether someone listens for the event. False here means that handlers are
    // added with the request for a list and not for all lists in advance.
    EXPECT_FALSE(link.Answer("list.ranks.response.4", List({})));  // nothing asked for online yet
    // An empty answer is said but not kept: the next opening asks again.
    Puzzle::GameContext::GameEasy();
    Load("ModeScene");
    Open();
    ASSERT_TRUE(link.Answer("list.ranks.response.1", List({})));
    EXPECT_EQ(Text("PopupRanks/Dim/Box/WaitNote/Text"), Online::PopupRanks::EmptyText);
    Open();
    // Easy was asked for at the start and again after returning to it, Normal once in between, and
    // this opening makes the fourth request because the empty answer left nothing in the cache.
    EXPECT_EQ(link.Count("list.ranks"), 4);
}

TEST_F(Leaderboards, SignedOutShowsTheLoginWhichUploadsTheRecordAndShowsTheOwnRow) {
    Load("ModeScene");
    Open();
    EXPECT_FALSE(Shown("PopupRanks/Dim/Box/Own"));
    ASSERT_TRUE(ClickAndSettle("PopupRanks/Dim/Box/Login"));
    EXPECT_TRUE(Heard_("login"));
    // The own row replaces the login in the popup that is already open, without reopening it.
    EXPECT_TRUE(Shown("PopupRanks/Dim/Box/Own/YourRank"));
    ASSERT_EQ(link.Count("put.ranks"), 1);
    // The uploaded record must carry the id the login has just given, so the upload has to come
    // after the id is set.
    EXPECT_EQ(link.Last("put.ranks")->Body["FbId"], "fb-1");
}

// A reinstall's connection is read-only (its CONNECT answer says so): its upload is refused,
// and the player is told why, once a run.
TEST_F(Leaderboards, AnUploadOfAReadOnlyPlayerSaysWhyOnce) {
    Load("ModeScene");
    Open();
    ASSERT_TRUE(ClickAndSettle("PopupRanks/Dim/Box/Login"));
    ASSERT_EQ(link.Count("put.ranks"), 1);
    EXPECT_FALSE(Shown("PopupUI/Dim/Box/Message"));   // a connection that may write
    // Set after the first upload, so the same player is seen first with a connection that may
    // write and then with one that may not.
    link.ReadOnly = true;
    Online::PutRank::Put();
    Step(0.2);
    EXPECT_EQ(link.Count("put.ranks"), 2);   // sent all the same: the server decides
    ASSERT_TRUE(Shown("PopupUI/Dim/Box/Message"));
    EXPECT_EQ(Text("PopupUI/Dim/Box/Message"), Online::ReadOnlyText);
    // The message is closed and given half a second to go, so that a message seen after the third
    // upload could only be a new one.
    Screens::PopupUI::Instance()->Hide();
    Step(0.5);
    Online::PutRank::Put();
    Step(0.2);
    EXPECT_FALSE(Shown("PopupUI/Dim/Box/Message"));
}

TEST_F(Leaderboards, OnlineBoardShowsWinsLossesAndStars) {
    Puzzle::GameContext::GameChallenge();
    Load("OnlineScene");
    // The same call as in the single-player tests; challenge mode leads it to another popup,
    // PopupRankChallenge, with its own columns and its own cache.
    ranks.OpenRankings();  // the lobby's trophy
    Step(0.5);
    EXPECT_TRUE(Shown("PopupRankChallenge/Dim/Box"));
    EXPECT_EQ(link.Last("list.ranks")->Body, (Json{{"mode", 3}}));
    ASSERT_TRUE(link.Answer("list.ranks.response.4", List({Record("w", "Wu", 5)})));
    EXPECT_EQ(Text("PopupRankChallenge/Dim/Box/List/Content/Row1/Win"), "Win: 5");
    EXPECT_EQ(Text("PopupRankChallenge/Dim/Box/List/Content/Row1/Lose"), "Lose: 1");
    // Three stars for each of the 5 wins; the one loss takes nothing away.
    EXPECT_EQ(Text("PopupRankChallenge/Dim/Box/List/Content/Row1/Star"), "15");
    EXPECT_EQ(Online::RankCache::ChallengeCacheList().size(), 1u);
}

// ---- top cards --------------------------------------------------------------------------------

class TopCards : public SocialFixture {};

TEST_F(TopCards, AskedOnceFilledFromTheAnswerAndAskedAgainAfterAFinishedLevel) {
    Load("ModeScene");
    EXPECT_EQ(link.Count("top.ranks"), 1);
    EXPECT_EQ(link.Count("topScore.ranks"), 1);
    EXPECT_EQ(link.Last("top.ranks")->Body, (Json{{"mode", 0}}));
    EXPECT_TRUE(Shown("Cards/Top1/Loading"));
    // Ann leads by level and Bob by score, and the two requests are answered with different
    // leaders, so a card filled from the wrong answer would show the wrong name or score.
    Player::PlayerData best = Record("a", "Ann", 12), second = Record("b", "Bob", 4);
    best.CountryName = "United States";
    second.ModeEasy.Score = 77;
    ASSERT_TRUE(link.Answer("top.ranks.response", JsonUtils::ToJson(Screens::ResponseTopPlayer{{best, second}})));
    ASSERT_TRUE(link.Answer("topScore.ranks.response", JsonUtils::ToJson(Screens::ResponseTopScorePlayer{second})));
    Step(0.1);
    EXPECT_EQ(Text("Cards/Top1/Info/Username"), "Ann");
    EXPECT_EQ(Text("Cards/Top1/Info/Level"), "Level: 12");
    EXPECT_EQ(Text("Cards/Top2/Info/Username"), "Bob");
    EXPECT_EQ(Text("Cards/TopScore/Info/Score"), "Score: 77");
    // The country card has no request of its own: it takes the country of the first player in the
    // top.ranks answer.
    EXPECT_EQ(Text("Cards/TopCountry/Info/CountryName"), "United States");
    EXPECT_EQ(Engine::UiTest::Find(app, "Cards/TopCountry/Info/Flag")->Get<Engine::UiImage>()->SpriteName(), "Flags/us");
    ASSERT_TRUE(Online::RankCache::Top1Player());
    EXPECT_EQ(Online::RankCache::Top1Player()->Username, "Ann");

    // Back and in again: the cards come from the cache.
    Load("MenuScene");
    Load("ModeScene");
    EXPECT_EQ(link.Count("top.ranks"), 1);
    EXPECT_EQ(Text("Cards/Top2/Info/Username"), "Bob");
    // A finished level's Menu clears the mark: the next visit asks again.
    ranks.SetTopReload(false);
    Load("ModeScene");
    EXPECT_EQ(link.Count("top.ranks"), 2);
    EXPECT_EQ(link.Count("topScore.ranks"), 2);
}

TEST_F(TopCards, ASingleEntryLeavesTheSecondCardLoadingAndChallengeHasNoSlots) {
    Load("ModeScene");
    ASSERT_TRUE(link.Answer("top.ranks.response", JsonUtils::ToJson(Screens::ResponseTopPlayer{{Record("a", "Ann")}})));
    Step(0.1);
    EXPECT_EQ(Text("Cards/Top1/Info/Username"), "Ann");
    // A list with one entry is a complete answer. The second card must stop waiting and say that
    // nobody is there, instead of running its hourglass for a player who will not come.
    EXPECT_FALSE(Shown("Cards/Top2/Loading")) << "the answer came: no second player, no hourglass";
    EXPECT_EQ(Text("Cards/Top2/WaitNote/Text"), Screens::TopCard::NobodyText);
    Puzzle::GameContext::GameChallenge();
    // Challenge mode has no place to store top players or the mark, so both calls are ignored: the
    // getters give nothing and false. Back in Easy the mark is still true from the first load,
    // which shows that it is kept per difficulty.
    ranks.SetTopPlayer({{Record("x", "X")}});
    ranks.SetTopReload(true);
    EXPECT_FALSE(ranks.GetTopPlayer());
    EXPECT_FALSE(ranks.IsReload());
    Puzzle::GameContext::GameEasy();
    EXPECT_TRUE(ranks.IsReload());
}

TEST_F(TopCards, NothingIsAskedWithoutAConnectionTheCardsSayWhyAndAskOnceConnected) {
    link.Connected = false;
    Load("ModeScene");
    // Checks the whole log and not one event, so an unexpected message of another kind would fail
    // here too.
    EXPECT_TRUE(link.Emitted.empty());
    EXPECT_FALSE(Shown("Cards/Top1/Loading"));
    EXPECT_EQ(Text("Cards/Top1/WaitNote/Text"), Online::PopupRoomList::UnreachableText);
    EXPECT_EQ(Text("Cards/TopScore/WaitNote/Text"), Online::PopupRoomList::UnreachableText);
    link.Connected = true;
    // The scene is not loaded again: the waiting cards notice the connection by themselves, send
    // both requests and replace the note with the hourglass.
    Step(0.2);
    EXPECT_EQ(link.Count("top.ranks"), 1);
    EXPECT_EQ(link.Count("topScore.ranks"), 1);
    EXPECT_TRUE(Shown("Cards/Top1/Loading"));
    EXPECT_FALSE(Shown("Cards/Top1/WaitNote/Text"));
}

// ---- pictures ---------------------------------------------------------------------------------

class Avatars : public SocialFixture {
protected:
    std::vector<std::string> urls;
    std::vector<std::function<void(const std::string&)>> pending;
    void SetUp() override {
        SocialFixture::SetUp();
        Online::AvatarCache::AddressTemplate() = "http://127.0.0.1:9/avatar/{id}";
        // Records each address and keeps its callback unanswered, so a test decides when and in
        // which order pictures arrive and can look at the rows before that.
        Online::AvatarCache::SetDownloader([this](const std::string& url, auto done) {
            urls.push_back(url);
            pending.push_back(std::move(done));
        });
    }
    std::string Sprite(const std::string& path) {
        return Engine::UiTest::Find(app, path)->Get<Engine::UiImage>()->SpriteName();
    }
};

TEST_F(Avatars, TwoRowsOfOnePlayerDownloadItsPictureOnceAndShowItOnBoth) {
    Load("ModeScene");
    ranks.OpenRankings();
    Step(0.2);
    ASSERT_TRUE(link.Answer("list.ranks.response.1", List({Record("p 1/ü", "Ann"), Record("p 1/ü", "Ann"), Record("q", "Q")})));
    // Three rows but two different players. The second row of the same id has to join the download
    // in progress instead of starting another.
    ASSERT_EQ(urls.size(), 2u);
    // The id is percent-encoded as bytes: the space becomes %20, the slash %2F so that it cannot
    // split the path, and "ü" its two UTF-8 bytes %C3%BC.
    EXPECT_EQ(urls[0], "http://127.0.0.1:9/avatar/p%201%2F%C3%BC");
    EXPECT_EQ(Sprite("PopupRanks/Dim/Box/List/Content/Row1/Avatar"), "avatar_default");
    pending[0]("web:p1");
    pending[1]("");  // nothing to show: the default stays that id's picture
    // One callback updates both rows that were waiting for this id, not just the one that started
    // the download.
    EXPECT_EQ(Sprite("PopupRanks/Dim/Box/List/Content/Row1/Avatar"), "web:p1");
    EXPECT_EQ(Sprite("PopupRanks/Dim/Box/List/Content/Row2/Avatar"), "web:p1");
    EXPECT_EQ(Sprite("PopupRanks/Dim/Box/List/Content/Row3/Avatar"), "avatar_default");
    // Later rows and cards take the cached pictures without downloading.
    Load("ModeScene");
    ranks.OpenRankings();
    Step(0.2);
    EXPECT_EQ(urls.size(), 2u);
    EXPECT_EQ(Sprite("PopupRanks/Dim/Box/List/Content/Row2/Avatar"), "web:p1");
    // The failed picture is remembered as well, which is why two entries are held and "q" is not
    // downloaded again after the scene load.
    EXPECT_EQ(Online::AvatarCache::UserCacheList().size(), 2u);
    // Without a template of its own the game server's pictures are used.
    Online::AvatarCache::AddressTemplate().clear();
    Online::AvatarCache::ServerAddress() = [] { return std::string("10.0.0.5:3000"); };
    // An empty template falls back to the address of the game server, with the same encoding of
    // the id.
    EXPECT_EQ(Online::AvatarCache::AddressOf("a b"), "http://10.0.0.5:3000/avatar/a%20b");
}

// ---- challenge invitations ----------------------------------------------------------------------

class ChallengeMe : public SocialFixture {
protected:
    void SetUp() override {
        SocialFixture::SetUp();
        SignIn();
        Load("MenuScene");
    }
    void Open() {
        ASSERT_TRUE(ClickAndSettle("Canvas/BottomBar/ChallengeMe"));
    }
};

// Follows one list through four situations: no room code, a valid code, a reloaded scene and a
// room that is gone. The code is read at the moment of the tap, so changing link.Code between taps
// is enough to switch from refusal to invitation and back.
TEST_F(ChallengeMe, InvitesAPlayerOnceWithTheRoomCodeAndAsksForARoomWithoutOne) {
    Open();
    ASSERT_EQ(link.Count("challenge.ranks"), 1);
    EXPECT_EQ(link.Last("challenge.ranks")->Body, (Json{{"FbId", "fb-me"}}));
    ASSERT_TRUE(link.Answer("challenge.ranks.response", List({Record("r1", "Rae"), Record("r2", "Sol")})));
    Step(0.2);
    EXPECT_EQ(Text("PopupChallengeMe/Dim/Box/List/Content/Row1/Username"), "Rae");

    // No room yet: the message, whose confirm leads to the lobby.
    ASSERT_TRUE(ClickAndSettle("PopupChallengeMe/Dim/Box/List/Content/Row1/Challenge"));
    EXPECT_EQ(Text("PopupUI/Dim/Box/Message"), "You must create room and get room code.");
    EXPECT_EQ(Text("PopupUI/Dim/Box/Title"), "");
    EXPECT_FALSE(Shown("PopupUI/Dim/Box/Buttons/No"));
    EXPECT_EQ(link.Count("invite.onesignal"), 0);
    // The refused tap must not mark the player as invited, or the button would be gone once there
    // is a room.
    EXPECT_TRUE(Shown("PopupChallengeMe/Dim/Box/List/Content/Row1/Challenge"));

    link.Code = "012345";
    // Both popups are hidden and given time to close, since the menu button clicked by Open lies
    // behind them.
    Online::PopupChallengeMe::Instance()->Hide();
    Screens::PopupUI::Instance()->Hide();
    Step(0.5);
    Open();
    ASSERT_TRUE(ClickAndSettle("PopupChallengeMe/Dim/Box/List/Content/Row1/Challenge"));
    ASSERT_EQ(link.Count("invite.onesignal"), 1);
    // The text is put together from the room code and the sender's name, while oneId is the push
    // id from the invited player's record and not their player id.
    EXPECT_EQ(link.Last("invite.onesignal")->Body,
              (Json{{"content", "Room Code : 012345 - Blue42 Challenge You!"}, {"oneId", "push-r1"}}));
    EXPECT_FALSE(Shown("PopupChallengeMe/Dim/Box/List/Content/Row1/Challenge"));
    EXPECT_TRUE(Shown("PopupChallengeMe/Dim/Box/List/Content/Row1/Sent")) << "the player is told it went";
    EXPECT_FALSE(Shown("PopupChallengeMe/Dim/Box/List/Content/Row2/Sent"));
    EXPECT_EQ(link.Count("challenge.ranks"), 1) << "loaded once per scene";

    // A second tap after another load of the menu does nothing: the row stays invited.
    Load("MenuScene");
    Open();
    // Answer succeeds only if the new scene has asked again. The rows are therefore built anew,
    // and the invited state has to come from a list that outlives the scene.
    ASSERT_TRUE(link.Answer("challenge.ranks.response", List({Record("r1", "Rae"), Record("r2", "Sol")})));
    Step(0.2);
    EXPECT_FALSE(Shown("PopupChallengeMe/Dim/Box/List/Content/Row1/Challenge"));
    EXPECT_TRUE(Shown("PopupChallengeMe/Dim/Box/List/Content/Row1/Sent")) << "still invited after a reload";
    Online::ChallengeMeItem* row =
        Engine::UiTest::Find(app, "PopupChallengeMe/Dim/Box/List/Content/Row1")->Get<Online::ChallengeMeItem>();
    // The button is hidden, so the handler is called directly. It must itself refuse a player who
    // was already invited.
    row->OnClickChallenge();
    EXPECT_EQ(link.Count("invite.onesignal"), 1);
    // The room gone (a finished match): the message again for another player.
    link.Code.clear();
    // Sol was not invited before, so the tap gets past the check for repeated invitations and
    // reaches the one for the room code.
    ASSERT_TRUE(ClickAndSettle("PopupChallengeMe/Dim/Box/List/Content/Row2/Challenge"));
    EXPECT_EQ(Text("PopupUI/Dim/Box/Message"), "You must create room and get room code.");
    EXPECT_TRUE(Shown("PopupUI/Dim/Box"));
    EXPECT_EQ(link.Count("invite.onesignal"), 1);
    ASSERT_TRUE(ClickAndSettle("PopupUI/Dim/Box/Buttons/Yes"));
    // The confirm button is the way out of the refusal: it leads to the lobby, where a room can be
    // created.
    EXPECT_EQ(Scene(), "OnlineScene");
}

TEST_F(ChallengeMe, OfflineTheListSaysWhyThenTimesOutAndAnEmptyAnswerIsSaid) {
    const std::string box = "PopupChallengeMe/Dim/Box";
    link.Connected = false;
    Open();
    EXPECT_EQ(link.Count("challenge.ranks"), 0);
    // Two different offline texts are involved: PopupRoomList's while the list is still waiting
    // and WaitNote's, checked below, once the time has run out.
    EXPECT_EQ(Text(box + "/WaitNote/Text"), Online::PopupRoomList::UnreachableText);
    Step(Screens::WaitNote::Timeout + 0.5);
    EXPECT_FALSE(Shown(box + "/Loading"));
    EXPECT_EQ(Text(box + "/WaitNote/Text"), Screens::WaitNote::UnreachableText);
    ASSERT_TRUE(ClickAndSettle(box + "/Exit"));
    link.Connected = true;
    Open();
    // The offline attempt sent nothing and left nothing marked as loaded, so reopening in the same
    // scene asks for the first time.
    EXPECT_EQ(link.Count("challenge.ranks"), 1);
    ASSERT_TRUE(link.Answer("challenge.ranks.response", List({})));
    Step(0.2);
    EXPECT_EQ(Text(box + "/WaitNote/Text"), Online::PopupChallengeMe::EmptyText);
    EXPECT_FALSE(Shown(box + "/Loading"));
}

TEST_F(ChallengeMe, InviteFriendsSignsInFirstWhenNeeded) {
    Open();
    ASSERT_TRUE(ClickAndSettle("PopupChallengeMe/Dim/Box/InviteFriend"));
    EXPECT_EQ(invites.Invitations, std::vector<std::string>{"Vorna, Best Puzzle Game For Free Time."});
    EXPECT_FALSE(Heard_("login"));
    Player::PlayerManager::SetFbId(std::string());
    // Drops what was heard so far, so that the order checked below comes from the second tap
    // alone.
    Heard.clear();
    ASSERT_TRUE(ClickAndSettle("PopupChallengeMe/Dim/Box/InviteFriend"));
    // Copied into a vector so that positions can be compared with a less-than sign. A missing
    // "invite" would be found at the end and pass that comparison; the count of invitations at the
    // bottom covers that case.
    const std::vector<std::string> order(Heard.begin(), Heard.end());
    ASSERT_GE(order.size(), 3u);
    const auto login = std::find(order.begin(), order.end(), "login");
    ASSERT_NE(login, order.end());
    EXPECT_LT(login, std::find(order.begin(), order.end(), "invite"));
    EXPECT_EQ(link.Count("put.ranks"), 1) << "the record goes up after the login";
    // The single tap both signs in and goes on to invite, so the player need not tap again after
    // the login.
    EXPECT_EQ(invites.Invitations.size(), 2u);
}

}  // namespace
}  // namespace SocialTest
