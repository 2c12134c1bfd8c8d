/*
 * Connects the game hub's room table to the shared Redis cluster, so a player here can wait for,
 * find and play against one on another node. A request passes through Reserve, which talks to
 * Redis, and then Place, which checks the answer against the local rooms; Release gives back a
 * reservation. A match across nodes is kept in crossRooms by room string and match number, with a
 * RemotePeer in the seat of the player elsewhere, and join, left and gone messages keep both
 * copies in step. DropRoom and ReleaseClaim calls are queued with Later and run by Settle.
 */
#include "server/cluster/RedisRoomDirectory.h"

#include "engine/net/sio/JsonLimits.h"
#include "engine/net/sio/SocketIoPacket.h"
#include "server/game/Validation.h"

#include <algorithm>

namespace capsa::server {

namespace {

// The match number is left unset, since CreateRoom or QuickJoin hands it back. Config travels as
// text and is parsed again in RoomElsewhere.
SharedRoom ShareOf(const RoomAsk& ask, const std::string& node) {
    SharedRoom r;
    r.Str = ask.Str;
    r.Node = node;
    r.HostSid = ask.Sid;
    r.HostFbId = ask.FbId;
    r.Config = ask.Config.dump();
    r.Races = ask.Races;
    return r;
}

// The flag up matters only for an outcome outside the four listed: it then reads as Taken when
// true and as Down when false.
Reservation FromClaim(const RoomClaim& c, bool up) {
    Reservation r;
    switch (c.Result) {
    case RoomClaim::Outcome::Claimed:
        r.Result = Reservation::Outcome::Claimed;
        r.Str = c.Room.Str;
        r.Node = c.Room.Node;
        r.HostSid = c.Room.HostSid;
        r.HostConfig = c.Room.Config;
        r.HostRaces = c.Room.Races;
        r.Match = c.Room.Match;
        break;
    case RoomClaim::Outcome::Queued:
        // No other room is involved, so Str stays unset here and Reserve fills in the asker's own.
        r.Result = Reservation::Outcome::Made;
        r.Match = c.Match;
        break;
    case RoomClaim::Outcome::Full: r.Result = Reservation::Outcome::Full; break;
    case RoomClaim::Outcome::Empty: r.Result = Reservation::Outcome::Empty; break;
    default: r.Result = up ? Reservation::Outcome::Taken : Reservation::Outcome::Down; break;
    }
    return r;
}

} // namespace

RedisRoomDirectory::RedisRoomDirectory(Cluster& c, GameHub& h) : cluster(c), hub(h) { hub.UseDirectory(*this); }

// Null means the seat's player is on this node; the code below tests for that everywhere. The
// pointer is borrowed from the seat, so it must not be used after the seat is erased.
const RemotePeer* RedisRoomDirectory::Remote(const Seat& s) { return dynamic_cast<const RemotePeer*>(s.Who.get()); }

// Puts a cluster call off until Settle, so that code holding the hub's lock need not wait for
// Redis. Whatever the call needs must be captured by value, because the room or reservation may be
// gone when it runs.
void RedisRoomDirectory::Later(std::function<void()> call) {
    std::lock_guard lk(laterMutex);
    later.push_back(std::move(call));
    // Set while laterMutex is held, as Settle clears it, so the flag cannot end up false with a
    // call still in the queue.
    hasLater.store(true, std::memory_order_release);
}

// Call this with the hub's lock released. The flag makes the usual empty case cheap, without
// taking a mutex.
void RedisRoomDirectory::Settle() {
    if (!hasLater.load(std::memory_order_acquire)) return;
    // Held until the whole batch has run: otherwise a second thread could take newer calls and run
    // them before the older ones.
    std::lock_guard order(settling);
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard lk(laterMutex);
        // The queue is emptied in one swap and the calls run with laterMutex free, so other
        // threads can go on queueing meanwhile.
        calls.swap(later);
        hasLater.store(false, std::memory_order_release);
    }
    for (auto& call : calls) call();
}

