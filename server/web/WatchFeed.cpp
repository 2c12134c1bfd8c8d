/*
 * Keeps the connected spectators and sends each one its view, one match or the whole list, when
 * that view has changed. Admit notes the room a peer asks for, OnConnect turns the note into a
 * spectator entry, and OnDisconnect clears both. Tick does the sending, on the worker thread and
 * once for each newcomer. The mutex m guards the two maps and stopM only the stop flag; packets go
 * out after m is released, so a slow peer does not hold up the others' bookkeeping.
 */
#include "server/web/WatchFeed.h"

#include "engine/net/sio/SocketIoPacket.h"

#include <algorithm>

namespace capsa::server {

namespace {

// The data is an array with the event name first, then its one argument; a null body gives
// ["match",null].
std::string EventText(const char* name, const Json& body) {
    sio::SioPacket packet;
    packet.Type = sio::SioType::Event;
    packet.Nsp = WatchNamespace;
    packet.Data = Json::array({name, body});
    return sio::EncodeSio(packet).Text;
}

bool IsRoomCode(const std::string& s) {
    return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

WatchFeed::WatchFeed(Source src, WatchOptions opts) : source(std::move(src)), options(opts) {
    worker = std::thread([this] {
        std::unique_lock lk(stopM);
        while (!stopping) {
            // The predicate lets Stop end the wait at once instead of after a full Interval. The
            // lock is dropped around Tick so that Stop can set the flag meanwhile; its join then
            // waits for that Tick to finish.
            stopCv.wait_for(lk, options.Interval, [this] { return stopping; });
            if (stopping) break;
            lk.unlock();
            Tick();
            lk.lock();
        }
    });
}

WatchFeed::~WatchFeed() { Stop(); }

// May be called again, as the destructor does after an explicit Stop: the thread is no longer
// joinable then, and the join is skipped.
void WatchFeed::Stop() {
    {
        std::lock_guard lk(stopM);
        stopping = true;
    }
    stopCv.notify_all();
    if (worker.joinable()) worker.join();
}

// A negative Left counts as the full number: with 40 viruses, -1 is shown as 40, while 0 stays 0.
Json WatchFeed::MatchJson(const GameHub::LiveMatch& match) {
    Json seats = Json::array();
    for (const auto& s : match.Seats)
        seats.push_back(Json{{"name", s.Name}, {"country", s.Country}, {"left", s.Left < 0 ? match.Viruses : s.Left}});
    return Json{{"code", match.Code}, {"viruses", match.Viruses}, {"runningMs", match.RunningMs}, {"seats", seats}};
}

Json WatchFeed::Admit(const std::shared_ptr<Peer>& peer, const Json& auth) {
    std::string room;
    // Anything but a string of six digits, such as the JSON number 123456, leaves the room empty.
    // That peer is not turned away; it gets the list.
    if (auth.is_object())
        if (auto it = auth.find("room"); it != auth.end() && it->is_string() && IsRoomCode(it->get<std::string>()))
            room = it->get<std::string>();
    std::lock_guard lk(m);
    admitted[peer.get()] = room;
    return Json::object();
}

void WatchFeed::OnConnect(const std::shared_ptr<Peer>& peer) {
    std::unique_lock lk(m);
    std::string room;
    // The note is taken out before the cap is checked, so a peer turned away leaves nothing behind
    // in `admitted`.
    if (auto it = admitted.find(peer.get()); it != admitted.end()) {
        room = std::move(it->second);
        admitted.erase(it);
    }
    if (spectators.size() >= options.MaxSpectators) {
        lk.unlock();
        dropped.fetch_add(1, std::memory_order_relaxed);
        peer->SendPacket(EventText("full", Json{{"reason", "too many spectators"}}));
        peer->Disconnect();
        return;
    }
    auto& s = spectators[peer.get()];
    // Holding the shared_ptr keeps the peer alive, and with it the raw pointer used as the key.
    // LastSent starts empty, which equals no view's key, so the first Tick sends something even
    // when no match is running.
    s.Who = peer;
    s.Room = std::move(room);
    s.Tokens = options.EventBurst;
    s.LastRefill = std::chrono::steady_clock::now();
    lk.unlock();
    Tick();   // the newcomer sees the matches at once (the others only what changed)
}

void WatchFeed::OnEvent(const std::shared_ptr<Peer>& peer, const std::string&, Json, std::optional<uint64_t> ackId) {
    refused.fetch_add(1, std::memory_order_relaxed);
    bool drop = false;
    {
        std::lock_guard lk(m);
        auto it = spectators.find(peer.get());
        if (it == spectators.end()) return;
        auto& s = it->second;
        auto now = std::chrono::steady_clock::now();
        // A token bucket. With the defaults, six packets at once spend the five tokens and the
        // sixth drops the peer; half a second of silence earns back 0.5, never beyond EventBurst.
        s.Tokens = std::min(options.EventBurst,
                            s.Tokens + std::chrono::duration<double>(now - s.LastRefill).count() * options.EventsPerSecond);
        s.LastRefill = now;
        if (s.Tokens < 1) drop = true;
        else s.Tokens -= 1;
    }
    if (drop) {
        dropped.fetch_add(1, std::memory_order_relaxed);
        peer->Disconnect();
        return;
    }
    // A client that asked for an acknowledgement gets a negative one, so its callback is not left
    // waiting.
    if (ackId) {
        sio::SioPacket packet;
        packet.Type = sio::SioType::Ack;
        packet.Nsp = WatchNamespace;
        packet.Id = ackId;
        packet.Data = Json::array({false, Json{{"reason", "read-only"}}});
        peer->SendPacket(sio::EncodeSio(packet).Text);
    }
}

void WatchFeed::OnDisconnect(const std::shared_ptr<Peer>& peer, std::string_view) {
    std::lock_guard lk(m);
    // Both maps, since a peer can leave between Admit and OnConnect.
    spectators.erase(peer.get());
    admitted.erase(peer.get());
}

size_t WatchFeed::Spectators() {
    std::lock_guard lk(m);
    return spectators.size();
}

void WatchFeed::Tick() {
    {
        std::lock_guard lk(m);
        if (spectators.empty()) return;   // nobody watches: the hub is not even asked
    }
    auto matches = source();
    // A fixed order keeps the list's key the same when the source returns the same matches in
    // another order.
    std::sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) { return a.Code < b.Code; });
    Json list = Json::array();
    Json listKey = Json::array();
    // By code: the update and what it shows but the clock (the page runs the clock itself, so
    // a match whose counts did not change is not sent again).
    std::unordered_map<std::string, std::pair<std::string, std::string>> byCode;
    for (const auto& match : matches) {
        // The order counts: the text is made while `one` still has runningMs, the key after it is
        // erased. The list entry is built anew because `one` has lost its clock and been moved
        // away.
        Json one = MatchJson(match);
        std::string text = EventText("match", one);
        one.erase("runningMs");
        byCode[match.Code] = {std::move(text), one.dump()};
        listKey.push_back(std::move(one));
        list.push_back(MatchJson(match));
    }
    std::string listText = EventText("matches", list);
    std::string listKeyText = listKey.dump();
    std::vector<std::pair<std::shared_ptr<Peer>, std::string>> out;
    {
        std::lock_guard lk(m);
        for (auto& [peerKey, s] : spectators) {
            // For a room whose match is not running. It serves as both text and key, so the
            // spectator hears of it once, then again only after the match has appeared.
            static const std::string none = EventText("match", nullptr);
            const std::string* text = &listText;
            const std::string* key = &listKeyText;
            if (!s.Room.empty()) {
                auto it = byCode.find(s.Room);
                text = it == byCode.end() ? &none : &it->second.first;
                key = it == byCode.end() ? &none : &it->second.second;
            }
            // Compares keys, not texts, so a clock that moved on is no change. The key is recorded
            // here, under the lock; the packet itself is only queued in `out`.
            if (*key == s.LastSent) continue;
            s.LastSent = *key;
            out.emplace_back(s.Who, *text);
        }
    }
    for (auto& [who, text] : out) {
        who->SendPacket(std::move(text));
        sent.fetch_add(1, std::memory_order_relaxed);
    }
}

// Prometheus text format. The values are read one after another, so they need not belong to the
// same instant.
std::string WatchFeed::RenderMetrics() {
    std::string out;
    out += "# HELP capsa_spectators Sockets on the read-only /watch namespace (not counted as players)\n";
    out += "# TYPE capsa_spectators gauge\ncapsa_spectators " + std::to_string(Spectators()) + "\n";
    out += "# HELP capsa_spectator_refused_total Packets spectators sent (all refused: the namespace is read-only)\n";
    out += "# TYPE capsa_spectator_refused_total counter\ncapsa_spectator_refused_total " + std::to_string(Refused()) + "\n";
    out += "# HELP capsa_spectator_dropped_total Spectators dropped: over the rate or the cap\n";
    out += "# TYPE capsa_spectator_dropped_total counter\ncapsa_spectator_dropped_total " + std::to_string(Dropped()) + "\n";
    out += "# HELP capsa_spectator_updates_total Updates sent to spectators\n";
    out += "# TYPE capsa_spectator_updates_total counter\ncapsa_spectator_updates_total " +
           std::to_string(sent.load(std::memory_order_relaxed)) + "\n";
    return out;
}

} // namespace capsa::server
