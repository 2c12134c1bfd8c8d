/*
 * Carries each client event from the transport to its handler and the answers back. Dispatch takes
 * the hub's lock, shared for relays and reads and exclusive for the rest, finds the player,
 * charges the rate limit and runs the handler, which only fills an Outbox. The packets go out
 * after the lock is released, and the directory then settles what an exclusive event left for it.
 * Drops, holds and recoveries of a connection follow the same pattern: state changes under the
 * lock, while rivals are told and the directory is asked to decide a match outside it.
 */
#include "server/game/GameHub.h"

#include "engine/net/sio/PlainEvent.h"
#include "engine/net/sio/SocketIoPacket.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <chrono>

namespace capsa::server {

namespace {

// Steady time does not jump when the system clock is set, so pacing and hold times stay right.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

GameHub::GameHub(Storage& store, Metrics& counters, HubOptions opts)
    : storage(store), metrics(counters), options(opts), clock(SteadySeconds), tokenHashes(store.TokenHashesAtOpen()) {
    storage.SetTokenListener([this](const std::string& fbId, const std::string& sha256) { LearnTokenHash(fbId, sha256); });
}

// The listener captures this, so it is taken out before the members it uses are destroyed.
GameHub::~GameHub() { storage.SetTokenListener({}); }

// Exclusive, because events call the clock while holding the lock shared.
void GameHub::SetClock(std::function<double()> c) {
    std::unique_lock lk(m);
    clock = std::move(c);
}

// Built once and only read afterwards, so it needs no lock. Room listing, replays and the four
// events that seek a room are routed by OnEvent before this table is looked at.
const std::unordered_map<std::string, GameHub::Handler>& GameHub::Handlers() {
    static const std::unordered_map<std::string, Handler> table = {
        {"leave.rooms", &GameHub::LeaveRoom},
        {"eat.monster.games", &GameHub::EatMonster},
        {"win.games", &GameHub::WinGame},
        {"input.games", &GameHub::InputGames},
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


// `run` returns false for a bad body or sender, which is refused here. When it returns true with
// ackId still set, the plain [true] is sent; a handler that has answered, or will answer later,
// must reset ackId first.
template <class Run>
void GameHub::Dispatch(const std::shared_ptr<Peer>& peer, const std::string& name, bool sharedLock, AckId ackId,
                       Run&& run) {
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
            // Null instead of p: counting the refusal on the player would race with the event that
            // still owns it.
            RefuseAnswered(nullptr, peer, name, "another event of this connection is still being handled", ackId, out);
        } else {
            // Made only in the branch that set the flag, so a refused second event leaves it set
            // for the one still running.
            struct Release {
                std::atomic<bool>& flag;
                ~Release() { flag.store(false, std::memory_order_release); }
            } release{p.InEvent};   // before the lock goes: p stays valid
            if (!TakeToken(p, clock())) RefuseAnswered(&p, peer, name, "rate limit", ackId, out);
            else if (!run(p, out, ackId)) RefuseAnswered(&p, peer, name, "bad body or sender", ackId, out);
            else if (ackId) out.emplace_back(p.Who, AckText(*ackId, Json::array({true})));
        }
    }
    for (auto& [to, text] : out) to->SendPacket(std::move(text));
    // Events under the shared lock change no room, so only exclusive ones settle the directory.
    if (!sharedLock) directory->Settle();
}

// The handlers see only the first argument; anything but a non-empty array gives them a null body,
// which `none` keeps alive as a static.
void GameHub::OnEvent(const std::shared_ptr<Peer>& peer, const std::string& name, Json args,
                      std::optional<uint64_t> ackId) {
    static const Json none = nullptr;
    const Json& body = args.is_array() && !args.empty() ? args[0] : none;
    if (name == "list.rooms") return ListRoomsEvent(peer, name, ackId);
    if (name == "put.replay") return PutReplayEvent(peer, name, body, ackId);
    // These go through RoomEvent, which gets the kind of room asked for along with the handler.
    static const std::unordered_map<std::string, std::pair<RoomAsk::Kind, RoomHandler>> roomTable = {
        {"create.rooms", {RoomAsk::Kind::Create, &GameHub::CreateRoom}},
        {"quick.rooms", {RoomAsk::Kind::Quick, &GameHub::QuickRoom}},
        {"join.rooms", {RoomAsk::Kind::Join, &GameHub::JoinRoom}},
        {"join.code.rooms", {RoomAsk::Kind::Code, &GameHub::JoinCodeRoom}},
    };
    if (auto r = roomTable.find(name); r != roomTable.end()) return RoomEvent(peer, name, body, r->second.first, r->second.second, ackId);
    const auto& table = Handlers();
    auto h = table.find(name);
    // Match relays and reads change no room; they take the lock shared.
    static const std::vector<Handler> sharedHandlers = {
        &GameHub::EatMonster, &GameHub::WinGame,  &GameHub::LoseGame,      &GameHub::ChatGame,
        &GameHub::ListChats,  &GameHub::ListRanks, &GameHub::TopRanks,     &GameHub::TopScoreRanks,
        &GameHub::ChallengeRanks, &GameHub::InputGames};
    // An unknown name counts as no relay and takes the lock exclusively. A handler that changes
    // rooms or token hashes, as SendChat may through ClaimOnWrite, must stay out of the shared
    // list.
    const bool relay = h != table.end() &&
                       std::find(sharedHandlers.begin(), sharedHandlers.end(), h->second) != sharedHandlers.end();
    Dispatch(peer, name, relay, ackId, [&](Player& p, Outbox& out, AckId& ack) {
        if (h == table.end()) {
            // Refused inside Dispatch, so unknown names also spend the player's rate limit.
            // Returning true keeps Dispatch from refusing the event a second time.
            RefuseAnswered(&p, peer, name, "unknown event", ack, out);
            return true;
        }
        return (this->*(h->second))(p, body, ack, out);
    });
}

void GameHub::ListRoomsEvent(const std::shared_ptr<Peer>& peer, const std::string& name, AckId ackId) {
    // Before the lock: it may wait on another service.
    auto everyNode = directory->WaitingRooms(options.MaxListedRooms);
    Dispatch(peer, name, true, ackId, [&](Player& p, Outbox& out, AckId&) { return ListRooms(p, everyNode, out); });
}

// The re-play runs after the lock is released: it may take a few milliseconds.
void GameHub::PutReplayEvent(const std::shared_ptr<Peer>& peer, const std::string& name, const Json& body, AckId ackId) {
    // Filled by PutReplay under the lock; it stays empty when the event is refused, and then
    // nothing is verified.
    std::optional<ReplayCheck> check;
    Dispatch(peer, name, false, ackId,
             [&](Player& p, Outbox& out, AckId& ack) { return PutReplay(p, body, ack, out, check); });
    if (check) VerifyAndKeep(std::move(*check));
}

// Reads the most regular relay without building Json. False means the text was not consumed and
// must still go to OnEvent; true means it was dispatched, even if the player was then refused.
// This spelling carries no acknowledgement id.
bool GameHub::OnEventText(const std::shared_ptr<Peer>& peer, std::string_view args) {
    // The relay as the game's client sends it; any other spelling goes to OnEvent.
    static const sio::TextIntEventShape shape("eat.monster.games", "room", "monster");
    const auto relay = shape.Read(args);
    if (!relay) return false;
    static const std::string name = "eat.monster.games";
    Dispatch(peer, name, true, std::nullopt,
             [&](Player& p, Outbox& out, AckId&) { return RelayMonster(p, relay->Text, relay->Value, out); });
    return true;
}

void GameHub::OnDisconnect(const std::shared_ptr<Peer>& peer, std::string_view reason) {
    // The match this drop may decide, asked of the directory once the lock is released (it
    // may wait on another service).
    std::shared_ptr<Room> deciding;
    Seat rival;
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
                if (other && (!shuttingDown || !Here(*other)) && !room->Decided.exchange(true)) {
                    // The exchange lets one drop decide the match: if both players drop, the
                    // second finds Decided already true and leaves the result alone.
                    deciding = room;
                    // A copy, because `other` points into the room, which LeaveCurrent may change
                    // and which is no longer guarded once the lock is released.
                    rival = *other;
                }
            }
            LeaveCurrent(p);
        }
        EndRace(p);
        // Erased last: p refers into this map and the steps above still use it.
        players.erase(it);
        directory->PlayerGone(peer->Id());
    }
    spdlog::debug("player {} left: {}", peer->Id(), reason);
    if (deciding) {
        // Owns its peer and text, so it can be run after this call by whoever was handed it. Here
        // it runs only if DecideOnce returns true, after the winner is set.
        auto tell = [this, to = rival.Who, text = sio::EncodeEventText("disconnect.games.response",
                                                                       Json{{"socketId", peer->Id()}})] {
            to->SendPacket(text);
            metrics.EventsRelayed.fetch_add(1, std::memory_order_relaxed);
        };
        if (directory->DecideOnce(*deciding, rival, tell)) {
            deciding->SetWinner(rival.Who->Id());
            tell();
        }
    }
    directory->Settle();
}

