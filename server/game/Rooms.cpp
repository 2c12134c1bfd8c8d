#include "server/game/GameHub.h"

#include "engine/net/sio/SocketIoPacket.h"
#include "rules/Rules.h"

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace capsa::server {

namespace {

// A seed no player can guess before the match starts.
uint32_t NewMatchSeed() {
    uint32_t seed = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed) == 1) return seed;
    std::random_device rd;   // the system's source, when OpenSSL has none to give
    return rd();
}

// The two-player answer names the bottle both race; a client that reads no seed ignores it.
void AddBottle(Json& body, uint32_t seed) {
    body["seed"] = seed;
    body["rules"] = Rules::Version;
}

}  // namespace

// ---- the two phases of a room event ----

bool GameHub::ReadAsk(RoomAsk::Kind kind, const Player& p, const Json& body, RoomAsk& ask) const {
    if (!body.is_object()) return false;
    ask.What = kind;
    ask.Sid = p.Who->Id();
    ask.Races = p.Races;
    if (kind == RoomAsk::Kind::Code) {
        auto code = ReadString(body, "code", 6, false);
        if (!code || !IsRoomCode(*code)) return false;
        ask.Code = *code;
    } else {
        auto str = ReadString(body, "room", MaxRoomStringLength, false);
        if (!str) return false;
        auto parsed = ParseRoomString(*str);
        if (!parsed) return false;
        ask.Str = *str;
        ask.Code = parsed->Code;
    }
    auto player = body.find("player");
    if (player == body.end()) return false;
    auto config = SanitizeRoomPlayer(*player, p.Who->Id());
    if (!config) return false;
    if (auto maxPlayers = ReadInt(body, "maxPlayers", 2); !maxPlayers || *maxPlayers != 2) return false;
    ask.FbId = (*config)["FbId"].get<std::string>();
    ask.Config = std::move(*config);
    if (!p.FbId.empty() && p.FbId != ask.FbId) return false;   // bound to another id
    const bool own = kind == RoomAsk::Kind::Create || kind == RoomAsk::Kind::Quick;
    if (own && ParseRoomString(ask.Str)->FbId != ask.FbId) return false;
    if (p.InRoom) {
        ask.Current = p.InRoom->Str;
        ask.Again = own && ask.Current == ask.Str && !p.InRoom->Playing && p.InRoom->Seats.size() == 1;
    }
    if (kind == RoomAsk::Kind::Code) return true;
    auto existing = rooms.find(ask.Str);
    if (existing == rooms.end()) return true;
    // Another player's room is not made again; one's own is not joined.
    return own ? existing->second == p.InRoom : existing->second != p.InRoom;
}

void GameHub::RoomEvent(const std::shared_ptr<Peer>& peer, const std::string& name, const Json& body, RoomAsk::Kind kind,
                        RoomHandler h, AckId ackId) {
    metrics.EventsIn.fetch_add(1, std::memory_order_relaxed);
    RoomAsk ask;
    bool asked = false;
    {
        Outbox refused;
        bool stop = true;
        {
            std::shared_lock lk(m);
            auto it = players.find(peer->Id());
            if (it == players.end()) return;   // already gone
            Player& p = it->second;
            if (p.InEvent.exchange(true, std::memory_order_acquire)) {
                RefuseAnswered(nullptr, peer, name, "another event of this connection is still being handled", ackId,
                               refused);
            } else if (!TakeToken(p, clock())) {
                RefuseAnswered(&p, peer, name, "rate limit", ackId, refused);
                p.InEvent.store(false, std::memory_order_release);
            } else {
                // From here the player's turn stays taken until its handler has run below.
                asked = ReadAsk(kind, p, body, ask);
                stop = false;
            }
        }
        if (stop) {
            for (auto& [to, text] : refused) to->SendPacket(std::move(text));
            return;
        }
    }
    // The hub's lock is not held: the directory may wait on another service while relays go
    // on. Room events still take turns, so that a room reserved here has landed in the
    // tables before anything else (another node's claim of it, say) looks for it.
    std::unique_lock turn(claiming);
    Reservation r;
    if (asked) r = directory->Reserve(ask);
    Outbox out;
    {
        std::unique_lock lk(m);
        auto it = players.find(peer->Id());
        if (it != players.end()) {
            Player& p = it->second;
            struct Release {
                std::atomic<bool>& flag;
                ~Release() { flag.store(false, std::memory_order_release); }
            } release{p.InEvent};
            if (!(this->*h)(p, body, ask, r, out)) RefuseAnswered(&p, peer, name, "bad body or sender", ackId, out);
            else if (ackId) out.emplace_back(p.Who, AckText(*ackId, Json::array({true})));
        }
        // Refused here, or the player left meanwhile: nothing it reserved stays taken.
        if (!r.Used) directory->Release(r);
    }
    turn.unlock();
    for (auto& [to, text] : out) to->SendPacket(std::move(text));
    directory->Settle();
}


