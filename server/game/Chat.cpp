#include "server/game/GameHub.h"

#include "engine/net/sio/SocketIoPacket.h"

namespace capsa::server {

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
            directory->LobbyLine(line);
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