// Only settles the matter in Redis; no local room is touched. Place then turns the answer into a
// room, or Release undoes it.
Reservation RedisRoomDirectory::Reserve(const RoomAsk& ask) {
    Reservation r;
    if (!cluster.Up()) {
        r.Result = Reservation::Outcome::Down;
        return r;
    }
    switch (ask.What) {
    case RoomAsk::Kind::Create:
        if (auto match = cluster.CreateRoom(ShareOf(ask, cluster.NodeId()), ask.Code, false, ask.Again)) {
            r.Result = Reservation::Outcome::Made;
            r.Str = ask.Str;
            r.Match = *match;
        } else {
            // No number can mean that the room is taken or that Redis was lost during the call, so
            // Up is asked again to tell them apart.
            r.Result = cluster.Up() ? Reservation::Outcome::Taken : Reservation::Outcome::Down;   // held on another node
        }
        return r;
    case RoomAsk::Kind::Quick:
        // The queue lives in Redis: one script pairs or queues, so no room is taken twice.
        r = FromClaim(cluster.QuickJoin(ShareOf(ask, cluster.NodeId()), ask.Code, ask.Again), cluster.Up());
        if (r.Result == Reservation::Outcome::Made) r.Str = ask.Str;
        return r;
    // Passing false makes an outcome outside the four listed read as Down instead of Taken, for a
    // join by code as well.
    case RoomAsk::Kind::Join: return FromClaim(cluster.ClaimRoom(ask.Str), false);
    case RoomAsk::Kind::Code: return FromClaim(cluster.ClaimCode(ask.Code, ask.Current), false);
    }
    return r;
}

std::optional<std::vector<std::string>> RedisRoomDirectory::WaitingRooms(size_t most) {
    return cluster.WaitingRooms(most);
}

Placement RedisRoomDirectory::Place(const RoomAsk&, Reservation& r, const Peer&, const RoomTable& rooms, const Room*) {
    Placement at;
    switch (r.Result) {
    case Reservation::Outcome::Made:
        at.Result = Placement::Outcome::New;
        at.Match = r.Match;
        break;
    case Reservation::Outcome::Claimed: {
        // The room table here does not hold that room, so it is not looked up; RoomElsewhere
        // builds the local copy.
        if (r.Node != cluster.NodeId()) {
            at.Result = Placement::Outcome::Elsewhere;
            break;
        }
        auto it = rooms.find(r.Str);
        // Redis may still list a room that has changed here. With a claim for match 7, the room
        // must exist, still have number 7, not be playing and hold just its host; a room under the
        // same string with number 9 fails.
        if (it == rooms.end() || it->second->Match != r.Match || it->second->Playing || it->second->Seats.size() != 1) {
            // A stale entry: it must not stay taken.
            r.Used = true;
            // Queued because rooms is being read by the caller; str and match are copied since r
            // need not outlive this call.
            Later([this, str = r.Str, match = r.Match] { cluster.DropRoom(str, match); });
            at.Result = Placement::Outcome::Empty;
            break;
        }
        at.Result = Placement::Outcome::Here;
        at.Found = it->second;
        break;
    }
    case Reservation::Outcome::Empty: at.Result = Placement::Outcome::Empty; break;
    case Reservation::Outcome::Full: at.Result = Placement::Outcome::Full; break;
    case Reservation::Outcome::Down: at.Result = Placement::Outcome::Down; break;
    // Taken ends here too, as Refused.
    default: at.Result = Placement::Outcome::Refused; break;
    }
    return at;
}

// A room that was made is dropped, while a claimed one gets its claim released so that its host
// can go on waiting. Other outcomes hold nothing in Redis, so only Used is set.
void RedisRoomDirectory::Release(Reservation& r) {
    r.Used = true;
    if (r.Result == Reservation::Outcome::Made)
        Later([this, str = r.Str, match = r.Match] { cluster.DropRoom(str, match); });
    else if (r.Result == Reservation::Outcome::Claimed)
        Later([this, str = r.Str, match = r.Match] { cluster.ReleaseClaim(str, match); });
}

