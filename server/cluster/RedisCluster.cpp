#include "server/cluster/RedisCluster.h"

#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include <charconv>
#include <deque>
#include <random>
#include <cstring>
#include <stdexcept>

namespace capsa::server {

namespace {

using namespace std::chrono_literals;

const std::string Prefix = "capsa:";

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string NodeChannel(const std::string& node) { return Prefix + "to:" + node; }
const std::string ChatChannel = Prefix + "chat";

// Takes a waiting room: it stops being listed or offered, and joins and codes see it full.
const char* TakeFunction = R"(
local p = 'capsa:'
local function take(str)
  local rk = p .. 'room:' .. str
  local h = redis.call('HMGET', rk, 'node', 'sid', 'fbid', 'config', 'match', 'races')
  redis.call('HSET', rk, 'state', 'p')
  redis.call('ZREM', p .. 'waiting', str)
  redis.call('ZREM', p .. 'quick', str)
  return {'claimed', str, h[1], h[2], h[3], h[4], h[5], h[6] or '0'}
end
local function create(str, node, sid, fbid, config, code, quick, again, races)
  local rk = p .. 'room:' .. str
  if redis.call('EXISTS', rk) == 1 then
    if again ~= '1' or redis.call('HGET', rk, 'node') ~= node then return 0 end
  end
  local m = redis.call('INCR', p .. 'seq')
  redis.call('HSET', rk, 'node', node, 'sid', sid, 'fbid', fbid, 'config', config, 'code', code, 'quick', quick,
             'match', m, 'state', 'w', 'races', races or '0')
  redis.call('ZADD', p .. 'waiting', m, str)
  redis.call('ZADD', p .. 'code:' .. code, m, str)
  if quick == '1' then redis.call('ZADD', p .. 'quick', m, str) end
  redis.call('SADD', p .. 'noderooms:' .. node, str)
  return m
end
)";

// ARGV: str node sid fbid config code quick again races
const std::string CreateScript = std::string(TakeFunction) + R"(
return create(ARGV[1], ARGV[2], ARGV[3], ARGV[4], ARGV[5], ARGV[6], ARGV[7], ARGV[8], ARGV[9])
)";

// ARGV: str node match
const std::string DropScript = std::string(TakeFunction) + R"(
local rk = p .. 'room:' .. ARGV[1]
local h = redis.call('HMGET', rk, 'node', 'match', 'code')
if h[1] ~= ARGV[2] or h[2] ~= ARGV[3] then return 0 end
redis.call('DEL', rk)
redis.call('ZREM', p .. 'waiting', ARGV[1])
redis.call('ZREM', p .. 'quick', ARGV[1])
redis.call('ZREM', p .. 'code:' .. h[3], ARGV[1])
redis.call('SREM', p .. 'noderooms:' .. ARGV[2], ARGV[1])
return 1
)";

// ARGV: str match. A claim its claimer could not use: the room waits again.
const std::string ReleaseScript = R"(
local p = 'capsa:'
local rk = p .. 'room:' .. ARGV[1]
local h = redis.call('HMGET', rk, 'match', 'state', 'quick')
if h[1] ~= ARGV[2] or h[2] ~= 'p' then return 0 end
redis.call('HSET', rk, 'state', 'w')
redis.call('ZADD', p .. 'waiting', ARGV[2], ARGV[1])
if h[3] == '1' then redis.call('ZADD', p .. 'quick', ARGV[2], ARGV[1]) end
return 1
)";

// ARGV: str
const std::string ClaimScript = std::string(TakeFunction) + R"(
local st = redis.call('HGET', p .. 'room:' .. ARGV[1], 'state')
if not st then return {'empty'} end
if st ~= 'w' then return {'full'} end
return take(ARGV[1])
)";

// ARGV: code, the asker's own room (skipped); the oldest waiting room of the code is taken.
const std::string CodeScript = std::string(TakeFunction) + R"(
local ck = p .. 'code:' .. ARGV[1]
local full = false
for _, s in ipairs(redis.call('ZRANGE', ck, 0, -1)) do
  if s ~= ARGV[2] then
    local st = redis.call('HGET', p .. 'room:' .. s, 'state')
    if st == 'w' then return take(s) end
    if st then full = true else redis.call('ZREM', ck, s) end
  end
end
if full then return {'full'} end
return {'empty'}
)";

