#include "server/game/GameHub.h"


namespace capsa::server {

// Match events asked to be acknowledged are answered once taken (an empty answer): a client
// that keeps them until then sends again only what the server did not get.
bool GameHub::EatMonster(Player& p, const Json& body, std::optional<uint64_t> ackId, Outbox& out) {
    if (!body.is_object()) return false;
    auto str = ReadString(body, "room", MaxRoomStringLength, false);
    auto monster = ReadInt(body, "monster");
    if (!str || !monster) return false;
    if (!RelayMonster(p, *str, *monster, out)) return false;
    if (ackId) out.emplace_back(p.Who, AckText(*ackId, Json::array()));
    return true;
}

bool GameHub::RelayMonster(Player& p, std::string_view room, int monster, Outbox& out) {
    if (!p.InRoom || p.InRoom->Str != room) return false;
    if (Seat* other = OtherSeat(*p.InRoom, *p.Who)) {
        PushRelay(out, other->Who, "eat.monster.games.response", p.Who->Id(), "monster", monster);
        metrics.EventsRelayed.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

bool GameHub::WinGame(Player& p, const Json& body, std::optional<uint64_t> ackId, Outbox& out) {
    auto room = SeatedRoom(p, body);
    if (!room) return false;
    if (ackId) out.emplace_back(p.Who, AckText(*ackId, Json::array()));
    if (!room->Playing) return true;
    Seat* other = OtherSeat(*room, *p.Who);
    if (other && DecideResult(*room, *other)) {   // else the match already has its result
        PushRelay(out, other->Who, "win.games.response", p.Who->Id());
        metrics.EventsRelayed.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

bool GameHub::LoseGame(Player& p, const Json& body, std::optional<uint64_t> ackId, Outbox& out) {
    auto room = SeatedRoom(p, body);
    if (!room) return false;
    if (ackId) out.emplace_back(p.Who, AckText(*ackId, Json::array()));
    if (!room->Playing) return true;
    Seat* other = OtherSeat(*room, *p.Who);
    if (other && DecideResult(*room, *other)) {
        PushRelay(out, other->Who, "lose.games.response", p.Who->Id());
        metrics.EventsRelayed.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

bool GameHub::ChatGame(Player& p, const Json& body, std::optional<uint64_t>, Outbox& out) {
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

bool GameHub::LeaveGame(Player& p, const Json& body, std::optional<uint64_t>, Outbox&) {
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