// Builds this node's copy of a room hosted elsewhere. The host takes the front seat, where
// JoinedElsewhere looks for it; the joiner's seat is not added here. A host config that does not
// parse becomes an empty object.
std::shared_ptr<Room> RedisRoomDirectory::RoomElsewhere(const Reservation& r, uint64_t seq) {
    auto hostConfig = sio::ParseJsonLimited(r.HostConfig);
    auto room = std::make_shared<Room>();
    room->Str = r.Str;
    if (auto parsed = ParseRoomString(r.Str)) room->Code = parsed->Code;
    room->Match = r.Match;
    room->Seq = seq;
    room->Seats.push_back({std::make_shared<RemotePeer>(cluster, r.Node, r.HostSid),
                           hostConfig ? std::move(*hostConfig) : Json::object()});
    // The match number is part of the key because a room string can come back: match 7 and match 8
    // of one string are separate entries.
    crossRooms[{room->Str, room->Match}] = room;
    return room;
}

// Tells the host's node to seat the joiner; OnClusterMessage handles it there as "join".
// hostPacket is what that node then sends to its host. Nothing is sent when the front seat is
// local.
void RedisRoomDirectory::JoinedElsewhere(Room& room, const Peer& joiner, Json config, std::string hostPacket) {
    const RemotePeer* host = Remote(room.Seats.front());
    if (!host) return;
    Json msg{{"t", "join"},        {"from", cluster.NodeId()},   {"room", room.Str}, {"match", room.Match},
             {"sid", joiner.Id()}, {"config", std::move(config)}, {"packet", std::move(hostPacket)}};
    if (room.Seed) msg["seed"] = *room.Seed;   // the host's node re-plays the host's side of this bottle
    cluster.SendMessage(host->Node(), msg.dump());
}

// Only rooms made here are registered. A room joined on another node is not, so Removed leaves its
// entry in Redis alone.
void RedisRoomDirectory::Added(const std::shared_ptr<Room>& room, bool made) {
    if (made) registered.insert({room->Str, room->Match});
}

void RedisRoomDirectory::Removed(const std::shared_ptr<Room>& room) {
    if (room->Match) {
        // The pointer is compared as well, so removing an old room cannot erase another one stored
        // under the same key.
        auto c = crossRooms.find({room->Str, room->Match});
        if (c != crossRooms.end() && c->second == room) crossRooms.erase(c);
    }
    // The erase is also the test: a second call for the same room finds nothing and queues no
    // second drop.
    if (registered.erase({room->Str, room->Match}))
        Later([this, str = room->Str, match = room->Match] { cluster.DropRoom(str, match); });
}

void RedisRoomDirectory::SeatLeft(Room& room, const Peer& who) {
    // The other node frees the seat too, so nothing more of the match reaches this player.
    for (const auto& s : room.Seats)
        if (const RemotePeer* r = Remote(s))
            cluster.SendMessage(r->Node(), Json{{"t", "left"}, {"from", cluster.NodeId()}, {"room", room.Str},
                                                {"match", room.Match}, {"sid", who.Id()}}
                                               .dump());
}

// True means the caller may tell the result itself. With both players on this node no question
// goes to Redis and tell is not used. Otherwise tell goes to the cluster, which can hold it until
// Redis answers.
bool RedisRoomDirectory::DecideOnce(Room& room, const Seat& other, std::function<void()> tell) {
    if (!Remote(other)) return true;
    return cluster.DecideOnce(room.Str, room.Match, std::move(tell));
}

// ---- the cluster's calls ----

namespace {

// A match's result told by the other player's node.
bool IsResult(std::string_view packet) {
    // The packet must begin with 2[" and the event name, and a quote must follow at once, so a
    // longer name does not match. For win.games.response, 18 characters, that quote is at index
    // 21, and the size test makes sure the index exists.
    for (std::string_view event : {"win.games.response", "lose.games.response", "disconnect.games.response"})
        if (packet.size() > event.size() + 3 && packet.starts_with("2[\"") && packet.substr(3).starts_with(event) &&
            packet[3 + event.size()] == '"')
            return true;
    return false;
}

} // namespace