// ARGV: str node sid fbid config code again races. Takes the oldest waiting quick room of
// another player who races the same rules, else queues this one: two askers never get one room.
const std::string QuickScript = std::string(TakeFunction) + R"(
local qk = p .. 'quick'
for _, s in ipairs(redis.call('ZRANGE', qk, 0, 499)) do
  local h = redis.call('HMGET', p .. 'room:' .. s, 'fbid', 'state', 'races')
  if not h[2] then
    redis.call('ZREM', qk, s)
  elseif h[1] ~= ARGV[4] and h[2] == 'w' and (h[3] or '0') == ARGV[8] then
    return take(s)
  end
end
local m = create(ARGV[1], ARGV[2], ARGV[3], ARGV[4], ARGV[5], ARGV[6], '1', ARGV[7], ARGV[8])
if m == 0 then return {'refused'} end
return {'queued', m}
)";

// Clears what a node shares: its rooms (only those it still holds) and its presence.
const char* ClearFunction = R"(
local p = 'capsa:'
local function clear(n)
  for _, s in ipairs(redis.call('SMEMBERS', p .. 'noderooms:' .. n)) do
    local rk = p .. 'room:' .. s
    local h = redis.call('HMGET', rk, 'node', 'code')
    if h[1] == n then
      redis.call('DEL', rk)
      redis.call('ZREM', p .. 'waiting', s)
      redis.call('ZREM', p .. 'quick', s)
      redis.call('ZREM', p .. 'code:' .. h[2], s)
    end
  end
  redis.call('DEL', p .. 'noderooms:' .. n)
  for _, sid in ipairs(redis.call('SMEMBERS', p .. 'conns:' .. n)) do
    if redis.call('HGET', p .. 'presence', sid) == n then redis.call('HDEL', p .. 'presence', sid) end
  end
  redis.call('DEL', p .. 'conns:' .. n)
end
)";

// ARGV: the asking node (never judged), the value of its heartbeat key as it last set it,
// the latest time (Redis's clock, ms) the judgement may run, then nodes to check besides
// the registered ones. An asker whose own key is gone, or holds another epoch, or a
// judgement that waited too long (queued in a Redis that was paused) judges nothing: once
// Redis stalls every key lapses, and the first node heard would give up all the others.
// Clears what each dead node held, and leaves it a note that it was given up.
const std::string DeadScript = std::string(ClearFunction) + R"(
if redis.call('GET', p .. 'node:' .. ARGV[1]) ~= ARGV[2] then return {} end
local t = redis.call('TIME')
if tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000) > tonumber(ARGV[3]) then return {} end
local dead, seen = {}, {[ARGV[1]] = true}
local cands = redis.call('SMEMBERS', p .. 'nodes')
for i = 4, #ARGV do table.insert(cands, ARGV[i]) end
for _, n in ipairs(cands) do
  if not seen[n] then
    seen[n] = true
    if redis.call('EXISTS', p .. 'node:' .. n) == 0 then
      table.insert(dead, n)
      redis.call('SET', p .. 'givenup:' .. n, '1', 'EX', 600)
      clear(n)
      redis.call('SREM', p .. 'nodes', n)
    end
  end
end
return dead
)";

// ARGV: node, key value, expiry ms. The beat: the key's previous value ('' when it had
// lapsed) and Redis's clock, against which judgements are timed.
const std::string BeatScript = R"(
local old = redis.call('SET', 'capsa:node:' .. ARGV[1], ARGV[2], 'PX', ARGV[3], 'GET')
local t = redis.call('TIME')
return {old or '', t[1], t[2]}
)";

// ARGV: this node. Before it shares its state again after an outage: nothing stale stays.
const std::string ClearScript = std::string(ClearFunction) + R"(
clear(ARGV[1])
return 1
)";

std::vector<std::string> Eval(const std::string& script, std::vector<std::string> args) {
    std::vector<std::string> cmd{"EVAL", script, "0"};
    for (auto& a : args) cmd.push_back(std::move(a));
    return cmd;
}

void PutLength(std::string& out, size_t n) {
    char b[4] = {static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff), static_cast<char>((n >> 16) & 0xff),
                 static_cast<char>((n >> 24) & 0xff)};
    out.append(b, 4);
}

bool GetLength(std::string_view& in, size_t& n) {
    if (in.size() < 4) return false;
    auto u = [&](int i) { return static_cast<size_t>(static_cast<unsigned char>(in[static_cast<size_t>(i)])); };
    n = u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
    in.remove_prefix(4);
    return in.size() >= n;
}

} // namespace