// ---- shared steps ----

Json GameHub::PlayersOf(const Room& room) {
    Json list = Json::array();
    for (const auto& s : room.Seats) list.push_back(s.Config);
    return list;
}

Seat* GameHub::OtherSeat(Room& room, const Peer& me) {
    for (auto& s : room.Seats)
        if (s.Who.get() != &me) return &s;
    return nullptr;
}

bool GameHub::Here(const Seat& s) const {
    auto it = players.find(s.Who->Id());
    return it != players.end() && it->second.Who == s.Who;
}

void GameHub::AddRoom(const std::shared_ptr<Room>& room, bool made) {
    room->Seq = nextSeq++;
    rooms[room->Str] = room;
    directory->Added(room, made);
}

void GameHub::RemoveRoom(const std::shared_ptr<Room>& room) {
    auto it = rooms.find(room->Str);
    if (it != rooms.end() && it->second == room) rooms.erase(it);
    directory->Removed(room);
    for (auto& s : room->Seats) {
        auto p = players.find(s.Who->Id());
        if (p != players.end() && p->second.InRoom == room) p->second.InRoom.reset();
    }
    room->Seats.clear();
}

void GameHub::SitDown(Player& p, const std::shared_ptr<Room>& room, Json config) {
    EndRace(p);   // an earlier match's record backs nothing here
    room->Seats.push_back({p.Who, std::move(config)});
    p.InRoom = room;
    if (room->Seats.size() >= 2) {
        room->Playing = true;
        room->StartedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch()).count();
        directory->Started(*room);
        p.Who->MoveNear(*room->Seats.front().Who);   // the match's relays then stay on one thread
    }
}

// Leaves whatever room the player is in: a waiting room is removed, a match seat freed.
void GameHub::LeaveCurrent(Player& p) {
    auto room = p.InRoom;
    if (!room) return;
    p.InRoom.reset();
    if (!room->Playing) {
        RemoveRoom(room);
        return;
    }
    // Wherever else the match has seats, this one is freed too.
    directory->SeatLeft(*room, *p.Who);
    auto& seats = room->Seats;
    seats.erase(std::remove_if(seats.begin(), seats.end(), [&](const Seat& s) { return s.Who == p.Who; }), seats.end());
    // Seats on other nodes alone keep nothing here: their own node holds their side.
    if (std::none_of(seats.begin(), seats.end(), [&](const Seat& s) { return Here(s); })) RemoveRoom(room);
}