// Returns how long the dropped player's seat is kept. Without an undecided match and a rival the
// window comes back unchanged; with the holds or the time budget used up it is zero. Both limits
// are counted on the room, so the two players share them.
std::chrono::milliseconds GameHub::OnHeld(const std::shared_ptr<Peer>& peer, std::chrono::milliseconds window) {
    std::shared_ptr<Peer> rival;
    std::chrono::milliseconds d = window;
    {
        std::unique_lock lk(m);
        auto it = players.find(peer->Id());
        if (it == players.end()) return window;
        Player& p = it->second;
        auto room = p.InRoom;
        if (!room || !room->Playing || room->Decided) return window;
        Seat* other = OtherSeat(*room, *peer);
        if (!other) return window;
        const double left = std::min(options.SeatWindowSeconds, options.SeatBudgetSeconds - room->HeldSeconds);
        // Past its holds the match is decided as for any drop.
        if (room->Holds >= options.SeatHolds || left <= 0) return std::chrono::milliseconds(0);
        ++room->Holds;
        p.HeldSince = clock();
        // With a seat window of 30 s, a budget of 45 s and 30 s already used, `left` is 15, so a
        // window of 20 s is cut to 15 s.
        d = std::min(window, std::chrono::milliseconds(static_cast<int64_t>(left * 1000)));
        rival = other->Who;
    }
    // Rounded up: 14200 ms is told as 15, and 1 ms as 1, since 0 tells the rival that the player
    // is back.
    const auto seconds = static_cast<int>((d.count() + 999) / 1000);
    rival->SendPacket(sio::EncodeEventText("reconnecting.games.response", Json{{"socketId", peer->Id()}, {"seconds", seconds}}));
    return d;
}

