#include "server/game/GameHub.h"


namespace capsa::server {

bool GameHub::EatMonster(Player& p, const Json& body, AckId&, Outbox& out) {
    if (!body.is_object()) return false;
    auto str = ReadString(body, "room", MaxRoomStringLength, false);
    auto monster = ReadInt(body, "monster");
    if (!str || !monster) return false;
    return RelayMonster(p, *str, *monster, out);
}

bool GameHub::RelayMonster(Player& p, std::string_view room, int monster, Outbox& out) {
    if (!p.InRoom || p.InRoom->Str != room) return false;
    auto& seats = p.InRoom->Seats;
    for (size_t i = 0; i < seats.size() && i < 2; ++i)
        if (seats[i].Who == p.Who) p.InRoom->Left[i].store(monster, std::memory_order_relaxed);
    if (Seat* other = OtherSeat(*p.InRoom, *p.Who)) {
        PushRelay(out, other->Who, "eat.monster.games.response", p.Who->Id(), "monster", monster);
        metrics.EventsRelayed.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

bool GameHub::WinGame(Player& p, const Json& body, AckId&, Outbox& out) {
    auto room = SeatedRoom(p, body);
    if (!room) return false;
    if (!room->Playing) return true;
    Seat* other = OtherSeat(*room, *p.Who);
    if (other && DecideResult(*room, *other)) {   // else the match already has its result
        PushRelay(out, other->Who, "win.games.response", p.Who->Id());
        metrics.EventsRelayed.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

bool GameHub::LoseGame(Player& p, const Json& body, AckId&, Outbox& out) {
    auto room = SeatedRoom(p, body);
    if (!room) return false;
    if (!room->Playing) return true;
    Seat* other = OtherSeat(*room, *p.Who);
    if (other && DecideResult(*room, *other)) {
        PushRelay(out, other->Who, "lose.games.response", p.Who->Id());
        metrics.EventsRelayed.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

bool GameHub::ChatGame(Player& p, const Json& body, AckId&, Outbox& out) {
    auto room = SeatedRoom(p, body);
    if (!room) return false;
    auto id = ReadInt(body, "id");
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

bool GameHub::DecideResult(Room& room, const Seat& other) {
    if (room.Decided.exchange(true)) return false;
    return directory->DecideOnce(room, other);
}

} // namespace capsa::server