std::optional<GameHub::RoomRequest> GameHub::ReadRoomRequest(Player& p, const Json& body, bool ownRoom) {
    if (!body.is_object()) return std::nullopt;
    auto str = ReadString(body, "room", MaxRoomStringLength, false);
    if (!str) return std::nullopt;
    auto parsed = ParseRoomString(*str);
    if (!parsed) return std::nullopt;
    auto player = body.find("player");
    if (player == body.end()) return std::nullopt;
    auto config = SanitizeRoomPlayer(*player, p.Who->Id());
    if (!config) return std::nullopt;
    if (auto maxPlayers = ReadInt(body, "maxPlayers", 2); !maxPlayers || *maxPlayers != 2) return std::nullopt;
    const auto& fbId = (*config)["FbId"].get_ref<const std::string&>();
    // A room a player makes carries that player's own id in its second field.
    if (ownRoom && parsed->FbId != fbId) return std::nullopt;
    if (!Claim(p, fbId)) return std::nullopt;
    return RoomRequest{*str, std::move(*config)};
}

std::shared_ptr<Room> GameHub::SeatedRoom(Player& p, const Json& body) {
    if (!body.is_object()) return nullptr;
    auto str = ReadString(body, "room", MaxRoomStringLength, false);
    if (!str || !p.InRoom || p.InRoom->Str != *str) return nullptr;
    return p.InRoom;
}

bool GameHub::RefuseMixedPairing(Player& p, const Room& room, Outbox& out) {
    return RefuseMixedPairing(p, room.Races, out);
}

bool GameHub::RefuseMixedPairing(Player& p, int32_t hostRaces, Outbox& out) {
    // An honest racer never meets an unverified rival, and independent clients still meet
    // each other: the two kinds are never paired.
    const char* why = hostRaces ? "this room's host races seeded bottles; your client does not"
                                : "this room's host does not race seeded bottles; your client does";
    Push(out, p.Who, "mixed.rooms.response", Json{{"reason", why}, {"rules", hostRaces}});
    return true;
}

bool GameHub::RefuseNoNewMatch(Player& p, const char* event, Outbox& out) {
    Refuse(&p, *p.Who, event, "cluster unreachable: no new match");
    Push(out, p.Who, "empty.rooms.response", Json::object());
    return true;   // refused and counted here
}

void GameHub::JoinHere(Player& p, const std::shared_ptr<Room>& room, Json config, std::string_view hostEvent,
                       std::string_view joinerEvent, bool joinerGetsRoom, Outbox& out) {
    auto host = room->Seats.front().Who;
    if (p.InRoom != room) LeaveCurrent(p);
    SitDown(p, room, std::move(config));
    room->Seed = options.SeedSource ? options.SeedSource() : NewMatchSeed();
    Json players2 = PlayersOf(*room);
    Json hostBody{{"players", players2}};
    Json joinerBody = hostBody;
    if (hostEvent == "quick.join.rooms.response") hostBody = Json{{"room", room->Str}, {"players", players2}};
    if (joinerGetsRoom) joinerBody = Json{{"room", room->Str}, {"players", players2}};
    AddBottle(hostBody, *room->Seed);
    AddBottle(joinerBody, *room->Seed);
    StartRace(p, *room);
    if (auto h = players.find(host->Id()); h != players.end()) StartRace(h->second, *room);
    Push(out, host, hostEvent, hostBody);
    Push(out, p.Who, joinerEvent, joinerBody);
}

void GameHub::JoinElsewhere(Player& p, const Reservation& r, Json config, std::string_view hostEvent,
                            std::string_view joinerEvent, bool joinerGetsRoom, Outbox& out) {
    LeaveCurrent(p);
    auto room = directory->RoomElsewhere(r, nextSeq++);
    SitDown(p, room, config);
    // The joiner's node deals the bottle; the host's answer carries it across.
    room->Seed = options.SeedSource ? options.SeedSource() : NewMatchSeed();
    Json players2 = PlayersOf(*room);
    Json hostBody{{"players", players2}};
    if (hostEvent == "quick.join.rooms.response") hostBody = Json{{"room", room->Str}, {"players", players2}};
    Json joinerBody = joinerGetsRoom ? Json{{"room", room->Str}, {"players", players2}} : Json{{"players", players2}};
    AddBottle(hostBody, *room->Seed);
    AddBottle(joinerBody, *room->Seed);
    StartRace(p, *room);   // the host's node re-plays the host's side
    Push(out, p.Who, joinerEvent, joinerBody);
    // The host's node seats this player and gives the host its answer.
    directory->JoinedElsewhere(*room, *p.Who, std::move(config), sio::EncodeEventText(hostEvent, hostBody));
}

