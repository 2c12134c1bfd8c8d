/*
 * Turns a player's invitation into a storage write, answered from the storage callback once its
 * outcome is known. Identity, token and field checks come before the pending-write slot is taken,
 * so an event refused by them leaves nothing to undo.
 */
#include "server/game/GameHub.h"

#include <spdlog/spdlog.h>

namespace capsa::server {

bool GameHub::Invite(Player& p, const Json& body, AckId& ackId, Outbox& out) {
    // Only a player who has said who it is may push to another device.
    if (p.FbId.empty() || !body.is_object()) return false;
    if (!MayWrite(p)) return RefuseWrite(p, "invite.onesignal", ackId, out);
    auto content = ReadString(body, "content", MaxChatLength, false);
    auto oneId = ReadString(body, "oneId", MaxIdLength, false);
    if (!content || content->empty() || !oneId || oneId->empty()) return false;
    if (!BeginWrite(p)) return RefuseBusy(p, "invite.onesignal", ackId, out);
    // The callback may run after this event is over, so it shares ownership of the peer and the
    // pending writes instead of referring to p.
    auto who = p.Who;
    auto writes = p.Writes;
    auto ack = WriteAcks(ackId, "no player accepting challenges has that push id", ClaimOnWrite(p, out));
    bool accepted = storage.AddInvite(*oneId, *content, [this, who, writes, ack](bool queued) mutable {
        if (!queued) {
            metrics.EventsRefused.fetch_add(1, std::memory_order_relaxed);
            spdlog::warn("refused \"invite.onesignal\" from {}: no player accepting challenges has that push id",
                         who->Id());
        } else if (OnInviteQueued) {
            OnInviteQueued();
        }
        // The bool is the index: false picks ack[0], the refusal, and true picks ack[1]. An empty
        // text is not sent.
        if (!ack[queued].empty()) who->SendPacket(std::move(ack[queued]));
        // Gives back the slot from BeginWrite; without it, reads waiting on this connection's
        // writes would stay held.
        writes->End();
    });
    if (!accepted) {
        writes->End();
        return RefuseBusy(p, "invite.onesignal", ackId, out);
    }
    ackId.reset();   // answered once it is in the outbox
    return true;
}

} // namespace capsa::server
