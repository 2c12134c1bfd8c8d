// Seeded races: a racing player's inputs, re-played by the rules as they arrive, decide whether
// that player's win is real. The inputs are kept for the match and relayed to no player.
#include "server/game/GameHub.h"

#include "engine/net/sio/Base64.h"
#include "rules/Levels.h"
#include "rules/Replay.h"
#include "rules/Rules.h"
#include "server/game/PlayerToken.h"

#include <spdlog/spdlog.h>

namespace capsa::server {

namespace {

constexpr size_t MaxBatch = 64;   // a quarter second of the fastest pace, and then some
// A level's replay in base64: well past a long level (a few KB), within one message.
constexpr size_t MaxReplayText = 96 * 1024;

}  // namespace

// Sets up the server's own game for this player from the room's seed and the monsters in its
// string. Without a seed, with another rules version or with a string that does not parse, there
// is no record, and InputGames then lets inputs pass unchecked.
void GameHub::StartRace(Player& p, const Room& room) {
    // A record left from an earlier match is closed, and kept if it qualifies, before it is
    // replaced.
    EndRace(p);
    if (p.Races != Rules::Version || !room.Seed) return;
    auto parsed = ParseRoomString(room.Str);
    if (!parsed) return;
    p.Racing = std::make_unique<Player::Race>(Rules::RaceBottle(*room.Seed, parsed->Monsters), room.Str);
    p.Racing->StartedAt = clock();
}

// Returns an empty string when the record backs the win, else the reason it does not. The game is
// run on without further input, since the win may come some steps after the last one.
std::string GameHub::RaceBacksWin(const Player& p) const {
    if (!p.Racing) return "no record of this player's inputs";
    // A copy: a refused win leaves the record where the inputs have brought it.
    Rules::Session game = p.Racing->Game;
    const double elapsed = clock() - p.Racing->StartedAt + options.RaceSlackSeconds;
    // The latest step the match's clock allows. At 60 steps a second, 10 s of play and 2 s of
    // slack would give 720.
    const auto bound = static_cast<int64_t>(elapsed * Rules::StepsPerSecond);
    while (!game.Ended() && game.StepNumber() < bound) game.Advance();
    if (game.CurrentPhase() == Rules::Phase::Won) return {};
    return std::to_string(game.VirusesLeft()) + " viruses left at step " + std::to_string(game.StepNumber());
}

// Closes the player's record, tells them why, and passes the other seat a lose.games.response in
// their name if DecideResult agrees. The packets are only queued in out.
void GameHub::ForfeitRace(Player& p, Room& room, const std::string& why, AckId& ackId, Outbox& out) {
    spdlog::warn("race of {} in {} forfeited: {}", p.Who->Id(), room.Str, why);
    metrics.RacesForfeited.fetch_add(1, std::memory_order_relaxed);
    // This destroys the record, so a caller that holds a reference into it must return straight
    // away.
    EndRace(p);
    Push(out, p.Who, "input.games.refused", Json{{"room", room.Str}, {"reason", why}});
    if (ackId) out.emplace_back(p.Who, RefusalAck(*ackId, why));
    // Cleared so that the same acknowledgement is not answered twice.
    ackId.reset();
    Seat* other = OtherSeat(room, *p.Who);
    if (other && DecideResult(room, *other, "lose.games.response", p.Who->Id())) {
        PushRelay(out, other->Who, "lose.games.response", p.Who->Id());
        metrics.EventsRelayed.fetch_add(1, std::memory_order_relaxed);
    }
}

// Handles a batch of [step, kind] pairs in two passes: the first checks form, order, time and pace
// on local copies, the second plays the inputs into the game. A malformed batch returns false and
// leaves the record as it was; a forfeit returns true, because the event has been dealt with.
bool GameHub::InputGames(Player& p, const Json& body, AckId& ackId, Outbox& out) {
    auto room = SeatedRoom(p, body);
    if (!room) return false;
    if (!room->Playing || !p.Racing || room->Decided.load()) return true;   // nothing to check
    auto list = body.find("inputs");
    if (list == body.end() || !list->is_array() || list->size() > MaxBatch) return false;
    Player::Race& race = *p.Racing;
    const double elapsed = clock() - race.StartedAt + options.RaceSlackSeconds;
    const auto bound = static_cast<int64_t>(elapsed * Rules::StepsPerSecond);
    // The whole batch is checked against its bounds before anything is simulated.
    int64_t last = race.Game.StepNumber();
    int64_t second = race.Second;
    int32_t inSecond = race.InSecond;
    for (const Json& in : *list) {
        if (!in.is_array() || in.size() != 2 || !in[0].is_number_integer() || !in[1].is_number_integer()) return false;
        const auto step = in[0].get<int64_t>();
        const auto kind = in[1].get<int64_t>();
        if (kind < 0 || kind >= Rules::InputKinds) return false;
        // Equal steps are allowed. The first input is compared with the step the game has reached,
        // as the simulation cannot go back.
        if (step < last) return ForfeitRace(p, *room, "inputs out of order", ackId, out), true;
        if (step > bound || step > Rules::MaxReplaySteps)
            return ForfeitRace(p, *room, "inputs ahead of the match's time", ackId, out), true;
        // Presses are counted per whole second of game steps, and the count carries over from one
        // batch to the next. At 60 steps a second, step 59 belongs to second 0 and step 60 starts
        // a new count.
        if (step / Rules::StepsPerSecond != second) {
            second = step / Rules::StepsPerSecond;
            inSecond = 0;
        }
        if (++inSecond > Rules::MaxPressesPerSecond)
            return ForfeitRace(p, *room, "inputs faster than a player can press", ackId, out), true;
        last = step;
    }
    if (race.Inputs + static_cast<int64_t>(list->size()) > Rules::MaxReplayInputs)
        return ForfeitRace(p, *room, "more inputs than a match can hold", ackId, out), true;
    // Stored only now that the whole batch has passed, so the next batch goes on from these
    // counts.
    race.Second = second;
    race.InSecond = inSecond;
    race.Inputs += static_cast<int64_t>(list->size());
    for (const Json& in : *list) {
        const auto step = in[0].get<int64_t>();
        while (!race.Game.Ended() && race.Game.StepNumber() < step) race.Game.Advance();
        // The game can end while it is advanced to this input's step, which the first pass could
        // not know.
        if (race.Game.Ended()) return ForfeitRace(p, *room, "inputs after the game ended", ackId, out), true;
        const auto what = static_cast<Rules::Input>(in[1].get<int64_t>());
        if (!race.Game.Apply(what)) return ForfeitRace(p, *room, "an input that changes nothing at its step", ackId, out), true;
        race.Log.push_back({step, what});
    }
    return true;
}

void GameHub::EndRace(Player& p) {
    // Moved out first, so the player has no record left whichever way this returns.
    auto race = std::move(p.Racing);
    if (!race || race->Log.empty() || p.FbId.empty()) return;
    Rules::Replay r;
    r.RulesVersion = Rules::Version;
    r.Seed = race->Config.Seed;
    r.Difficulty = race->Config.Difficulty;
    r.Viruses = race->Config.Viruses;
    r.SpaceTop = race->Config.SpaceTop;
    r.Inputs = std::move(race->Log);
    r.EndStep = race->Game.StepNumber();
    // The phase the recorded inputs reached. Steps that RaceBacksWin ran on its copy do not count,
    // so a win seen only there is kept as Unfinished.
    const Rules::Phase phase = race->Game.CurrentPhase();
    r.Result = phase == Rules::Phase::Won ? Rules::Outcome::Won
               : phase == Rules::Phase::Lost ? Rules::Outcome::Lost
                                             : Rules::Outcome::Unfinished;
    r.Score = race->Game.Score();
    const std::string bytes = Rules::EncodeReplay(r);
    KeptReplay kept;
    kept.What = KeptReplay::Kind::MatchSide;
    kept.FbId = p.FbId;
    kept.Mode = static_cast<int>(Rules::Mode::Challenge);
    kept.Score = r.Score;
    kept.Seconds = static_cast<int>(r.EndStep / Rules::StepsPerSecond);
    kept.Room = race->Room;
    // One row per match side: the same inputs in another match are another side.
    kept.Hash = HashPlayerToken(race->Room + '\n' + p.Who->Id() + '\n' + bytes);
    kept.Data = sio::Base64Encode(bytes);
    if (!storage.PutReplay(std::move(kept))) spdlog::debug("match side of {} in {} not kept: storage busy", p.FbId, race->Room);
}

// Checks the request and claims the id, but does not re-play anything: it fills check with what
// VerifyAndKeep needs.
bool GameHub::PutReplay(Player& p, const Json& body, AckId& ackId, Outbox& out, std::optional<ReplayCheck>& check) {
    if (!body.is_object()) return false;
    auto fbId = ReadString(body, "FbId", MaxIdLength, false);
    auto text = ReadString(body, "replay", MaxReplayText, false);
    // Claim comes last, so a malformed body claims nothing.
    if (!fbId || fbId->empty() || !text || text->empty() || !Claim(p, *fbId)) return false;
    if (!MayWrite(p)) return RefuseWrite(p, "put.replay", ackId, out);
    // From here a write is open, and VerifyAndKeep must close it with Writes->End() on each of its
    // paths.
    if (!BeginWrite(p)) return RefuseBusy(p, "put.replay", ackId, out);
    check = ReplayCheck{p.Who, p.Writes, *fbId, std::move(*text), ClaimOnWrite(p, out), ackId};
    ackId.reset();   // answered once re-played (and kept)
    return true;
}

// Decodes the base64, then the replay, then re-plays it; the first step that fails sets why, and
// an empty why means the win is verified. It works from copies in the check and needs no Player.
void GameHub::VerifyAndKeep(ReplayCheck c) {
    std::string why;
    Rules::Replay replay;
    Rules::Verdict verdict;
    const auto bytes = sio::Base64Decode(c.Text);
    if (!bytes) {
        why = "not base64";
    } else {
        auto decoded = Rules::DecodeReplay(*bytes);
        if (auto* e = std::get_if<Rules::ReplayError>(&decoded)) {
            why = e->Why;
        } else {
            replay = std::move(std::get<Rules::Replay>(decoded));
            verdict = Rules::VerifyLevelWin(replay);
            if (!verdict.Valid) why = verdict.Why;
        }
    }
    // Captures copies, because the storage callback may call it after c is gone. An empty refusal
    // means accepted, and a non-empty token goes along with either answer.
    auto answer = [who = c.Who, ack = c.Ack, token = c.Token](std::string_view refusal) {
        if (!ack) return;
        if (!refusal.empty()) return who->SendPacket(RefusalAck(*ack, refusal, token));
        Json accepted = Json::array({true});
        if (!token.empty()) accepted.push_back(Json{{"token", token}});
        who->SendPacket(AckText(*ack, accepted));
    };
    if (!why.empty()) {
        spdlog::warn("replay of {} refused: {}", c.FbId, why);
        metrics.ReplaysRefused.fetch_add(1, std::memory_order_relaxed);
        answer("not verified: " + why);
        c.Writes->End();
        return;
    }
    KeptReplay kept;
    kept.FbId = c.FbId;
    kept.Mode = static_cast<int>(replay.Difficulty);
    kept.Level = replay.Level;
    // Score and time come from the re-play's verdict, not from what the replay itself states.
    kept.Score = verdict.Score;
    kept.Seconds = static_cast<int>(verdict.Steps / Rules::StepsPerSecond);
    // A win counts once, for the first player who sends it.
    kept.Hash = HashPlayerToken(*bytes);
    kept.Data = std::move(c.Text);
    auto writes = c.Writes;
    // The callback holds a plain pointer to the metrics, so they must outlive the queued write.
    const bool queued = storage.PutReplay(std::move(kept), [m = &metrics, answer, writes](bool ok, bool added) {
        if (ok && added) m->ReplaysVerified.fetch_add(1, std::memory_order_relaxed);
        // A replay that was already stored is answered as a refusal and does not count as
        // verified.
        answer(!ok ? "not stored" : added ? "" : "already kept");
        writes->End();
    });
    // The write was not taken, so the answer and End() are given here instead of in the callback.
    if (!queued) {
        metrics.StorageRefused.fetch_add(1, std::memory_order_relaxed);
        answer("storage busy");
        writes->End();
    }
}

}  // namespace capsa::server