// Only a result that names a remote seat's id as socketId marks the match decided. The peer is
// held by a shared pointer, so it can be sent to after the lock is released even if the player
// leaves.
void RedisRoomDirectory::DeliverRelayed(const std::string& sid, std::string packet) {
    std::shared_ptr<Peer> to;
    {
        std::shared_lock lk(hub.m);
        auto it = hub.players.find(sid);
        if (it == hub.players.end()) return;   // left meanwhile
        to = it->second.Who;
        // The match has its result where it lands too: this player's own report of it is
        // no second one, even when the arbiter in Redis has forgotten the first.
        if (const auto& room = it->second.InRoom; room && room->Playing && IsResult(packet))
            for (const auto& s : room->Seats)
                if (Remote(s) && packet.find("\"socketId\":\"" + s.Who->Id() + '"') != std::string::npos)
                    room->Decided.store(true);
    }
    to->SendPacket(std::move(packet));
}

// State changes happen under the hub's lock; packets to players, Redis decisions and queued calls
// follow once it is released.
void RedisRoomDirectory::OnClusterMessage(const std::string& json) {
    auto msg = sio::ParseJsonLimited(json);
    if (!msg || !msg->is_object()) return;
    auto str = ReadString(*msg, "room", GameHub::MaxRoomStringLength, false);
    auto sid = ReadString(*msg, "sid", 256, false);
    auto from = ReadString(*msg, "from", 256, false);
    auto type = ReadString(*msg, "t", 16, false);
    auto match = msg->find("match");
    // Every message type needs all five fields. A negative or fractional match number is dropped
    // here too.
    if (!str || !sid || !from || !type || match == msg->end() || !match->is_number_unsigned()) return;
    const uint64_t number = match->get<uint64_t>();
    Outbox out;
    std::vector<Deciding> deciding;
    {
        // A room of ours is claimed: a reservation still landing here goes first.
        std::unique_lock<std::mutex> turn(hub.claiming, std::defer_lock);
        // Taken before the hub's lock, so a join that has to wait here does not block everyone
        // else meanwhile.
        if (*type == "join") turn.lock();
        std::unique_lock lk(hub.m);
        if (*type == "join") {
            // A player on another node took our waiting room in Redis: seat it, answer the host.
            auto it = hub.rooms.find(*str);
            auto config = msg->find("config");
            auto packet = msg->find("packet");
            bool seated = false;
            if (it != hub.rooms.end() && config != msg->end() && packet != msg->end() && packet->is_string()) {
                auto room = it->second;
                // The number shows that this is the match the joiner claimed, not a later one
                // under the same string. A room already playing or no longer holding one player
                // turns the join down, and the joiner's node gets "gone".
                if (room->Match == number && !room->Playing && room->Seats.size() == 1) {
                    auto host = room->Seats.front().Who;
                    room->Seats.push_back({std::make_shared<RemotePeer>(cluster, *from, *sid), *config});
                    room->Playing = true;
                    // A seed that does not fit 32 bits is ignored, not cut down: 4294967296 would
                    // otherwise become 0. Without a usable seed the player is still seated, but no
                    // race is started here.
                    if (auto seed = msg->find("seed"); seed != msg->end() && seed->is_number_unsigned() &&
                                                       seed->get<uint64_t>() <= UINT32_MAX) {
                        room->Seed = static_cast<uint32_t>(seed->get<uint64_t>());
                        if (auto h = hub.players.find(host->Id()); h != hub.players.end()) hub.StartRace(h->second, *room);
                    }
                    // From here on a "left" message or the death of the other node can find this
                    // room.
                    crossRooms[{*str, number}] = room;
                    out.emplace_back(host, packet->get<std::string>());
                    seated = true;
                }
            }
            if (!seated) {
                // The host left before the seat reached it: the joiner's match is over.
                std::string host =
                    it != hub.rooms.end() && !it->second->Seats.empty() ? it->second->Seats.front().Who->Id() : "";
                Json gone{{"t", "gone"}, {"from", cluster.NodeId()}, {"room", *str}, {"match", number}, {"sid", *sid}, {"host", host}};
                cluster.SendMessage(*from, gone.dump());
            }
        } else if (*type == "left") {
            // A player on another node left the match: its seat here goes, without a report.
            auto c = crossRooms.find({*str, number});
            if (c != crossRooms.end()) {
                // A copy of the shared pointer, since the map entry it came from may be erased
                // below.
                auto room = c->second;
                auto& seats = room->Seats;
                seats.erase(std::remove_if(seats.begin(), seats.end(),
                                           [&](const Seat& s) {
                                               // Node and id must both match, so a message can free
                                               // only a seat that belongs to its sender.
                                               const RemotePeer* r = Remote(s);
                                               return r && r->Node() == *from && s.Who->Id() == *sid;
                                           }),
                            seats.end());
                // With no local player left the whole room goes. If only the remote one left, the
                // room stays for the player here and merely stops being a cross-node match.
                if (std::none_of(seats.begin(), seats.end(), [](const Seat& s) { return !Remote(s); })) hub.RemoveRoom(room);
                else if (std::none_of(seats.begin(), seats.end(), [](const Seat& s) { return Remote(s) != nullptr; }))
                    crossRooms.erase(c);
            }
        } else if (*type == "gone") {
            // The host's node could not seat our player. If the match still counts as playing
            // here, that player is told that the host dropped.
            auto c = crossRooms.find({*str, number});
            if (c != crossRooms.end()) {
                auto room = c->second;
                for (auto& s : room->Seats)
                    if (!Remote(s) && s.Who->Id() == *sid && room->Playing && !hub.shuttingDown) {
                        Seat* other = hub.OtherSeat(*room, *s.Who);
                        // The exchange lets one path on this node decide the match; Redis then
                        // settles it between the nodes. This must come before DropRemoteSeats,
                        // which erases the seat that other points to.
                        if (other && !room->Decided.exchange(true)) deciding.push_back({room, *other, s.Who, false});
                        break;
                    }
                DropRemoteSeats(room, {*from});
            }
        }
    }
    for (auto& [to, text] : out) to->SendPacket(std::move(text));
    Decide(deciding);
    Settle();
}

