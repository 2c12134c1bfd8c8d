#include "server/game/GameHub.h"

#include "engine/net/sio/JsonLimits.h"
#include "engine/net/sio/PlainEvent.h"
#include "engine/net/sio/SocketIoPacket.h"
#include "server/game/PlayerToken.h"
#include "server/game/Validation.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <chrono>

namespace capsa::server {

namespace {

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr size_t MaxRoomStringLength = 4 * MaxIdLength;
// Quick join looks this far past the oldest waiting room for one on the joiner's thread.
constexpr int SameThreadCandidates = 16;

} // namespace

GameHub::GameHub(Storage& store, Metrics& counters, HubOptions opts)
    : storage(store), metrics(counters), options(opts), clock(SteadySeconds), tokenHashes(store.TokenHashesAtOpen()) {
    storage.SetTokenListener([this](const std::string& fbId, const std::string& sha256) { LearnTokenHash(fbId, sha256); });
}

GameHub::~GameHub() { storage.SetTokenListener({}); }

void GameHub::LearnTokenHash(const std::string& fbId, const std::string& sha256) {
    std::unique_lock lk(m);
    auto& held = tokenHashes[fbId];
    if (held == sha256) return;
    held = sha256;
    // Whoever held the token here proved another hash (or none): no longer the player's.
    for (auto& [sid, p] : players)
        if (p.FbId == fbId) p.HoldsToken = false;
    for (auto& [sid, a] : admitted)
        if (a.FbId == fbId) a.HoldsToken = false;
}

void GameHub::SetClock(std::function<double()> c) {
    std::unique_lock lk(m);
    clock = std::move(c);
}

const std::unordered_map<std::string, GameHub::Handler>& GameHub::Handlers() {
    static const std::unordered_map<std::string, Handler> table = {
        {"list.rooms", &GameHub::ListRooms},
        {"create.rooms", &GameHub::CreateRoom},
        {"quick.rooms", &GameHub::QuickRoom},
        {"join.rooms", &GameHub::JoinRoom},
        {"join.code.rooms", &GameHub::JoinCodeRoom},
        {"leave.rooms", &GameHub::LeaveRoom},
        {"eat.monster.games", &GameHub::EatMonster},
        {"win.games", &GameHub::WinGame},
        {"lose.games", &GameHub::LoseGame},
        {"chat.games", &GameHub::ChatGame},
        {"leave.games", &GameHub::LeaveGame},
        {"send.chats", &GameHub::SendChat},
        {"list.chats", &GameHub::ListChats},
        {"put.ranks", &GameHub::PutRanks},
        {"list.ranks", &GameHub::ListRanks},
        {"top.ranks", &GameHub::TopRanks},
        {"topScore.ranks", &GameHub::TopScoreRanks},
        {"challenge.ranks", &GameHub::ChallengeRanks},
        {"invite.onesignal", &GameHub::Invite},
    };
    return table;
}

Json GameHub::Admit(const std::shared_ptr<Peer>& peer, const Json& auth) {
    Json extra = Json::object();
    if (!auth.is_object()) return extra;
    auto fbId = ReadString(auth, "FbId", MaxIdLength, false);
    if (!fbId || fbId->empty()) return extra;
    std::string presented;
    if (auto t = auth.find("token"); t != auth.end() && t->is_string()) presented = t->get<std::string>();
    const bool wellFormed = IsWellFormedPlayerToken(presented);

    std::unique_lock lk(m);
    Admitted a{*fbId, false};
    if (auto it = tokenHashes.find(*fbId); it != tokenHashes.end()) {
        a.HoldsToken = wellFormed && SameDigest(HashPlayerToken(presented), it->second);
        if (!a.HoldsToken) extra["readOnly"] = true;
    } else {
        // First claim: a token the client already holds (the server lost its copy) is
        // adopted; otherwise a new one is issued.
        std::string token = wellFormed ? presented : NewPlayerToken();
        std::string hash = HashPlayerToken(token);
        tokenHashes.emplace(*fbId, hash);
        storage.SaveTokenHash(*fbId, std::move(hash));
        if (!wellFormed) extra["token"] = std::move(token);
        a.HoldsToken = true;
    }
    admitted[peer->Id()] = std::move(a);
    return extra;
}

void GameHub::OnConnect(const std::shared_ptr<Peer>& peer) {
    std::unique_lock lk(m);
    auto [it, fresh] = players.try_emplace(peer->Id());   // in place: a Player does not move
    if (!fresh) return;
    Player& p = it->second;
    p.Who = peer;
    p.Tokens = options.EventBurst;
    p.LastRefill = clock();
    if (auto a = admitted.find(peer->Id()); a != admitted.end()) {
        p.FbId = std::move(a->second.FbId);
        p.HoldsToken = a->second.HoldsToken;
        admitted.erase(a);
    }
    if (cluster) cluster->PlayerHere(peer->Id());
}

template <class Run>
void GameHub::Dispatch(const std::shared_ptr<Peer>& peer, const std::string& name, bool sharedLock, Run&& run) {
    metrics.EventsIn.fetch_add(1, std::memory_order_relaxed);
    Outbox out;
    {
        std::unique_lock<ShardedSharedMutex> exclusive(m, std::defer_lock);
        std::shared_lock<ShardedSharedMutex> shared(m, std::defer_lock);
        if (sharedLock) shared.lock();
        else exclusive.lock();
        auto it = players.find(peer->Id());
        if (it == players.end()) return;   // already gone
        Player& p = it->second;
        // Under the shared lock only this event may touch p: refuse rather than race when a
        // transport breaks the one-event-at-a-time rule.
        if (p.InEvent.exchange(true, std::memory_order_acquire)) {
            Refuse(nullptr, *peer, name, "another event of this connection is still being handled");
            return;
        }
        struct Release {
            std::atomic<bool>& flag;
            ~Release() { flag.store(false, std::memory_order_release); }
        } release{p.InEvent};   // before the lock goes: p stays valid
        if (!TakeToken(p, clock())) {
            Refuse(&p, *peer, name, "rate limit");
            return;
        }
        if (!run(p, out)) Refuse(&p, *peer, name, "bad body or sender");
    }
    for (auto& [to, text] : out) to->SendPacket(std::move(text));
}

void GameHub::OnEvent(const std::shared_ptr<Peer>& peer, const std::string& name, Json args,
                      std::optional<uint64_t> ackId) {
    const auto& table = Handlers();
    auto h = table.find(name);
    // Match relays and reads change no room; they take the lock shared.
    static const std::vector<Handler> sharedHandlers = {
        &GameHub::EatMonster, &GameHub::WinGame,  &GameHub::LoseGame,      &GameHub::ChatGame,
        &GameHub::ListChats,  &GameHub::ListRanks, &GameHub::TopRanks,     &GameHub::TopScoreRanks,
        &GameHub::ChallengeRanks};
    const bool relay = h != table.end() &&
                       std::find(sharedHandlers.begin(), sharedHandlers.end(), h->second) != sharedHandlers.end();
    Dispatch(peer, name, relay, [&](Player& p, Outbox& out) {
        if (h == table.end()) {
            Refuse(&p, *peer, name, "unknown event");
            return true;
        }
        static const Json none = nullptr;
        const Json& body = args.is_array() && !args.empty() ? args[0] : none;
        return (this->*(h->second))(p, body, ackId, out);
    });
}

bool GameHub::OnEventText(const std::shared_ptr<Peer>& peer, std::string_view args) {
    // The relay as the game's client sends it; any other spelling goes to OnEvent.
    const auto relay = sio::ReadTextIntEvent(args, "eat.monster.games", "room", "monster");
    if (!relay) return false;
    static const std::string name = "eat.monster.games";
    Dispatch(peer, name, true, [&](Player& p, Outbox& out) { return RelayMonster(p, relay->Text, relay->Value, out); });
    return true;
}

void GameHub::OnDisconnect(const std::shared_ptr<Peer>& peer, std::string_view reason) {
    Outbox out;
    {
        std::unique_lock lk(m);
        admitted.erase(peer->Id());
        auto it = players.find(peer->Id());
        if (it == players.end()) return;
        Player& p = it->second;
        if (auto room = p.InRoom) {
            if (room->Playing) {
                Seat* other = OtherSeat(*room, *peer);
                // A shutdown decides no match, except for a player on another node: it stays
                // connected, and its rival has gone.
                if (other && (!shuttingDown || !other->Node.empty()) && DecideResult(*room, *other)) {
                    Push(out, other->Who, "disconnect.games.response", Json{{"socketId", peer->Id()}});
                    metrics.EventsRelayed.fetch_add(1, std::memory_order_relaxed);
                }
            }
            LeaveCurrent(p);
        }
        players.erase(it);
        if (cluster) cluster->PlayerGone(peer->Id());
    }
    spdlog::debug("player {} left: {}", peer->Id(), reason);
    for (auto& [to, text] : out) to->SendPacket(std::move(text));
}

GameHub::RoomCounts GameHub::CountRooms() {
    std::shared_lock lk(m);
    RoomCounts c;
    for (const auto& [str, room] : rooms) (room->Playing ? c.Playing : c.Waiting)++;
    return c;
}

// ---- shared steps ----

bool GameHub::TakeToken(Player& p, double now) {
    p.Tokens = std::min(options.EventBurst, p.Tokens + (now - p.LastRefill) * options.EventsPerSecond);
    p.LastRefill = now;
    if (p.Tokens < 1.0) return false;
    p.Tokens -= 1.0;
    return true;
}

bool GameHub::Paced(double& last, double interval, double now) {
    if (now - last < interval) return false;
    last = now;
    return true;
}

bool GameHub::Claim(Player& p, const std::string& fbId) {
    if (fbId.empty()) return false;
    if (p.FbId.empty()) {
        p.FbId = fbId;
        return true;
    }
    return p.FbId == fbId;
}

bool GameHub::MayWrite(const Player& p) const {
    return p.HoldsToken || !tokenHashes.contains(p.FbId);
}

void GameHub::Refuse(Player* p, const Peer& who, const std::string& event, const char* why) {
    metrics.EventsRefused.fetch_add(1, std::memory_order_relaxed);
    uint64_t n = p ? ++p->Refusals : 1;
    // A flood must not flood the log: the first few, then every hundredth.
    if (n <= 5 || n % 100 == 0)
        spdlog::warn("refused \"{}\" from {} ({}): {} refusals so far", event.substr(0, 64), who.Id(), why, n);
}

bool GameHub::DecideResult(Room& room, const Seat& other) {
    if (room.Decided.exchange(true)) return false;
    if (!cluster || other.Node.empty()) return true;
    return cluster->DecideOnce(room.Str, room.Match);
}

bool GameHub::RefuseNoCluster(Player& p, const char* event, Outbox& out) {
    Refuse(&p, *p.Who, event, "cluster unreachable: no new match");
    Push(out, p.Who, "empty.rooms.response", Json::object());
    return true;   // refused and counted here
}

bool GameHub::RefuseWrite(Player& p, std::optional<uint64_t> ackId, Outbox& out) {
    if (ackId) out.emplace_back(p.Who, AckText(*ackId, Json::array({false})));
    return false;
}

bool GameHub::RefuseBusy(Player& p, const char* event, std::optional<uint64_t> ackId, Outbox& out) {
    metrics.StorageRefused.fetch_add(1, std::memory_order_relaxed);
    Refuse(&p, *p.Who, event, "storage busy");
    if (ackId) out.emplace_back(p.Who, AckText(*ackId, Json::array({false})));
    return true;   // refused and counted here
}

bool GameHub::BeginWrite(Player& p) {
    if (p.PendingWrites->fetch_add(1) < options.MaxPendingWrites) return true;
    p.PendingWrites->fetch_sub(1);
    return false;
}

void GameHub::Push(Outbox& out, const std::shared_ptr<Peer>& to, std::string_view event, const Json& body) {
    out.emplace_back(to, sio::EncodeEventText(event, body));
}

void GameHub::PushRelay(Outbox& out, const std::shared_ptr<Peer>& to, std::string_view event, const std::string& from,
                        std::string_view key, int value) {
    if (auto text = sio::WriteTextIntEvent(event, "socketId", from, key, value)) {
        out.emplace_back(to, std::move(*text));
        return;
    }
    Json body{{"socketId", from}};
    if (!key.empty()) body[std::string(key)] = value;
    Push(out, to, event, body);
}

std::string GameHub::AckText(uint64_t id, const Json& args) {
    sio::SioPacket p;
    p.Type = sio::SioType::Ack;
    p.Id = id;
    p.Data = args;
    return sio::EncodeSio(p).Text;
}

Json GameHub::PlayersOf(const Room& room) {
    Json list = Json::array();
    for (const auto& s : room.Seats) list.push_back(s.Config);
    return list;
}

GameHub::Seat* GameHub::OtherSeat(Room& room, const Peer& me) {
    for (auto& s : room.Seats)
        if (s.Who.get() != &me) return &s;
    return nullptr;
}

void GameHub::AddRoom(const std::shared_ptr<Room>& room) {
    room->Seq = nextSeq++;
    rooms[room->Str] = room;
    roomsByCode.emplace(room->Code, room);
    if (room->Quick && !room->Shared) quickWaiting[room->Seq] = room;   // a cluster's queue is in Redis
}

void GameHub::RemoveRoom(const std::shared_ptr<Room>& room) {
    auto it = rooms.find(room->Str);
    if (it != rooms.end() && it->second == room) rooms.erase(it);
    auto [b, e] = roomsByCode.equal_range(room->Code);
    for (auto c = b; c != e; ++c)
        if (c->second == room) {
            roomsByCode.erase(c);
            break;
        }
    quickWaiting.erase(room->Seq);
    if (room->Match) {
        auto c = crossRooms.find({room->Str, room->Match});
        if (c != crossRooms.end() && c->second == room) crossRooms.erase(c);
    }
    if (room->Shared && cluster) {
        room->Shared = false;
        cluster->DropRoom(room->Str, room->Match);
    }
    for (auto& s : room->Seats) {
        if (!s.Node.empty()) continue;
        auto p = players.find(s.Who->Id());
        if (p != players.end() && p->second.InRoom == room) p->second.InRoom.reset();
    }
    room->Seats.clear();
}

void GameHub::SitDown(Player& p, const std::shared_ptr<Room>& room, Json config) {
    room->Seats.push_back({p.Who, std::move(config)});
    p.InRoom = room;
    if (room->Seats.size() >= 2) {
        room->Playing = true;
        quickWaiting.erase(room->Seq);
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
    auto& seats = room->Seats;
    // The other node frees the seat too, so nothing more of the match reaches this player.
    if (cluster)
        for (const auto& s : seats)
            if (!s.Node.empty())
                cluster->SendMessage(s.Node, Json{{"t", "left"}, {"from", cluster->NodeId()}, {"room", room->Str},
                                                  {"match", room->Match}, {"sid", p.Who->Id()}}
                                                 .dump());
    seats.erase(std::remove_if(seats.begin(), seats.end(), [&](const Seat& s) { return s.Who == p.Who; }), seats.end());
    // Seats on other nodes alone keep nothing here: their own node holds their side.
    if (std::none_of(seats.begin(), seats.end(), [](const Seat& s) { return s.Node.empty(); })) RemoveRoom(room);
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

std::shared_ptr<GameHub::Room> GameHub::SeatedRoom(Player& p, const Json& body) {
    if (!body.is_object()) return nullptr;
    auto str = ReadString(body, "room", MaxRoomStringLength, false);
    if (!str || !p.InRoom || p.InRoom->Str != *str) return nullptr;
    return p.InRoom;
}

void GameHub::Broadcast(const std::string& packet) {
    std::vector<std::shared_ptr<Peer>> all;
    {
        std::shared_lock lk(m);
        all.reserve(players.size());
        for (auto& [id, p] : players) all.push_back(p.Who);
    }
    for (auto& who : all) who->SendPacket(packet);
    metrics.EventsRelayed.fetch_add(all.size(), std::memory_order_relaxed);
}

// ---- rooms ----

bool GameHub::ListRooms(Player& p, const Json&, std::optional<uint64_t>, Outbox& out) {
    Json list = Json::array();
    // Every node's waiting rooms; this node's own while Redis is away.
    if (auto shared = cluster ? cluster->WaitingRooms(options.MaxListedRooms) : std::nullopt) {
        for (auto& str : *shared) list.push_back(std::move(str));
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

SharedRoom GameHub::ShareOf(const Player& p, const RoomRequest& req) const {
    SharedRoom r;
    r.Str = req.Str;
    r.Node = cluster ? cluster->NodeId() : std::string();
    r.HostSid = p.Who->Id();
    r.HostFbId = req.Config["FbId"].get<std::string>();
    r.Config = req.Config.dump();
    return r;
}

bool GameHub::CreateRoom(Player& p, const Json& body, std::optional<uint64_t>, Outbox& out) {
    auto req = ReadRoomRequest(p, body, true);
    if (!req) return false;
    auto existing = rooms.find(req->Str);
    if (existing != rooms.end() && existing->second != p.InRoom) return false;   // someone else's room
    if (cluster && !cluster->Up()) return RefuseNoCluster(p, "create.rooms", out);
    LeaveCurrent(p);
    auto room = std::make_shared<Room>();
    room->Str = req->Str;
    room->Code = ParseRoomString(req->Str)->Code;
    if (cluster) {
        auto match = cluster->CreateRoom(ShareOf(p, *req), room->Code, false, false);
        if (!match) return cluster->Up() ? false : RefuseNoCluster(p, "create.rooms", out);   // held on another node
        room->Shared = true;
        room->Match = *match;
    }
    AddRoom(room);
    SitDown(p, room, req->Config);
    Push(out, p.Who, "create.rooms.response", Json{{"players", PlayersOf(*room)}});
    return true;
}

bool GameHub::QuickRoom(Player& p, const Json& body, std::optional<uint64_t>, Outbox& out) {
    auto req = ReadRoomRequest(p, body, true);
    if (!req) return false;
    auto existing = rooms.find(req->Str);
    if (existing != rooms.end() && existing->second != p.InRoom) return false;
    if (cluster && !cluster->Up()) return RefuseNoCluster(p, "quick.rooms", out);
    LeaveCurrent(p);
    uint64_t match = 0;
    if (cluster) {
        // The queue lives in Redis: one script pairs or queues, so no room is taken twice.
        auto code = ParseRoomString(req->Str)->Code;
        RoomClaim c = cluster->QuickJoin(ShareOf(p, *req), code);
        switch (c.Result) {
        case RoomClaim::Outcome::Claimed:
            if (c.Room.Node == cluster->NodeId())
                return JoinLocalClaim(p, c.Room, req->Config, "quick.join.rooms.response", "quick.join.rooms.response",
                                      true, out);
            JoinRemote(p, c.Room, req->Config, "quick.join.rooms.response", "quick.join.rooms.response", true, out);
            return true;
        case RoomClaim::Outcome::Queued: match = c.Match; break;
        default: return cluster->Up() ? false : RefuseNoCluster(p, "quick.rooms", out);
        }
    }
    // Pair with the oldest quick room of another player, or, among the few oldest, with
    // one whose host the same I/O thread serves: then the match's relays never cross threads.
    std::shared_ptr<Room> pick;
    const void* home = p.Who->Home();
    int candidates = 0;
    for (auto& [seq, room] : quickWaiting) {
        if (room->Seats.size() != 1) continue;
        const auto& host = room->Seats.front();
        if (host.Who == p.Who || host.Config["FbId"] == req->Config["FbId"]) continue;
        if (!pick) pick = room;
        if (host.Who->Home() == home) {
            pick = room;
            break;
        }
        if (++candidates == SameThreadCandidates) break;
    }
    if (pick) {
        auto kept = pick;   // SitDown removes it from quickWaiting
        SitDown(p, kept, req->Config);
        Json body2{{"room", kept->Str}, {"players", PlayersOf(*kept)}};
        for (auto& s : kept->Seats) Push(out, s.Who, "quick.join.rooms.response", body2);
        return true;
    }
    auto room = std::make_shared<Room>();
    room->Str = req->Str;
    room->Code = ParseRoomString(req->Str)->Code;
    room->Quick = true;
    room->Shared = cluster != nullptr;
    room->Match = match;
    AddRoom(room);
    SitDown(p, room, req->Config);
    Push(out, p.Who, "quick.rooms.response", Json{{"players", PlayersOf(*room)}});
    return true;
}

bool GameHub::JoinLocalClaim(Player& p, const SharedRoom& claimed, Json config, std::string_view hostEvent,
                             std::string_view joinerEvent, bool joinerGetsRoom, Outbox& out) {
    auto it = rooms.find(claimed.Str);
    if (it == rooms.end() || it->second->Match != claimed.Match || it->second->Playing ||
        it->second->Seats.size() != 1) {
        cluster->DropRoom(claimed.Str, claimed.Match);   // a stale entry: it must not stay taken
        Push(out, p.Who, "empty.rooms.response", Json::object());
        return true;
    }
    auto room = it->second;
    auto host = room->Seats.front().Who;
    if (p.InRoom != room) LeaveCurrent(p);
    SitDown(p, room, std::move(config));
    Json players2 = PlayersOf(*room);
    Json hostBody{{"players", players2}};
    Json joinerBody = hostBody;
    if (hostEvent == "quick.join.rooms.response") hostBody = Json{{"room", room->Str}, {"players", players2}};
    if (joinerGetsRoom) joinerBody = Json{{"room", room->Str}, {"players", players2}};
    Push(out, host, hostEvent, hostBody);
    Push(out, p.Who, joinerEvent, joinerBody);
    return true;
}

void GameHub::JoinRemote(Player& p, const SharedRoom& claimed, Json config, std::string_view hostEvent,
                         std::string_view joinerEvent, bool joinerGetsRoom, Outbox& out) {
    LeaveCurrent(p);
    auto hostConfig = sio::ParseJsonLimited(claimed.Config);
    auto room = std::make_shared<Room>();
    room->Str = claimed.Str;
    if (auto parsed = ParseRoomString(claimed.Str)) room->Code = parsed->Code;
    room->Match = claimed.Match;
    room->Seq = nextSeq++;
    room->Seats.push_back({std::make_shared<RemotePeer>(*cluster, claimed.Node, claimed.HostSid),
                           hostConfig ? std::move(*hostConfig) : Json::object(), claimed.Node});
    crossRooms[{room->Str, room->Match}] = room;
    SitDown(p, room, config);
    Json players2 = PlayersOf(*room);
    Json hostBody{{"players", players2}};
    if (hostEvent == "quick.join.rooms.response") hostBody = Json{{"room", room->Str}, {"players", players2}};
    Json joinerBody = joinerGetsRoom ? Json{{"room", room->Str}, {"players", players2}} : Json{{"players", players2}};
    Push(out, p.Who, joinerEvent, joinerBody);
    // The host's node seats this player and gives the host its answer.
    Json msg{{"t", "join"},          {"from", cluster->NodeId()}, {"room", room->Str}, {"match", room->Match},
             {"sid", p.Who->Id()},   {"config", std::move(config)},
             {"packet", sio::EncodeEventText(hostEvent, hostBody)}};
    cluster->SendMessage(claimed.Node, msg.dump());
}

bool GameHub::JoinRoom(Player& p, const Json& body, std::optional<uint64_t>, Outbox& out) {
    auto req = ReadRoomRequest(p, body, false);
    if (!req) return false;
    auto it = rooms.find(req->Str);
    if (cluster) {
        if (it != rooms.end() && it->second == p.InRoom) return false;   // one's own room
        if (!cluster->Up()) return RefuseNoCluster(p, "join.rooms", out);
        RoomClaim c = cluster->ClaimRoom(req->Str);
        switch (c.Result) {
        case RoomClaim::Outcome::Claimed:
            if (c.Room.Node == cluster->NodeId())
                return JoinLocalClaim(p, c.Room, req->Config, "join.rooms.response", "join.rooms.response", false, out);
            JoinRemote(p, c.Room, req->Config, "join.rooms.response", "join.rooms.response", false, out);
            return true;
        case RoomClaim::Outcome::Full: Push(out, p.Who, "full.rooms.response", Json::object()); return true;
        case RoomClaim::Outcome::Empty: Push(out, p.Who, "empty.rooms.response", Json::object()); return true;
        default: return RefuseNoCluster(p, "join.rooms", out);
        }
    }
    if (it == rooms.end()) {
        Push(out, p.Who, "empty.rooms.response", Json::object());
        return true;
    }
    auto room = it->second;
    if (room == p.InRoom) return false;   // one's own room
    if (room->Playing || room->Seats.size() >= 2) {
        Push(out, p.Who, "full.rooms.response", Json::object());
        return true;
    }
    LeaveCurrent(p);
    SitDown(p, room, req->Config);
    Json players2{{"players", PlayersOf(*room)}};
    for (auto& s : room->Seats) Push(out, s.Who, "join.rooms.response", players2);
    return true;
}

bool GameHub::JoinCodeRoom(Player& p, const Json& body, std::optional<uint64_t>, Outbox& out) {
    if (!body.is_object()) return false;
    auto code = ReadString(body, "code", 6, false);
    if (!code || !IsRoomCode(*code)) return false;
    auto player = body.find("player");
    if (player == body.end()) return false;
    auto config = SanitizeRoomPlayer(*player, p.Who->Id());
    if (!config) return false;
    if (auto maxPlayers = ReadInt(body, "maxPlayers", 2); !maxPlayers || *maxPlayers != 2) return false;
    if (!Claim(p, (*config)["FbId"].get<std::string>())) return false;

    if (cluster) {
        if (!cluster->Up()) return RefuseNoCluster(p, "join.code.rooms", out);
        auto c = cluster->ClaimCode(*code, p.InRoom ? p.InRoom->Str : std::string());
        switch (c.Result) {
        case RoomClaim::Outcome::Claimed:
            if (c.Room.Node == cluster->NodeId())
                return JoinLocalClaim(p, c.Room, std::move(*config), "join.rooms.response", "quick.join.rooms.response",
                                      true, out);
            JoinRemote(p, c.Room, std::move(*config), "join.rooms.response", "quick.join.rooms.response", true, out);
            return true;
        case RoomClaim::Outcome::Full: Push(out, p.Who, "full.rooms.response", Json::object()); return true;
        case RoomClaim::Outcome::Empty: Push(out, p.Who, "empty.rooms.response", Json::object()); return true;
        default: return RefuseNoCluster(p, "join.code.rooms", out);
        }
    }
    std::shared_ptr<Room> waiting;
    bool full = false;
    auto [b, e] = roomsByCode.equal_range(*code);
    for (auto c = b; c != e; ++c) {
        auto& room = c->second;
        if (room == p.InRoom) continue;
        if (room->Playing || room->Seats.size() >= 2) {
            full = true;
        } else if (!waiting || room->Seq < waiting->Seq) {
            waiting = room;
        }
    }
    if (!waiting) {
        Push(out, p.Who, full ? "full.rooms.response" : "empty.rooms.response", Json::object());
        return true;
    }
    auto host = waiting->Seats.front().Who;
    LeaveCurrent(p);
    SitDown(p, waiting, std::move(*config));
    Json players2 = PlayersOf(*waiting);
    Push(out, host, "join.rooms.response", Json{{"players", players2}});
    // Only the joiner's answer carries the room string: it did not know it.
    Push(out, p.Who, "quick.join.rooms.response", Json{{"room", waiting->Str}, {"players", players2}});
    return true;
}

bool GameHub::LeaveRoom(Player& p, const Json& body, std::optional<uint64_t>, Outbox&) {
    if (!body.is_object()) return false;
    auto str = ReadString(body, "room", MaxRoomStringLength, false);
    if (!str) return false;
    if (!p.InRoom || p.InRoom->Str != *str) return false;
    // A match that started meanwhile goes on: the host's client starts it on the join answer.
    if (p.InRoom->Playing) return true;
    LeaveCurrent(p);
    return true;
}

// ---- match ----

bool GameHub::EatMonster(Player& p, const Json& body, std::optional<uint64_t>, Outbox& out) {
    if (!body.is_object()) return false;
    auto str = ReadString(body, "room", MaxRoomStringLength, false);
    auto monster = ReadInt(body, "monster");
    if (!str || !monster) return false;
    return RelayMonster(p, *str, *monster, out);
}

bool GameHub::RelayMonster(Player& p, std::string_view room, int monster, Outbox& out) {
    if (!p.InRoom || p.InRoom->Str != room) return false;
    if (Seat* other = OtherSeat(*p.InRoom, *p.Who)) {
        PushRelay(out, other->Who, "eat.monster.games.response", p.Who->Id(), "monster", monster);
        metrics.EventsRelayed.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

bool GameHub::WinGame(Player& p, const Json& body, std::optional<uint64_t>, Outbox& out) {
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

bool GameHub::LoseGame(Player& p, const Json& body, std::optional<uint64_t>, Outbox& out) {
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

// ---- lobby chat ----

bool GameHub::SendChat(Player& p, const Json& body, std::optional<uint64_t> ackId, Outbox& out) {
    auto message = SanitizeChatMessage(body);
    if (!message || !Claim(p, (*message)["FbId"].get<std::string>())) return false;
    if (!MayWrite(p)) return RefuseWrite(p, ackId, out);
    if (!Paced(p.LastChat, options.ChatIntervalSeconds, clock())) return false;
    if (!BeginWrite(p)) return RefuseBusy(p, "send.chats", ackId, out);
    // Everything sent after the commit is encoded here, not on the storage thread.
    auto who = p.Who;
    auto pending = p.PendingWrites;
    std::string line = sio::EncodeEventText("send.chats.response", *message);
    std::string ack[2] = {ackId ? AckText(*ackId, Json::array({false})) : "", ackId ? AckText(*ackId, Json::array({true})) : ""};
    bool queued = storage.AddChat(std::move(*message), [this, who, pending, line = std::move(line), ack](bool ok) mutable {
        pending->fetch_sub(1);
        if (ok) {
            Broadcast(line);
            if (cluster) cluster->PublishLobbyLine(line);
        }
        if (!ack[ok].empty()) who->SendPacket(std::move(ack[ok]));
    });
    if (!queued) {
        pending->fetch_sub(1);
        return RefuseBusy(p, "send.chats", ackId, out);
    }
    return true;
}

bool GameHub::ListChats(Player& p, const Json&, std::optional<uint64_t>, Outbox& out) {
    Push(out, p.Who, "list.chats.response", Json{{"data", storage.Chats(options.ChatHistory)}});
    return true;
}

// ---- rankings ----

bool GameHub::PutRanks(Player& p, const Json& body, std::optional<uint64_t> ackId, Outbox& out) {
    auto record = SanitizePlayerData(body);
    if (!record || !Claim(p, (*record)["FbId"].get<std::string>())) return false;
    if (!MayWrite(p)) return RefuseWrite(p, ackId, out);
    if (!BeginWrite(p)) return RefuseBusy(p, "put.ranks", ackId, out);
    auto who = p.Who;
    auto pending = p.PendingWrites;
    std::string ack[2] = {ackId ? AckText(*ackId, Json::array({false})) : "", ackId ? AckText(*ackId, Json::array({true})) : ""};
    bool queued = storage.PutRank(std::move(*record), [who, pending, ack](bool ok) mutable {
        pending->fetch_sub(1);
        if (!ack[ok].empty()) who->SendPacket(std::move(ack[ok]));
    });
    if (!queued) {
        pending->fetch_sub(1);
        return RefuseBusy(p, "put.ranks", ackId, out);
    }
    return true;
}

bool GameHub::ListRanks(Player& p, const Json& body, std::optional<uint64_t>, Outbox& out) {
    auto mode = ReadRankMode(body);
    if (!mode) return false;
    Push(out, p.Who, "list.ranks.response." + std::to_string(*mode + 1),
         Json{{"list", storage.Ranking(*mode, options.RankListSize)}});
    return true;
}

bool GameHub::TopRanks(Player& p, const Json& body, std::optional<uint64_t>, Outbox& out) {
    auto mode = ReadRankMode(body);
    if (!mode) return false;
    Push(out, p.Who, "top.ranks.response", Json{{"list", storage.Ranking(*mode, options.TopPlayers)}});
    return true;
}

bool GameHub::TopScoreRanks(Player& p, const Json& body, std::optional<uint64_t>, Outbox& out) {
    auto mode = ReadRankMode(body);
    if (!mode) return false;
    Push(out, p.Who, "topScore.ranks.response", Json{{"player", storage.TopScore(*mode)}});
    return true;
}

bool GameHub::ChallengeRanks(Player& p, const Json& body, std::optional<uint64_t>, Outbox& out) {
    if (!body.is_object()) return false;
    auto fbId = ReadString(body, "FbId", MaxIdLength, false);
    if (!fbId || !Claim(p, *fbId)) return false;
    Push(out, p.Who, "challenge.ranks.response", Json{{"list", storage.ChallengeList(*fbId, options.ChallengeListSize)}});
    return true;
}

bool GameHub::Invite(Player& p, const Json& body, std::optional<uint64_t> ackId, Outbox& out) {
    // Only a player who has said who it is may push to another device.
    if (p.FbId.empty() || !body.is_object()) return false;
    if (!MayWrite(p)) return RefuseWrite(p, ackId, out);
    auto content = ReadString(body, "content", MaxChatLength, false);
    auto oneId = ReadString(body, "oneId", MaxIdLength, false);
    if (!content || content->empty() || !oneId || oneId->empty()) return false;
    if (!BeginWrite(p)) return RefuseBusy(p, "invite.onesignal", ackId, out);
    auto sender = p.Who->Id();
    auto pending = p.PendingWrites;
    bool accepted = storage.AddInvite(*oneId, *content, [this, sender, pending](bool queued) {
        pending->fetch_sub(1);
        if (!queued) {
            metrics.EventsRefused.fetch_add(1, std::memory_order_relaxed);
            spdlog::warn("refused \"invite.onesignal\" from {}: no player accepting challenges has that push id",
                         sender);
        } else if (OnInviteQueued) {
            OnInviteQueued();
        }
    });
    if (!accepted) {
        pending->fetch_sub(1);
        return RefuseBusy(p, "invite.onesignal", ackId, out);
    }
    return true;
}

// ---- the cluster's calls ----

void GameHub::DeliverRelayed(const std::string& sid, std::string packet) {
    std::shared_ptr<Peer> to;
    {
        std::shared_lock lk(m);
        auto it = players.find(sid);
        if (it == players.end()) return;   // left meanwhile
        to = it->second.Who;
    }
    to->SendPacket(std::move(packet));
}

void GameHub::OnLobbyLine(std::string packet) { Broadcast(packet); }

void GameHub::OnClusterMessage(const std::string& json) {
    auto msg = sio::ParseJsonLimited(json);
    if (!msg || !msg->is_object()) return;
    auto str = ReadString(*msg, "room", MaxRoomStringLength, false);
    auto sid = ReadString(*msg, "sid", 256, false);
    auto from = ReadString(*msg, "from", 256, false);
    auto type = ReadString(*msg, "t", 16, false);
    auto match = msg->find("match");
    if (!str || !sid || !from || !type || match == msg->end() || !match->is_number_unsigned()) return;
    const uint64_t number = match->get<uint64_t>();
    Outbox out;
    {
        std::unique_lock lk(m);
        if (*type == "join") {
            // A player on another node took our waiting room in Redis: seat it, answer the host.
            auto it = rooms.find(*str);
            auto config = msg->find("config");
            auto packet = msg->find("packet");
            bool seated = false;
            if (it != rooms.end() && config != msg->end() && packet != msg->end() && packet->is_string()) {
                auto room = it->second;
                if (room->Match == number && !room->Playing && room->Seats.size() == 1) {
                    auto host = room->Seats.front().Who;
                    room->Seats.push_back({std::make_shared<RemotePeer>(*cluster, *from, *sid), *config, *from});
                    room->Playing = true;
                    quickWaiting.erase(room->Seq);
                    crossRooms[{*str, number}] = room;
                    out.emplace_back(host, packet->get<std::string>());
                    seated = true;
                }
            }
            if (!seated) {
                // The host left before the seat reached it: the joiner's match is over.
                std::string host = it != rooms.end() && !it->second->Seats.empty() ? it->second->Seats.front().Who->Id() : "";
                Json gone{{"t", "gone"}, {"from", cluster->NodeId()}, {"room", *str}, {"match", number}, {"sid", *sid}, {"host", host}};
                cluster->SendMessage(*from, gone.dump());
            }
        } else if (*type == "left") {
            // A player on another node left the match: its seat here goes, without a report.
            auto c = crossRooms.find({*str, number});
            if (c != crossRooms.end()) {
                auto room = c->second;
                auto& seats = room->Seats;
                seats.erase(std::remove_if(seats.begin(), seats.end(),
                                           [&](const Seat& s) { return s.Node == *from && s.Who->Id() == *sid; }),
                            seats.end());
                if (std::none_of(seats.begin(), seats.end(), [](const Seat& s) { return s.Node.empty(); })) RemoveRoom(room);
                else if (std::none_of(seats.begin(), seats.end(), [](const Seat& s) { return !s.Node.empty(); }))
                    crossRooms.erase(c);
            }
        } else if (*type == "gone") {
            auto c = crossRooms.find({*str, number});
            if (c != crossRooms.end()) {
                auto room = c->second;
                for (auto& s : room->Seats)
                    if (s.Node.empty() && s.Who->Id() == *sid && room->Playing && !shuttingDown) {
                        Seat* other = OtherSeat(*room, *s.Who);
                        if (other && DecideResult(*room, *other))
                            Push(out, s.Who, "disconnect.games.response", Json{{"socketId", other->Who->Id()}});
                        break;
                    }
                DropRemoteSeats(room, {*from}, out);
            }
        }
    }
    for (auto& [to, text] : out) to->SendPacket(std::move(text));
}

void GameHub::DropRemoteSeats(const std::shared_ptr<Room>& room, const std::vector<std::string>& nodes, Outbox&) {
    auto& seats = room->Seats;
    seats.erase(std::remove_if(seats.begin(), seats.end(),
                               [&](const Seat& s) {
                                   return !s.Node.empty() && std::find(nodes.begin(), nodes.end(), s.Node) != nodes.end();
                               }),
                seats.end());
    if (std::none_of(seats.begin(), seats.end(), [](const Seat& s) { return s.Node.empty(); })) RemoveRoom(room);
}

std::vector<std::string> GameHub::RemoteNodes() {
    std::shared_lock lk(m);
    std::vector<std::string> nodes;
    for (const auto& [key, room] : crossRooms)
        for (const auto& s : room->Seats)
            if (!s.Node.empty() && std::find(nodes.begin(), nodes.end(), s.Node) == nodes.end()) nodes.push_back(s.Node);
    return nodes;
}

void GameHub::OnNodesDead(const std::vector<std::string>& nodes) {
    Outbox out;
    {
        std::unique_lock lk(m);
        std::vector<std::shared_ptr<Room>> hit;
        for (const auto& [key, room] : crossRooms)
            for (const auto& s : room->Seats)
                if (!s.Node.empty() && std::find(nodes.begin(), nodes.end(), s.Node) != nodes.end()) {
                    hit.push_back(room);
                    break;
                }
        for (auto& room : hit) {
            // The player here is told once that the other one dropped: it wins.
            const Seat* gone = nullptr;
            for (const auto& s : room->Seats)
                if (!s.Node.empty() && std::find(nodes.begin(), nodes.end(), s.Node) != nodes.end()) gone = &s;
            if (gone && room->Playing && !shuttingDown) {
                for (auto& s : room->Seats)
                    if (s.Node.empty() && DecideResult(*room, *gone)) {
                        Push(out, s.Who, "disconnect.games.response", Json{{"socketId", gone->Who->Id()}});
                        metrics.EventsRelayed.fetch_add(1, std::memory_order_relaxed);
                        break;
                    }
            }
            DropRemoteSeats(room, nodes, out);
        }
    }
    for (auto& [to, text] : out) to->SendPacket(std::move(text));
}

void GameHub::OnGivenUp() {
    // Their players were told that ours dropped: ours are dropped, as a dead node's would
    // be, and their clients come back to a lobby.
    std::vector<std::shared_ptr<Peer>> ours;
    {
        std::shared_lock lk(m);
        for (const auto& [key, room] : crossRooms)
            for (const auto& s : room->Seats)
                if (s.Node.empty()) ours.push_back(s.Who);
    }
    for (auto& who : ours) who->Disconnect();
}

void GameHub::OnClusterBack() {
    std::unique_lock lk(m);
    // Redis may have lost what we shared: put our waiting rooms and players back.
    for (auto& [str, room] : rooms) {
        if (!room->Shared || room->Playing || room->Seats.size() != 1) continue;
        const auto& host = room->Seats.front();
        SharedRoom r{room->Str, cluster->NodeId(), host.Who->Id(), host.Config.value("FbId", ""), host.Config.dump(), 0};
        if (auto match = cluster->CreateRoom(r, room->Code, room->Quick, true)) room->Match = *match;
    }
    for (auto& [sid, p] : players) cluster->PlayerHere(sid);
}

} // namespace capsa::server