// ---- the events ----

bool GameHub::ListRooms(Player& p, const std::optional<std::vector<std::string>>& everyNode, Outbox& out) {
    Json list = Json::array();
    // Every node's waiting rooms; this node's own without a shared directory (or while it is away).
    if (everyNode) {
        for (auto& str : *everyNode) list.push_back(str);
        Push(out, p.Who, "list.rooms.response", Json{{"rooms", std::move(list)}});
        return true;
    }
    std::vector<const Room*> waiting;
    for (const auto& [str, room] : rooms)
        if (!room->Playing && room->Seats.size() == 1) waiting.push_back(room.get());
    std::sort(waiting.begin(), waiting.end(), [](const Room* a, const Room* b) { return a->Seq < b->Seq; });
    if (waiting.size() > options.MaxListedRooms) waiting.resize(options.MaxListedRooms);
    for (const Room* r : waiting) list.push_back(r->Str);
    Push(out, p.Who, "list.rooms.response", Json{{"rooms", std::move(list)}});
    return true;
}

bool GameHub::CreateRoom(Player& p, const Json& body, const RoomAsk& ask, Reservation& r, Outbox& out) {
    auto req = ReadRoomRequest(p, body, true);
    if (!req) return false;
    auto existing = rooms.find(req->Str);
    if (existing != rooms.end() && existing->second != p.InRoom) return false;   // someone else's room
    Placement at = directory->Place(ask, r, *p.Who, rooms, p.InRoom.get());
    if (at.Result == Placement::Outcome::Down) return RefuseNoNewMatch(p, "create.rooms", out);
    if (at.Result != Placement::Outcome::New) return false;   // held on another node
    LeaveCurrent(p);
    auto room = std::make_shared<Room>();
    room->Str = req->Str;
    room->Code = ParseRoomString(req->Str)->Code;
    room->Match = at.Match;
    room->Races = p.Races;
    AddRoom(room, r.Result == Reservation::Outcome::Made);
    r.Used = true;
    SitDown(p, room, req->Config);
    Push(out, p.Who, "create.rooms.response", Json{{"players", PlayersOf(*room)}});
    return true;
}

bool GameHub::QuickRoom(Player& p, const Json& body, const RoomAsk& ask, Reservation& r, Outbox& out) {
    auto req = ReadRoomRequest(p, body, true);
    if (!req) return false;
    auto existing = rooms.find(req->Str);
    if (existing != rooms.end() && existing->second != p.InRoom) return false;
    Placement at = directory->Place(ask, r, *p.Who, rooms, p.InRoom.get());
    switch (at.Result) {
    case Placement::Outcome::Down: return RefuseNoNewMatch(p, "quick.rooms", out);
    case Placement::Outcome::Here:
        r.Used = true;
        JoinHere(p, at.Found, req->Config, "quick.join.rooms.response", "quick.join.rooms.response", true, out);
        return true;
    case Placement::Outcome::Elsewhere:
        if (r.HostRaces != p.Races) return RefuseMixedPairing(p, r.HostRaces, out);   // the claim is released
        r.Used = true;
        JoinElsewhere(p, r, req->Config, "quick.join.rooms.response", "quick.join.rooms.response", true, out);
        return true;
    case Placement::Outcome::New: break;
    default: return false;
    }
    LeaveCurrent(p);
    auto room = std::make_shared<Room>();
    room->Str = req->Str;
    room->Code = ParseRoomString(req->Str)->Code;
    room->Quick = true;
    room->Match = at.Match;
    room->Races = p.Races;
    AddRoom(room, r.Result == Reservation::Outcome::Made);
    r.Used = true;
    SitDown(p, room, req->Config);
    Push(out, p.Who, "quick.rooms.response", Json{{"players", PlayersOf(*room)}});
    return true;
}