void GameHub::OnRecovered(const std::shared_ptr<Peer>& peer) {
    std::shared_ptr<Peer> rival;
    {
        std::unique_lock lk(m);
        auto it = players.find(peer->Id());
        if (it == players.end()) return;
        Player& p = it->second;
        // Negative means no hold was charged to a match, so there is nothing to add or announce.
        if (p.HeldSince < 0) return;
        if (auto room = p.InRoom) {
            // Charges the time really spent away, not the window granted: back after 4 s of 15,
            // the room loses 4 s of its budget.
            room->HeldSeconds += clock() - p.HeldSince;
            if (Seat* other = room->Playing && !room->Decided ? OtherSeat(*room, *peer) : nullptr) rival = other->Who;
        }
        p.HeldSince = -1;
    }
    // Zero seconds: back, playing on.
    if (rival)
        rival->SendPacket(sio::EncodeEventText("reconnecting.games.response", Json{{"socketId", peer->Id()}, {"seconds", 0}}));
}

// Counts this hub's own map; the directory is not asked.
GameHub::RoomCounts GameHub::CountRooms() {
    std::shared_lock lk(m);
    RoomCounts c;
    for (const auto& [str, room] : rooms) (room->Playing ? c.Playing : c.Waiting)++;
    return c;
}

// ---- shared steps ----

bool GameHub::TakeToken(Player& p, double now) {
    // Refills for the time passed, up to the burst. With 10 events a second and a burst of 20, 0.5
    // tokens become 3 after 0.25 s, and this event leaves 2; a long idle spell still gives no more
    // than 20.
    p.Tokens = std::min(options.EventBurst, p.Tokens + (now - p.LastRefill) * options.EventsPerSecond);
    p.LastRefill = now;
    if (p.Tokens < 1.0) return false;
    p.Tokens -= 1.0;
    return true;
}

