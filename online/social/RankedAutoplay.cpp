/*
 * Runs one ranked level from start to finish and reports where the record landed. The steps depend
 * on each other: connect, sign in, connect again as that player, play, wait for the booking and
 * the replay's answer, upload the record, then read the ranking. Each wait steps the app's frames
 * so that the network and the game go on, and the first step that fails sets Error and ends the
 * run.
 */
#include "online/social/RankedAutoplay.h"

#include "online/GameServerClient.h"
#include "online/SocketManager.h"
#include "online/social/SocialLink.h"
#include "puzzle/PuzzleEvents.h"
#include "screens/flow/SceneNames.h"
#include "screens/results/PopupWin.h"
#include "services/social/TavriFacebookManager.h"

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace Online {

namespace {
using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Steps frames, in real time for the network, until `done` or `seconds` pass.
template <class Pred>
bool stepUntil(Engine::App& app, Pred done, double seconds) {
    const auto start = Clock::now();
    // The condition is tested before the time, so one that already holds succeeds without a frame.
    // The limit counts real time, while each step advances the game by 25 ms and sleeps about 2
    // ms, so game time can run faster than the clock. A quit request also ends the wait as a
    // failure.
    while (!done()) {
        if (secondsSince(start) > seconds || app.QuitRequested()) return false;
        app.Step(1.f / 40.f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

// Each wait gets the whole connectTimeout anew, so a run may take several times that long. The
// play itself is not bound by it.
RankedAutoplayResult RunRankedAutoplay(Engine::App& app, Puzzle::GameDifficult mode, int level, uint64_t seed,
                                       double connectTimeout) {
    RankedAutoplayResult result;
    app.LoadScene(Screens::SceneNames::LoadingScene);
    auto onMenu = [&] { return app.ActiveScene().Name() == Screens::SceneNames::MenuScene; };
    if (!stepUntil(app, [&] { return onMenu() && SocketManager::IsConnected().load(); }, connectTimeout)) {
        result.Error = "could not reach the game server";
        return result;
    }
    bool signedIn = false;
    Tavri::TavriFacebookManager::Instance()->LoginFacebook([&] { signedIn = true; });
    // The callback alone is not enough: the player's record must also hold a non-empty id, which
    // the later steps compare against.
    if (!stepUntil(app, [&] { return signedIn; }, connectTimeout) || !IsSignedIn()) {
        result.Error = "the sign-in did not complete";
        return result;
    }

    // The session connects again to present the new id (and its token); the record must go
    // out on that connection, or the server takes it as nobody's or read-only.
    auto* session = SocketManager::Instance();
    const std::string own = OwnFbId();
    session->PresentPlayer();
    // Being connected does not suffice, as the connection may still be the one made before the
    // sign-in. The id it presented must be this player's.
    auto presentsPlayer = [&] { return SocketManager::IsConnected().load() && session->PresentedId() == own; };
    if (!stepUntil(app, presentsPlayer, connectTimeout)) {
        result.Error = "the game server did not take the signed-in player";
        return result;
    }
    // The win sends its replay as it ends (see DecorateMatch); its answer is waited for below.
    std::optional<ReplayAnswer> replayAnswer;
    // Subscribed before the play starts, because the answer may arrive while RunAutoplay is still
    // stepping frames.
    Puzzle::ScopedSubscription<const ReplayAnswer&> replayHeard(
        GameServerClient::Of(app).Events().ReplayAnswered, [&](const ReplayAnswer& a) { replayAnswer = a; });
    result.Play = Puzzle::RunAutoplay(app, mode, level, seed);
    if (!result.Play.Ended || !result.Play.Won) {
        result.Error = result.Play.Ended ? "the level was lost" : result.Play.Error;
        return result;
    }
    // The win popup books the level and uploads the record, unacknowledged. Sent again with an
    // acknowledgement: the server stores in order, so once it answers, the ranking holds it.
    auto booked = [] { return Screens::PopupWin::HasInstance() && Screens::PopupWin::Instance()->Booked; };
    if (!stepUntil(app, booked, connectTimeout)) {
        result.Error = "the win was not booked";
        return result;
    }
    if (!stepUntil(app, [&] { return replayAnswer.has_value(); }, connectTimeout)) {
        result.Error = "the server did not answer the win's replay";
        return result;
    }
    result.Replay = replayAnswer->What == ReplayAnswer::Kind::Kept ? "kept" : "not kept: " + replayAnswer->Reason;
    const Player::PlayerData* record = OwnRecord();
    auto stored = std::make_shared<std::optional<bool>>();  // an answer after a timeout lands here
    // If there is no record, or the connection no longer presents the player, nothing is sent and
    // the wait below runs out.
    if (record && presentsPlayer())
        GameServerClient::Of(app).PutRank(*record, [stored](bool ok) { *stored = ok; });
    if (!stepUntil(app, [&] { return stored->has_value(); }, connectTimeout)) {
        result.Error = "the server did not acknowledge the record";
        return result;
    }
    // The first star reaches the shared optional, the second its value, which the wait above has
    // made sure is there.
    if (!**stored) {
        result.Error = "the server refused the record";
        return result;
    }
    GameServerClient& client = GameServerClient::Of(app);
    std::optional<ResponseRank> rankAnswer;
    Puzzle::ScopedSubscription<Puzzle::GameDifficult, const ResponseRank&> answered(
        client.Events().RankList, [&](Puzzle::GameDifficult answeredMode, const ResponseRank& answer) {
            // The event carries answers for other difficulties too; only the one asked for ends
            // the wait.
            if (answeredMode == mode) rankAnswer = answer;
        });
    client.RequestRankList(mode);
    if (!stepUntil(app, [&] { return rankAnswer.has_value(); }, connectTimeout)) {
        result.Error = "no ranking came back";
        return result;
    }
    const auto& list = rankAnswer->list;
    // The position is the row's place in the server's order: a match at index 2 gives position 3.
    // A missing verified flag counts as unverified.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].FbId.value_or("") != own) continue;
        const Player::ModeConfig* progress = mode == Puzzle::GameDifficult::Easy     ? &list[i].ModeEasy
                                             : mode == Puzzle::GameDifficult::Normal ? &list[i].ModeNormal
                                                                                     : &list[i].ModeHard;
        result.Ranked = true;
        result.Position = static_cast<int>(i) + 1;
        result.Level = progress->Level;
        result.Verified = i < rankAnswer->verified.size() && rankAnswer->verified[i];
        return result;
    }
    result.Error = "the ranking does not hold this player";
    return result;
}

std::string FormatRankedResult(const RankedAutoplayResult& result) {
    if (!result.Ranked) return "unranked: " + result.Error;
    // Gives two lines, for example "replay kept" and then "ranked position=3 level=12 verified".
    return "replay " + result.Replay + "\nranked position=" + std::to_string(result.Position) +
           " level=" + std::to_string(result.Level) + (result.Verified ? " verified" : " unverified");
}

}  // namespace Online
