#include "server/game/GameHub.h"

#include <spdlog/spdlog.h>

namespace capsa::server {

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

} // namespace capsa::server