// `last` moves only when the call is allowed, so early tries do not lengthen the wait. With an
// interval of 2 and a last time of 10, 11 is refused and 12 passes.
bool GameHub::Paced(double& last, double interval, double now) {
    if (now - last < interval) return false;
    last = now;
    return true;
}


void GameHub::Refuse(Player* p, const Peer& who, const std::string& event, const char* why) {
    metrics.EventsRefused.fetch_add(1, std::memory_order_relaxed);
    // Without a player there is no count to keep: n is 1 and the refusal is logged each time.
    uint64_t n = p ? ++p->Refusals : 1;
    // A flood must not flood the log: the first few, then every hundredth.
    if (n <= 5 || n % 100 == 0)
        spdlog::warn("refused \"{}\" from {} ({}): {} refusals so far", event.substr(0, 64), who.Id(), why, n);
}


// Clears ackId once the refusal is queued, so that Dispatch does not acknowledge the same event
// again.
void GameHub::RefuseAnswered(Player* p, const std::shared_ptr<Peer>& who, const std::string& event, const char* why,
                             AckId& ackId, Outbox& out) {
    Refuse(p, *who, event, why);
    if (!ackId) return;
    out.emplace_back(who, RefusalAck(*ackId, why));
    ackId.reset();
}

std::string GameHub::RefusalAck(uint64_t id, std::string_view why, const std::string& token) {
    Json detail{{"reason", why}};
    // A failed write still hands over a new token: ClaimOnWrite has registered its hash by then,
    // and the client needs the token to write again.
    if (!token.empty()) detail["token"] = token;
    return AckText(id, Json::array({false, std::move(detail)}));
}

bool GameHub::RefuseWrite(Player& p, const char* event, AckId& ackId, Outbox& out) {
    // The client says so to its player: the reason is part of the answer.
    RefuseAnswered(&p, p.Who, event, "read-only: this player id is held with another token", ackId, out);
    return true;   // refused and counted here
}

bool GameHub::RefuseBusy(Player& p, const char* event, AckId& ackId, Outbox& out) {
    metrics.StorageRefused.fetch_add(1, std::memory_order_relaxed);
    RefuseAnswered(&p, p.Who, event, "storage busy", ackId, out);
    return true;   // refused and counted here
}

// Both answers are made before the outcome is known and picked by it: [0] for failure, [1] for
// success. Without an acknowledgement id both stay empty, and the caller sends nothing.
std::array<std::string, 2> GameHub::WriteAcks(const AckId& ackId, const char* failure, const std::string& token) {
    if (!ackId) return {};
    Json accepted = Json::array({true});
    if (!token.empty()) accepted.push_back(Json{{"token", token}});
    return {RefusalAck(*ackId, failure, token), AckText(*ackId, accepted)};
}

// Guarded by its own mutex, since End is called from storage callbacks without the hub's lock.
// Each true must be matched by one End; after false there is nothing to end.
bool GameHub::PendingWrites::TryBegin(int limit) {
    std::lock_guard lk(M);
    if (Count >= limit) return false;
    ++Count;
    return true;
}

// The last write to finish runs the reads that waited for it, on the thread that called End. They
// are swapped out and run with M released, so a read may use this object again without deadlock.
void GameHub::PendingWrites::End() {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lk(M);
        if (--Count > 0) return;
        ready.swap(Reads);
    }
    for (auto& read : ready) read();
}

// False means no write is pending and the caller must do the read itself. The count is tested and
// the read stored under one lock, so End cannot finish in between and leave the read waiting.
bool GameHub::AfterOwnWrites(Player& p, std::function<void()> read) {
    std::lock_guard lk(p.Writes->M);
    if (p.Writes->Count == 0) return false;
    p.Writes->Reads.push_back(std::move(read));
    return true;
}

bool GameHub::BeginWrite(Player& p) { return p.Writes->TryBegin(options.MaxPendingWrites); }

void GameHub::Push(Outbox& out, const std::shared_ptr<Peer>& to, std::string_view event, const Json& body) {
    out.emplace_back(to, sio::EncodeEventText(event, body));
}

// Tries the direct writer first and falls back to Json when it gives no text. From "a1" with key
// "monster" and value 3, the fallback body is {"socketId":"a1","monster":3}; an empty key leaves
// the value out.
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







} // namespace capsa::server