// Call without the hub's lock, as DecideOnce may wait for Redis. Each entry's Decided flag was
// already set by the caller.
void RedisRoomDirectory::Decide(const std::vector<Deciding>& matches) {
    for (const auto& d : matches) {
        // Holds its own copies of the peer and the text, because the cluster may run it long after
        // this loop has ended.
        auto tell = [this, to = d.Told, counted = d.Counted,
                     text = sio::EncodeEventText("disconnect.games.response", Json{{"socketId", d.Gone.Who->Id()}})] {
            to->SendPacket(text);
            if (counted) hub.metrics.EventsRelayed.fetch_add(1, std::memory_order_relaxed);
        };
        if (DecideOnce(*d.Match, d.Gone, tell)) tell();
    }
}

// The caller holds the hub's lock exclusively. Pointers to seats in this room are invalid
// afterwards. A room without a local player is removed, even if a seat of yet another node
// remains.
void RedisRoomDirectory::DropRemoteSeats(const std::shared_ptr<Room>& room, const std::vector<std::string>& nodes) {
    auto& seats = room->Seats;
    seats.erase(std::remove_if(seats.begin(), seats.end(),
                               [&](const Seat& s) {
                                   const RemotePeer* r = Remote(s);
                                   return r && std::find(nodes.begin(), nodes.end(), r->Node()) != nodes.end();
                               }),
                seats.end());
    if (std::none_of(seats.begin(), seats.end(), [](const Seat& s) { return !Remote(s); })) hub.RemoveRoom(room);
}

// Lists each node once, however many matches are shared with it.
std::vector<std::string> RedisRoomDirectory::RemoteNodes() {
    std::shared_lock lk(hub.m);
    std::vector<std::string> nodes;
    for (const auto& [key, room] : crossRooms)
        for (const auto& s : room->Seats)
            if (const RemotePeer* r = Remote(s); r && std::find(nodes.begin(), nodes.end(), r->Node()) == nodes.end())
                nodes.push_back(r->Node());
    return nodes;
}

