// Seeded races: a racing player's inputs, re-played by the rules as they arrive, decide whether
// that player's win is real. The inputs are kept for the match and relayed to no player.
#include "server/game/GameHub.h"

#include "rules/Replay.h"
#include "rules/Rules.h"

#include <spdlog/spdlog.h>

namespace capsa::server {

namespace {

constexpr size_t MaxBatch = 64;   // a quarter second of the fastest pace, and then some

// The board a room's virus count gets in the game (the level rule of online play).
Rules::SessionConfig RaceConfig(uint32_t seed, int viruses) {
    Rules::SessionConfig c;
    c.Seed = seed;
    c.Difficulty = Rules::Mode::Challenge;
    c.Viruses = viruses;
    c.SpaceTop = viruses >= 5 && viruses <= 28 ? 6 : viruses >= 29 && viruses <= 41 ? 5 : 4;
    return c;
}

}  // namespace

void GameHub::StartRace(Player& p, const Room& room) {
    p.Racing.reset();
    if (p.Races != Rules::Version || !room.Seed) return;
    auto parsed = ParseRoomString(room.Str);
    if (!parsed) return;
    p.Racing = std::make_unique<Player::Race>(RaceConfig(*room.Seed, parsed->Monsters));
    p.Racing->StartedAt = clock();
}

std::string GameHub::RaceBacksWin(const Player& p) const {
    if (!p.Racing) return "no record of this player's inputs";
    // A copy: a refused win leaves the record where the inputs have brought it.
    Rules::Session game = p.Racing->Game;
    const double elapsed = clock() - p.Racing->StartedAt + options.RaceSlackSeconds;
    const auto bound = static_cast<int64_t>(elapsed * Rules::StepsPerSecond);
    while (!game.Ended() && game.StepNumber() < bound) game.Advance();
    if (game.CurrentPhase() == Rules::Phase::Won) return {};
    return std::to_string(game.VirusesLeft()) + " viruses left at step " + std::to_string(game.StepNumber());
}

void GameHub::ForfeitRace(Player& p, Room& room, const std::string& why, AckId& ackId, Outbox& out) {
    spdlog::warn("race of {} in {} forfeited: {}", p.Who->Id(), room.Str, why);
    metrics.RacesForfeited.fetch_add(1, std::memory_order_relaxed);
    p.Racing.reset();
    Push(out, p.Who, "input.games.refused", Json{{"room", room.Str}, {"reason", why}});
    if (ackId) out.emplace_back(p.Who, RefusalAck(*ackId, why));
    ackId.reset();
    Seat* other = OtherSeat(room, *p.Who);
    if (other && DecideResult(room, *other, "lose.games.response", p.Who->Id())) {
        PushRelay(out, other->Who, "lose.games.response", p.Who->Id());
        metrics.EventsRelayed.fetch_add(1, std::memory_order_relaxed);
    }
}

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
        if (step < last) return ForfeitRace(p, *room, "inputs out of order", ackId, out), true;
        if (step > bound || step > Rules::MaxReplaySteps)
            return ForfeitRace(p, *room, "inputs ahead of the match's time", ackId, out), true;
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
    race.Second = second;
    race.InSecond = inSecond;
    race.Inputs += static_cast<int64_t>(list->size());
    for (const Json& in : *list) {
        const auto step = in[0].get<int64_t>();
        while (!race.Game.Ended() && race.Game.StepNumber() < step) race.Game.Advance();
        if (race.Game.Ended()) return ForfeitRace(p, *room, "inputs after the game ended", ackId, out), true;
        if (!race.Game.Apply(static_cast<Rules::Input>(in[1].get<int64_t>())))
            return ForfeitRace(p, *room, "an input that changes nothing at its step", ackId, out), true;
    }
    return true;
}

}  // namespace capsa::server
