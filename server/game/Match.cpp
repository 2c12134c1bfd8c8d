/*
 * Handles what seated players send during a match: virus counts and phrases go to the rival, wins
 * and losses settle the result, and leaving gives up the seat. WinGame and LoseGame both settle
 * through DecideResult, where an atomic flag on the room lets one result through; a later one is
 * answered by RefuseDecided. A handler that returns true with ackId still set leaves the plain
 * acknowledgement to the dispatcher, so those that answer themselves reset it first.
 */
#include "server/game/GameHub.h"

#include "engine/net/sio/SocketIoPacket.h"
#include "rules/Rules.h"

#include <spdlog/spdlog.h>


namespace capsa::server {

// A match event asked to be acknowledged is answered once taken (the dispatcher's [true]): a
// client that keeps it until then sends again only what the server did not get.
bool GameHub::EatMonster(Player& p, const Json& body, AckId&, Outbox& out) {
    if (!body.is_object()) return false;
    auto str = ReadString(body, "room", MaxRoomStringLength, false);
    auto monster = ReadInt(body, "monster");
    if (!str || !monster) return false;
    if (!RelayMonster(p, *str, *monster, out)) return false;
    return true;
}

// Takes values already parsed, so a caller needs no JSON tree. The room string must match the
// sender's current room, which refuses a count meant for another one.
bool GameHub::RelayMonster(Player& p, std::string_view room, int monster, Outbox& out) {
    if (!p.InRoom || p.InRoom->Str != room) return false;
    auto& seats = p.InRoom->Seats;
    for (size_t i = 0; i < seats.size() && i < 2; ++i)
        if (seats[i].Who == p.Who) p.InRoom->Left[i].store(monster, std::memory_order_relaxed);
    // With no rival seated the count is still stored and the event accepted, but nothing is
    // relayed.
    if (Seat* other = OtherSeat(*p.InRoom, *p.Who)) {
        PushRelay(out, other->Who, "eat.monster.games.response", p.Who->Id(), "monster", monster);
        metrics.EventsRelayed.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

bool GameHub::WinGame(Player& p, const Json& body, AckId& ackId, Outbox& out) {
    auto room = SeatedRoom(p, body);
    if (!room) return false;
    // A win outside a running match is accepted without effect, so a client that resends until
    // acknowledged can stop.
    if (!room->Playing) return true;
    // A racing player's win stands only on its own re-played inputs; with --require-verified a
    // player who races nothing wins nothing. A refused win ends nothing: the match goes on.
    std::string unbacked;
    // The order matters: a player with a running race is judged by its inputs alone, whatever the
    // options say. Without one, RequireVerified refuses first; failing that, a player whose Races
    // equals Rules::Version in a seeded room is refused because its record is gone. Others pass
    // unchecked.
    if (p.Racing) unbacked = RaceBacksWin(p);
    else if (options.RequireVerified) unbacked = "the sender does not race seeded bottles";
    else if (p.Races == Rules::Version && room->Seed) unbacked = "no record of this player's inputs";
    if (!unbacked.empty()) {
        spdlog::warn("win of {} in {} refused: {}", p.Who->Id(), room->Str, unbacked);
        metrics.WinsRefused.fetch_add(1, std::memory_order_relaxed);
        Push(out, p.Who, "win.games.refused", Json{{"room", room->Str}, {"reason", unbacked}});
        if (ackId) out.emplace_back(p.Who, RefusalAck(*ackId, unbacked));
        // Cleared so that the dispatcher does not add [true] to the refusal; the event itself was
        // handled, hence the true below.
        ackId.reset();
        return true;
    }
    Seat* other = OtherSeat(*room, *p.Who);
    if (!other) {
        if (room->Decided.load()) RefuseDecided(p, *room, "win.games", ackId, out);   // the rival dropped first
        return true;
    }
    bool already = false;
    // There are three outcomes. True means this result is the first, so it is relayed here. False
    // with already set means a result was taken before. False without it means the directory still
    // holds the result and sends it through its callback, so relaying here could tell the rival
    // twice.
    if (DecideResult(*room, *other, "win.games.response", p.Who->Id(), p.Who->Id(), &already)) {
        PushRelay(out, other->Who, "win.games.response", p.Who->Id());
        metrics.EventsRelayed.fetch_add(1, std::memory_order_relaxed);
    } else if (already) {
        RefuseDecided(p, *room, "win.games", ackId, out);
    }
    return true;
}

bool GameHub::LoseGame(Player& p, const Json& body, AckId& ackId, Outbox& out) {
    auto room = SeatedRoom(p, body);
    if (!room) return false;
    if (!room->Playing) return true;
    Seat* other = OtherSeat(*room, *p.Who);
    if (!other) {
        if (room->Decided.load()) RefuseDecided(p, *room, "lose.games", ackId, out);   // the rival dropped first
        return true;
    }
    bool already = false;
    // The sender is the loser, so the rival's id is passed as the winner.
    if (DecideResult(*room, *other, "lose.games.response", p.Who->Id(), other->Who->Id(), &already)) {
        PushRelay(out, other->Who, "lose.games.response", p.Who->Id());
        metrics.EventsRelayed.fetch_add(1, std::memory_order_relaxed);
    } else if (already) {
        RefuseDecided(p, *room, "lose.games", ackId, out);
    }
    return true;
}

void GameHub::RefuseDecided(Player& p, const Room& room, const char* event, AckId& ackId, Outbox& out) {
    spdlog::info("{} of {} in {} comes after the match's result", event, p.Who->Id(), room.Str);
    if (!ackId) return;
    Json detail{{"reason", "the match already has its result"}};
    // The winner can be unknown even though the match is decided, as when the directory held the
    // result; the field is then left out.
    if (auto winner = room.Winner(); !winner.empty()) detail["winner"] = winner;
    out.emplace_back(p.Who, AckText(*ackId, Json::array({false, std::move(detail)})));
    ackId.reset();
}

bool GameHub::ChatGame(Player& p, const Json& body, AckId&, Outbox& out) {
    auto room = SeatedRoom(p, body);
    if (!room) return false;
    auto id = ReadInt(body, "id");
    // The id is checked first, so a malformed phrase does not use up the interval. At the default
    // 2.5 s, a phrase taken at 10.0 makes one at 12.0 refused; the refusal does not move
    // LastPhrase, so one at 12.6 passes.
    if (!id || !Paced(p.LastPhrase, options.PhraseIntervalSeconds, clock())) return false;
    if (Seat* other = OtherSeat(*room, *p.Who)) {
        Push(out, other->Who, "chat.games.response", Json{{"id", *id}});
        metrics.EventsRelayed.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

bool GameHub::LeaveGame(Player& p, const Json& body, AckId&, Outbox&) {
    auto room = SeatedRoom(p, body);
    if (!room) return false;
    LeaveCurrent(p);
    return true;
}

bool GameHub::DecideResult(Room& room, const Seat& other, std::string_view event, const std::string& from,
                           const std::string& winner, bool* already) {
    // The exchange makes test and set one step: when both players report at once, only one caller
    // sees false and goes on.
    const bool taken = room.Decided.exchange(true);
    if (already) *already = taken;
    if (taken) return false;
    // Held by the directory until it knows this result is the match's only one (the winner is
    // then not kept here: a late result hears the refusal without it).
    const bool first = directory->DecideOnce(room, other, [this, to = other.Who, event = std::string(event), from] {
        to->SendPacket(sio::EncodeEventText(event, Json{{"socketId", from}}));
        metrics.EventsRelayed.fetch_add(1, std::memory_order_relaxed);
    });
    if (first && !winner.empty()) room.SetWinner(winner);
    return first;
}

} // namespace capsa::server