void RedisRoomDirectory::OnNodesDead(const std::vector<std::string>& nodes) {
    auto dead = [&](const Seat& s) {
        const RemotePeer* r = Remote(s);
        return r && std::find(nodes.begin(), nodes.end(), r->Node()) != nodes.end();
    };
    std::vector<Deciding> deciding;
    {
        std::unique_lock lk(hub.m);
        // Collected first because dropping seats can remove a room and so change crossRooms, which
        // must not happen while it is being iterated.
        std::vector<std::shared_ptr<Room>> hit;
        for (const auto& [key, room] : crossRooms)
            if (std::any_of(room->Seats.begin(), room->Seats.end(), dead)) hit.push_back(room);
        for (auto& room : hit) {
            // The player here is told once that the other one dropped: it wins.
            const Seat* gone = nullptr;
            for (const auto& s : room->Seats)
                if (dead(s)) gone = &s;
            if (gone && room->Playing && !hub.shuttingDown) {
                // Decided is tested only for a local seat and is set by the same step, so at most
                // one player per room is told, and none if the match already had its result.
                for (auto& s : room->Seats)
                    if (!Remote(s) && !room->Decided.exchange(true)) {
                        // Recorded before the seats are dropped, while gone still points to a
                        // seat. True makes the message count in the metrics.
                        deciding.push_back({room, *gone, s.Who, true});
                        break;
                    }
            }
            DropRemoteSeats(room, nodes);
        }
    }
    Decide(deciding);
    Settle();
}

void RedisRoomDirectory::OnGivenUp() {
    // Their players were told that ours dropped: ours are dropped, as a dead node's would
    // be, and their clients come back to a lobby.
    std::vector<std::shared_ptr<Peer>> ours;
    {
        std::shared_lock lk(hub.m);
        for (const auto& [key, room] : crossRooms)
            for (const auto& s : room->Seats)
                if (!Remote(s)) ours.push_back(s.Who);
    }
    // Done after the lock is released; the shared pointers keep the peers alive until then.
    for (auto& who : ours) who->Disconnect();
}

void RedisRoomDirectory::OnClusterBack() {
    // Redis may have lost what we shared: put our waiting rooms and players back. Read under
    // the lock, registered with none held, then renumbered under it.
    struct Again {
        // Keeps the room alive while no lock is held, even if the hub removes it.
        std::shared_ptr<Room> Held;
        // The number at the time of reading, compared later to see whether the room has changed.
        uint64_t Before;
        SharedRoom Share;
        bool Quick;
    };
    std::vector<Again> again;
    std::vector<std::string> sids;
    {
        std::shared_lock lk(hub.m);
        for (auto& [str, room] : hub.rooms) {
            // Skips rooms not registered by this node and rooms that are no longer waiting with a
            // single player.
            if (!registered.contains({room->Str, room->Match}) || room->Playing || room->Seats.size() != 1) continue;
            const auto& host = room->Seats.front();
            again.push_back({room, room->Match,
                             SharedRoom{room->Str, cluster.NodeId(), host.Who->Id(), host.Config.value("FbId", ""),
                                        host.Config.dump(), 0, room->Races},
                             room->Quick});
        }
        for (auto& [sid, p] : hub.players) sids.push_back(sid);
    }
    // Points into again, which must not grow from here on. A room that gets no number is left out
    // and keeps its old one.
    std::vector<std::pair<Again*, uint64_t>> numbered;
    for (auto& a : again)
        if (auto match = cluster.CreateRoom(a.Share, a.Held->Code, a.Quick, true)) numbered.push_back({&a, *match});
    {
        std::unique_lock lk(hub.m);
        // Say a room had number 7 and Redis now gives 12. If it still has 7 and is registered with
        // it, both change to 12; if it was removed meanwhile, the new entry 12 is dropped from
        // Redis.
        for (auto& [a, match] : numbered) {
            // Only a room that is still the same waiting room is renumbered.
            if (a->Held->Match != a->Before || !registered.erase({a->Held->Str, a->Before})) {
                Later([this, str = a->Share.Str, match] { cluster.DropRoom(str, match); });   // gone meanwhile
                continue;
            }
            a->Held->Match = match;
            // The registered pair must follow the new number, or Removed would not find it and the
            // room would stay in Redis.
            registered.insert({a->Held->Str, match});
        }
    }
    Settle();
    // The ids were copied under the lock, so these calls run with none held.
    for (auto& sid : sids) cluster.PlayerHere(sid);
}

} // namespace capsa::server
