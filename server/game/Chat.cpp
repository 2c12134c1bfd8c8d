/*
 * Takes a chat line through its checks, queues it in storage and broadcasts it once it is stored.
 * The sender's acknowledgement waits for that commit too. SendChat runs under the hub's lock, and
 * its callback calls Broadcast, which takes that lock itself, so the callback must not run inside
 * AddChat.
 */
#include "server/game/GameHub.h"

#include "engine/net/sio/SocketIoPacket.h"

namespace capsa::server {

bool GameHub::SendChat(Player& p, const Json& body, AckId& ackId, Outbox& out) {
    auto message = SanitizeChatMessage(body);
    if (!message || !Claim(p, (*message)["FbId"].get<std::string>())) return false;
    if (!MayWrite(p)) return RefuseWrite(p, "send.chats", ackId, out);
    if (!Paced(p.LastChat, options.ChatIntervalSeconds, clock())) {
        RefuseAnswered(&p, p.Who, "send.chats", "too soon after the last line", ackId, out);
        return true;
    }
    if (!BeginWrite(p)) return RefuseBusy(p, "send.chats", ackId, out);
    // Everything sent after the commit is encoded here, not on the storage thread.
    auto who = p.Who;
    // The player may be gone before the commit, so the callback holds these copies and never
    // touches p.
    auto writes = p.Writes;
    std::string line = sio::EncodeEventText("send.chats.response", *message);
    auto ack = WriteAcks(ackId, "not stored", ClaimOnWrite(p, out));
    bool queued = storage.AddChat(std::move(*message), [this, who, writes, line = std::move(line), ack](bool ok) mutable {
        if (ok) {
            Broadcast(line);
            directory->LobbyLine(line);
        }
        // Index 0 is the refusal, 1 the acceptance; both are empty when no acknowledgement was
        // asked for.
        if (!ack[ok].empty()) who->SendPacket(std::move(ack[ok]));
        // Last, so that reads waiting on this write run after its answer.
        writes->End();
    });
    if (!queued) {
        writes->End();
        return RefuseBusy(p, "send.chats", ackId, out);
    }
    ackId.reset();   // answered after the commit
    return true;
}

bool GameHub::ListChats(Player& p, const Json&, AckId&, Outbox& out) {
    return ReadNow(p, "list.chats.response", [&st = storage, n = options.ChatHistory] { return Json{{"data", st.Chats(n)}}; }, out);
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

} // namespace capsa::server