bool GameHub::JoinRoom(Player& p, const Json& body, const RoomAsk& ask, Reservation& r, Outbox& out) {
    auto req = ReadRoomRequest(p, body, false);
    if (!req) return false;
    if (auto it = rooms.find(req->Str); it != rooms.end() && it->second == p.InRoom) return false;   // one's own room
    Placement at = directory->Place(ask, r, *p.Who, rooms, p.InRoom.get());
    switch (at.Result) {
    case Placement::Outcome::Here:
        if (at.Found->Races != p.Races) return RefuseMixedPairing(p, *at.Found, out);
        r.Used = true;
        JoinHere(p, at.Found, req->Config, "join.rooms.response", "join.rooms.response", false, out);
        return true;
    case Placement::Outcome::Elsewhere:
        if (r.HostRaces != p.Races) return RefuseMixedPairing(p, r.HostRaces, out);   // the claim is released
        r.Used = true;
        JoinElsewhere(p, r, req->Config, "join.rooms.response", "join.rooms.response", false, out);
        return true;
    case Placement::Outcome::Full: Push(out, p.Who, "full.rooms.response", Json::object()); return true;
    case Placement::Outcome::Empty: Push(out, p.Who, "empty.rooms.response", Json::object()); return true;
    default: return RefuseNoNewMatch(p, "join.rooms", out);
    }
}

bool GameHub::JoinCodeRoom(Player& p, const Json& body, const RoomAsk& ask, Reservation& r, Outbox& out) {
    if (!body.is_object()) return false;
    auto code = ReadString(body, "code", 6, false);
    if (!code || !IsRoomCode(*code)) return false;
    auto player = body.find("player");
    if (player == body.end()) return false;
    auto config = SanitizeRoomPlayer(*player, p.Who->Id());
    if (!config) return false;
    if (auto maxPlayers = ReadInt(body, "maxPlayers", 2); !maxPlayers || *maxPlayers != 2) return false;
    if (!Claim(p, (*config)["FbId"].get<std::string>())) return false;
    Placement at = directory->Place(ask, r, *p.Who, rooms, p.InRoom.get());
    switch (at.Result) {
    case Placement::Outcome::Here:
        if (at.Found->Races != p.Races) return RefuseMixedPairing(p, *at.Found, out);
        r.Used = true;
        // Only the joiner's answer carries the room string: it did not know it.
        JoinHere(p, at.Found, std::move(*config), "join.rooms.response", "quick.join.rooms.response", true, out);
        return true;
    case Placement::Outcome::Elsewhere:
        if (r.HostRaces != p.Races) return RefuseMixedPairing(p, r.HostRaces, out);   // the claim is released
        r.Used = true;
        JoinElsewhere(p, r, std::move(*config), "join.rooms.response", "quick.join.rooms.response", true, out);
        return true;
    case Placement::Outcome::Full: Push(out, p.Who, "full.rooms.response", Json::object()); return true;
    case Placement::Outcome::Empty: Push(out, p.Who, "empty.rooms.response", Json::object()); return true;
    default: return RefuseNoNewMatch(p, "join.code.rooms", out);
    }
}

bool GameHub::LeaveRoom(Player& p, const Json& body, AckId&, Outbox&) {
    if (!body.is_object()) return false;
    auto str = ReadString(body, "room", MaxRoomStringLength, false);
    if (!str) return false;
    if (!p.InRoom || p.InRoom->Str != *str) return false;
    // A match that started meanwhile goes on: the host's client starts it on the join answer.
    if (p.InRoom->Playing) return true;
    LeaveCurrent(p);
    return true;
}

} // namespace capsa::server