namespace {

std::string RandomHex() {
    std::random_device rd;
    std::string out;
    for (int i = 0; i < 4; ++i) out += fmt::format("{:04x}", rd() & 0xffff);
    return out;
}

int64_t ToInt(std::string_view s) {
    int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

} // namespace

RedisCluster::RedisCluster(RedisAddress addr, std::string nodeId, RedisClusterOptions opts)
    : address(std::move(addr)), node(std::move(nodeId)), options(opts), incarnation(RandomHex()) {}

RedisCluster::~RedisCluster() { Stop(); }

void RedisCluster::Start(ClusterHost& h) {
    host = &h;
    {
        std::lock_guard lk(callMutex);
        if (!calls.Connect(address, options.CallTimeout))
            throw std::runtime_error("cannot reach Redis at " + address.Masked() + ": " + calls.Error());
        // A node restarted under its old name: what the previous process shared is gone with it.
        calls.Command({"DEL", Prefix + "node:" + node, Prefix + "givenup:" + node});
        calls.Command(Eval(ClearScript, {node}));
    }
    up = true;
    upSince = SteadyMs();
    spdlog::info("cluster: node {} on Redis {}", node, address.Masked());
    subscriber = std::thread([this] { SubscriberLoop(); });
    publisher = std::thread([this] { PublisherLoop(); });
    heartbeat = std::thread([this] { HeartbeatLoop(); });
    // Players are let in once other nodes can reach this one.
    for (int i = 0; i < 300 && !subscribed; ++i) std::this_thread::sleep_for(10ms);
    if (!subscribed) spdlog::warn("cluster: this node's channel is not subscribed yet");
}

void RedisCluster::Stop() {
    if (stopping.exchange(true)) return;
    {
        std::lock_guard lk(outMutex);
        outReady.notify_all();
    }
    {
        std::lock_guard lk(waitMutex);
        wake.notify_all();
    }
    for (auto* t : {&publisher, &subscriber, &heartbeat})
        if (t->joinable()) t->join();
    // Leave the cluster at once rather than after the expiry: this node's rooms go with it.
    std::lock_guard lk(callMutex);
    if (calls.Connected()) {
        calls.Command({"DEL", Prefix + "node:" + node});
        calls.Command(Eval(ClearScript, {node}));
        calls.Command({"SREM", Prefix + "nodes", node});
    }
}

void RedisCluster::Lost(const std::string& why) {
    if (up.exchange(false, std::memory_order_acq_rel)) {
        epoch.fetch_add(1);   // whatever this node sent before the loss judges nothing after it
        spdlog::error("cluster: Redis unreachable — new matches refused ({})", why);
    }
}

std::optional<RedisReply> RedisCluster::Call(const std::vector<std::string>& args) {
    // While Redis is away the game's calls fail at once, never behind a reconnect attempt.
    if (!up.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard lk(callMutex);
    if (!up.load(std::memory_order_acquire) || !calls.Connected()) return std::nullopt;
    auto r = calls.Command(args);
    if (!r) Lost(calls.Error());
    else if (r->IsError()) spdlog::error("cluster: Redis answered {}: {}", args[0], r->Str);
    return r;
}

std::optional<uint64_t> RedisCluster::CreateRoom(const SharedRoom& room, const std::string& code, bool quick, bool again) {
    auto r = Call(Eval(CreateScript, {room.Str, node, room.HostSid, room.HostFbId, room.Config, code, quick ? "1" : "0",
                                      again ? "1" : "0", std::to_string(room.Races)}));
    if (!r || r->Type != RedisReply::Kind::Integer || r->Integer <= 0) return std::nullopt;
    ForgetList();   // this node's players see their own rooms at once
    return static_cast<uint64_t>(r->Integer);
}

void RedisCluster::DropRoom(const std::string& str, uint64_t match) {
    Call(Eval(DropScript, {str, node, std::to_string(match)}));
    ForgetList();
}

std::optional<std::vector<std::string>> RedisCluster::WaitingRooms(size_t most) {
    // Lobbies ask often: one read serves every asker for a moment.
    {
        std::lock_guard lk(listMutex);
        if (listedMost == most && SteadyMs() - listedAt < options.ListFor.count()) return listed;
    }
    auto r = Call({"ZRANGE", Prefix + "waiting", "0", std::to_string(static_cast<int64_t>(most) - 1)});
    if (!r || r->Type != RedisReply::Kind::Array) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(r->Elements.size());
    for (auto& e : r->Elements) out.push_back(std::move(e.Str));
    std::lock_guard lk(listMutex);
    listed = out;
    listedMost = most;
    listedAt = SteadyMs();
    return out;
}

void RedisCluster::ForgetList() {
    std::lock_guard lk(listMutex);
    listedAt = -1'000'000;
}

RoomClaim RedisCluster::ReadClaim(const std::optional<RedisReply>& r) {
    RoomClaim c;
    if (!r || r->Type != RedisReply::Kind::Array || r->Elements.empty()) return c;
    const auto& e = r->Elements;
    const std::string& what = e[0].Str;
    if (what == "empty") c.Result = RoomClaim::Outcome::Empty;
    else if (what == "full") c.Result = RoomClaim::Outcome::Full;
    else if (what == "queued" && e.size() >= 2) {
        c.Result = RoomClaim::Outcome::Queued;
        c.Match = static_cast<uint64_t>(e[1].Integer);
    } else if (what == "claimed" && e.size() >= 7) {
        c.Result = RoomClaim::Outcome::Claimed;
        uint64_t match = 0;
        std::from_chars(e[6].Str.data(), e[6].Str.data() + e[6].Str.size(), match);
        c.Room = SharedRoom{e[1].Str, e[2].Str, e[3].Str, e[4].Str, e[5].Str, match};
        if (e.size() >= 8) std::from_chars(e[7].Str.data(), e[7].Str.data() + e[7].Str.size(), c.Room.Races);
        c.Match = c.Room.Match;
    }
    return c;
}

RoomClaim RedisCluster::ClaimRoom(const std::string& str) {
    ForgetList();
    return ReadClaim(Call(Eval(ClaimScript, {str})));
}

RoomClaim RedisCluster::ClaimCode(const std::string& code, const std::string& except) {
    ForgetList();
    return ReadClaim(Call(Eval(CodeScript, {code, except})));
}

RoomClaim RedisCluster::QuickJoin(const SharedRoom& mine, const std::string& code, bool again) {
    ForgetList();
    return ReadClaim(
        Call(Eval(QuickScript, {mine.Str, node, mine.HostSid, mine.HostFbId, mine.Config, code, again ? "1" : "0",
                                std::to_string(mine.Races)})));
}

void RedisCluster::ReleaseClaim(const std::string& str, uint64_t match) {
    Call(Eval(ReleaseScript, {str, std::to_string(match)}));
    ForgetList();
}

namespace {

// The answer of SET key node NX GET: nullopt unanswered, else whether the result is ours
// (set now, or by an earlier attempt of ours that a stalled Redis ran late).
std::optional<bool> Ours(const std::optional<RedisReply>& r, const std::string& node) {
    if (!r || r->IsError()) return std::nullopt;
    return r->IsNil() || r->Str == node;
}

} // namespace

bool RedisCluster::DecideOnce(const std::string& str, uint64_t match, std::function<void()> tell) {
    std::string key = Prefix + "result:" + str + ":" + std::to_string(match);
    if (auto ours = Ours(Call({"SET", key, node, "NX", "GET", "EX", "3600"}), node)) return *ours;
    // Not agreed: telling anyone now could make a second result. Held until Redis answers.
    std::lock_guard lk(heldMutex);
    heldResults.push_back({std::move(key), std::move(tell)});
    return false;
}

size_t RedisCluster::ResultsHeld() const {
    std::lock_guard lk(heldMutex);
    return heldResults.size();
}

void RedisCluster::SettleHeldResults() {
    std::vector<HeldResult> asking;
    {
        std::lock_guard lk(heldMutex);
        asking.swap(heldResults);
    }
    size_t i = 0;
    for (; i < asking.size(); ++i) {
        auto ours = Ours(Call({"SET", asking[i].Key, node, "NX", "GET", "EX", "3600"}), node);
        if (!ours) break;
        if (*ours) asking[i].Tell();
    }
    if (i == asking.size()) return;
    std::lock_guard lk(heldMutex);
    heldResults.insert(heldResults.begin(), std::make_move_iterator(asking.begin() + static_cast<std::ptrdiff_t>(i)),
                       std::make_move_iterator(asking.end()));
}

void RedisCluster::PlayerHere(const std::string& sid) {
    Post({"HSET", Prefix + "presence", sid, node});
    Post({"SADD", Prefix + "conns:" + node, sid});
}

void RedisCluster::PlayerGone(const std::string& sid) {
    Post({"HDEL", Prefix + "presence", sid});
    Post({"SREM", Prefix + "conns:" + node, sid});
}

void RedisCluster::Post(std::vector<std::string> command) {
    std::lock_guard lk(outMutex);
    if (!up.load(std::memory_order_relaxed)) return;   // registered again when Redis is back
    posted.push_back(std::move(command));
    outReady.notify_one();
}

void RedisCluster::Append(const std::string& to, char type, std::string_view sid, std::string_view payload) {
    std::lock_guard lk(outMutex);
    if (pendingBytes > options.MaxPendingBytes) return;   // Redis has been away too long: drop
    if (batches.empty()) firstQueued = std::chrono::steady_clock::now();
    auto& b = batches[to];
    const bool wasEmpty = b.empty();
    b.push_back(type);
    PutLength(b, sid.size());
    b.append(sid);
    PutLength(b, payload.size());
    b.append(payload);
    pendingBytes += 9 + sid.size() + payload.size();
    if (b.size() >= options.MaxBatchBytes) batchFull = true;
    if (wasEmpty || batchFull) outReady.notify_one();
}

void RedisCluster::Relay(const std::string& to, const std::string& sid, std::string packet) {
    relaysSent.fetch_add(1, std::memory_order_relaxed);
    Append(to, 'P', sid, packet);
}

void RedisCluster::SendMessage(const std::string& to, std::string json) { Append(to, 'M', {}, json); }

void RedisCluster::PublishLobbyLine(const std::string& packet) {
    Post({"PUBLISH", ChatChannel, node + "\n" + packet});
}

void RedisCluster::PublisherLoop() {
    RedisConnection pub;
    auto backoff = 100ms;
    // Target nodes whose channel had no listener, since when: a node reconnecting to Redis
    // is given a while before its relays are dropped.
    std::map<std::string, int64_t> unheardSince;
    // Batches numbered and not yet heard, by target node, oldest first. One whose PUBLISH
    // timed out may still wait in a stalled Redis: it is sent again as it is, number and
    // all, so its receiver drops whichever copy comes second.
    struct Sealed {
        std::string Bytes;
        size_t Counted;   // of pendingBytes
    };
    std::map<std::string, std::deque<Sealed>> unsent;
    std::map<std::string, uint64_t> nextSeq;
    const std::string sender = node + "/" + incarnation;
    bool lastTry = false;
    while (true) {
        std::map<std::string, std::string> sending;
        std::vector<std::vector<std::string>> commands;
        {
            std::unique_lock lk(outMutex);
            outReady.wait(lk, [&] { return stopping || !batches.empty() || !posted.empty() || !unsent.empty(); });
            if (stopping && ((batches.empty() && unsent.empty()) || !pub.Connected() || lastTry)) return;
            lastTry = stopping.load();
            // Let the batch gather what comes within the linger: one PUBLISH carries it all.
            if (!batches.empty())
                outReady.wait_until(lk, firstQueued + options.Linger, [&] { return stopping || batchFull; });
            batchFull = false;
            sending.swap(batches);
            commands.swap(posted);
        }
        for (auto& [to, b] : sending) {
            std::string bytes(1, 'S');
            const std::string seq = std::to_string(++nextSeq[to]);
            PutLength(bytes, sender.size());
            bytes += sender;
            PutLength(bytes, seq.size());
            bytes += seq;
            const size_t counted = b.size();
            bytes += b;
            unsent[to].push_back({std::move(bytes), counted});
        }
        // Puts back commands that could not go, ahead of anything newer.
        auto keep = [&](std::vector<std::vector<std::string>>& cmds) {
            if (cmds.empty()) return;
            std::lock_guard lk(outMutex);
            posted.insert(posted.begin(), std::make_move_iterator(cmds.begin()), std::make_move_iterator(cmds.end()));
        };
        auto pause = [&](std::chrono::milliseconds ms) {
            std::unique_lock lk(waitMutex);
            wake.wait_for(lk, ms, [&] { return stopping.load(); });
        };
        if (!pub.Connected() && !pub.Connect(address, options.CallTimeout)) {
            keep(commands);
            pause(backoff);
            backoff = std::min<std::chrono::milliseconds>(backoff * 2, 1000ms);
            continue;
        }
        backoff = 100ms;
        const size_t plain = commands.size();
        for (auto& [to, queue] : unsent)
            for (auto& b : queue) commands.push_back({"PUBLISH", NodeChannel(to), b.Bytes});   // one per batch
        auto replies = pub.Pipeline(commands);
        if (!replies && !stopping && pub.Connect(address, options.CallTimeout)) {
            // A connection that had gone idle across a Redis restart fails on first use, before
            // anything reached the new server: send once more on a fresh one.
            replies = pub.Pipeline(commands);
        }
        size_t delivered = 0, published = 0;
        bool anyHeld = false;
        const int64_t now = SteadyMs();
        size_t at = plain;
        for (auto it = unsent.begin(); it != unsent.end();) {
            auto& [to, queue] = *it;
            std::deque<Sealed> held;
            bool unheard = false;
            for (auto& b : queue) {
                const bool heard = replies && (*replies)[at].Type == RedisReply::Kind::Integer && (*replies)[at].Integer > 0;
                ++at;
                if (heard) {
                    delivered += b.Counted;
                    ++published;
                } else {
                    unheard = unheard || replies.has_value();
                    held.push_back(std::move(b));
                }
            }
            if (held.empty()) unheardSince.erase(to);
            else if (unheard && now - unheardSince.try_emplace(to, now).first->second >= options.Expiry.count() * 3) {
                // Nobody listens there any more: dropped.
                for (auto& b : held) delivered += b.Counted;
                held.clear();
            }
            if (held.empty()) {
                it = unsent.erase(it);
            } else {
                queue = std::move(held);
                anyHeld = true;
                ++it;
            }
        }
        std::vector<std::vector<std::string>> heldCommands;
        if (!replies) {
            spdlog::warn("cluster: publishing failed: {}", pub.Error());
            heldCommands.assign(std::make_move_iterator(commands.begin()),
                                std::make_move_iterator(commands.begin() + static_cast<std::ptrdiff_t>(plain)));
        }
        {
            std::lock_guard lk(outMutex);
            pendingBytes -= std::min(pendingBytes, delivered);
        }
        batchesSent.fetch_add(published, std::memory_order_relaxed);
        if (anyHeld || !heldCommands.empty()) {
            keep(heldCommands);
            pause(50ms);
        }
    }
}

bool RedisCluster::FirstSight(std::string_view from, std::string_view number) {
    const auto slash = from.rfind('/');
    if (slash == std::string_view::npos) return true;
    uint64_t n = 0;
    if (std::from_chars(number.data(), number.data() + number.size(), n).ec != std::errc{}) return true;
    auto& s = seen[std::string(from.substr(0, slash))];
    if (s.Incarnation != from.substr(slash + 1)) s = Seen{std::string(from.substr(slash + 1)), 0, {}};   // restarted
    if (n <= s.Floor || s.Recent.contains(n)) return false;
    s.Recent.insert(n);
    while (!s.Recent.empty() && (*s.Recent.begin() == s.Floor + 1 || s.Recent.size() > 4096)) {
        s.Floor = *s.Recent.begin();
        s.Recent.erase(s.Recent.begin());
    }
    return true;
}

void RedisCluster::Dispatch(const std::string& payload) {
    std::string_view in(payload);
    bool first = true;
    while (!in.empty()) {
        char type = in.front();
        in.remove_prefix(1);
        size_t n = 0;
        if (!GetLength(in, n)) break;
        std::string sid(in.substr(0, n));
        in.remove_prefix(n);
        if (!GetLength(in, n)) break;
        std::string body(in.substr(0, n));
        in.remove_prefix(n);
        if (type == 'S' && first) {
            if (!FirstSight(sid, body)) {
                batchesDoubled.fetch_add(1, std::memory_order_relaxed);
                return;
            }
        } else if (type == 'P') {
            host->DeliverRelayed(sid, std::move(body));
        } else if (type == 'M') {
            host->OnClusterMessage(body);
        }
        first = false;
    }
}

void RedisCluster::SubscriberLoop() {
    RedisConnection sub;
    auto backoff = 100ms;
    while (!stopping) {
        if (!sub.Connected()) {
            if (!sub.Connect(address, options.CallTimeout) ||
                !sub.Send({"SUBSCRIBE", NodeChannel(node), ChatChannel})) {
                std::unique_lock lk(waitMutex);
                wake.wait_for(lk, backoff, [&] { return stopping.load(); });
                backoff = std::min<std::chrono::milliseconds>(backoff * 2, 1000ms);
                continue;
            }
            backoff = 100ms;
        }
        auto r = sub.Receive(200ms);
        if (!sub.Connected()) {
            subscribed = false;
            continue;
        }
        if (!r || r->Type != RedisReply::Kind::Array || r->Elements.size() < 3) continue;
        if (r->Elements[0].Str == "subscribe" && r->Elements[1].Str == NodeChannel(node)) subscribed = true;
        if (r->Elements[0].Str != "message") continue;
        const std::string& channel = r->Elements[1].Str;
        std::string& payload = r->Elements[2].Str;
        if (channel == ChatChannel) {
            auto nl = payload.find('\n');
            if (nl == std::string::npos || payload.compare(0, nl, node) == 0) continue;   // our own line
            host->OnLobbyLine(payload.substr(nl + 1));
        } else {
            Dispatch(payload);
        }
    }
}

void RedisCluster::HeartbeatLoop() {
    auto backoff = 100ms;
    bool registered = false;
    int64_t lastBeat = -1'000'000;
    while (!stopping) {
        bool reconnected = false;
        if (!up.load(std::memory_order_acquire)) {
            RedisConnection fresh;
            if (fresh.Connect(address, options.CallTimeout)) {
                {
                    std::lock_guard lk(callMutex);
                    calls.Swap(fresh);
                }
                up = true;
                reconnected = true;
                upSince = SteadyMs();
                spdlog::warn("cluster: Redis reachable again — node {} rejoins", node);
            }
        }
        if (up && (reconnected || SteadyMs() - lastBeat >= options.Heartbeat.count())) {
            backoff = 100ms;
            lastBeat = SteadyMs();
            auto beat = Call(Eval(BeatScript, {node, KeyValue(), std::to_string(options.Expiry.count())}));
            const int64_t answered = SteadyMs();
            const bool beaten = beat && beat->Type == RedisReply::Kind::Array && beat->Elements.size() >= 3;
            if (beaten) {
                // Redis's clock when it answered, at the latest now: a lower bound of its lead.
                const auto& e = beat->Elements;
                redisClockAhead = ToInt(e[1].Str) * 1000 + ToInt(e[2].Str) / 1000 - answered;
            }
            Call({"SADD", Prefix + "nodes", node});
            // Our key had lapsed (Redis restarted, or we were too slow and were given up for
            // dead): what this node shares must be put back.
            if (beaten && (reconnected || (beat->Elements[0].Str.empty() && registered))) {
                // Others may have judged us dead meanwhile; a restarted Redis judged nothing.
                auto givenUp = Call({"GETDEL", Prefix + "givenup:" + node});
                Call(Eval(ClearScript, {node}));
                host->OnClusterBack();
                if (givenUp && !givenUp->IsNil()) {
                    spdlog::warn("cluster: the other nodes gave node {} up for dead: its cross-node matches end", node);
                    host->OnGivenUp();
                }
            }
            if (beaten) registered = true;
        }
        if (up) SettleHeldResults();
        // Judge others only once they had a full expiry to beat since we (re)joined.
        if (up && redisClockAhead && SteadyMs() - upSince >= options.Expiry.count()) {
            auto args = host->RemoteNodes();
            // Run in Redis within one call's time of now, or not at all.
            const int64_t until = SteadyMs() + *redisClockAhead + options.CallTimeout.count();
            args.insert(args.begin(), {node, KeyValue(), std::to_string(until)});
            auto dead = Call(Eval(DeadScript, std::move(args)));
            if (dead && dead->Type == RedisReply::Kind::Array && !dead->Elements.empty()) {
                std::vector<std::string> gone;
                for (auto& e : dead->Elements)
                    if (e.Str != node) gone.push_back(e.Str);
                if (!gone.empty()) {
                    for (auto& g : gone) spdlog::warn("cluster: node {} stopped beating: its matches end", g);
                    host->OnNodesDead(gone);
                }
            }
        }
        std::unique_lock lk(waitMutex);
        auto wait = up ? options.Watch : backoff;
        if (!up) backoff = std::min<std::chrono::milliseconds>(backoff * 2, 1000ms);
        wake.wait_for(lk, wait, [&] { return stopping.load(); });
    }
}

} // namespace capsa::server
