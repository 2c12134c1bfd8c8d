/*
 * Stores ranking records and answers requests for rankings. PutRanks checks a record, claims its
 * player id and queues the write; the acknowledgement goes out from the storage callback. The read
 * handlers check their request and give ReadNow a closure that queries storage, which is run at
 * once or handed to AfterOwnWrites.
 */
#include "server/game/GameHub.h"

#include "engine/net/sio/SocketIoPacket.h"

namespace capsa::server {

bool GameHub::PutRanks(Player& p, const Json& body, AckId& ackId, Outbox& out) {
    auto record = SanitizePlayerData(body);
    if (!record || !Claim(p, (*record)["FbId"].get<std::string>())) return false;
    if (!MayWrite(p)) return RefuseWrite(p, "put.ranks", ackId, out);
    if (!BeginWrite(p)) return RefuseBusy(p, "put.ranks", ackId, out);
    auto who = p.Who;
    auto writes = p.Writes;
    // Both answers are prepared now, so the callback needs no Player. The bool indexes them: 0 for
    // not stored, 1 for stored; an empty one is not sent.
    auto ack = WriteAcks(ackId, "not stored", ClaimOnWrite(p, out));
    bool queued = storage.PutRank(std::move(*record), [who, writes, ack](bool ok) mutable {
        if (!ack[ok].empty()) who->SendPacket(std::move(ack[ok]));
        writes->End();
    });
    if (!queued) {
        // Closes the write that BeginWrite opened, as the callback will not. The ackId is still
        // set, so RefuseBusy can use it.
        writes->End();
        return RefuseBusy(p, "put.ranks", ackId, out);
    }
    ackId.reset();   // answered after the commit
    return true;
}

bool GameHub::ReadNow(Player& p, std::string event, std::function<Json()> answer, Outbox& out) {
    auto who = p.Who;
    // Sends through the peer, because out belongs to the event being handled now. The query sits
    // inside the closure, so it sees storage as it is when it runs.
    auto later = [who, event, answer] { who->SendPacket(sio::EncodeEventText(event, answer())); };
    if (AfterOwnWrites(p, later)) return true;
    out.emplace_back(who, sio::EncodeEventText(event, answer()));
    return true;
}

bool GameHub::ListRanks(Player& p, const Json& body, AckId&, Outbox& out) {
    auto mode = ReadRankMode(body);
    if (!mode) return false;
    // The event name counts modes from 1: mode 0 is answered as list.ranks.response.1.
    return ReadNow(p, "list.ranks.response." + std::to_string(*mode + 1),
                   [&st = storage, m = *mode, n = options.RankListSize, v = options.RanksVerifiedOnly] {
                       return Json{{"list", st.Ranking(m, n, v)}};
                   }, out);
}

bool GameHub::TopRanks(Player& p, const Json& body, AckId&, Outbox& out) {
    auto mode = ReadRankMode(body);
    if (!mode) return false;
    return ReadNow(p, "top.ranks.response",
                   [&st = storage, m = *mode, n = options.TopPlayers, v = options.RanksVerifiedOnly] {
                       return Json{{"list", st.Ranking(m, n, v)}};
                   }, out);
}

bool GameHub::TopScoreRanks(Player& p, const Json& body, AckId&, Outbox& out) {
    auto mode = ReadRankMode(body);
    if (!mode) return false;
    return ReadNow(p, "topScore.ranks.response", [&st = storage, m = *mode, v = options.RanksVerifiedOnly] { return Json{{"player", st.TopScore(m, v)}}; },
                   out);
}

bool GameHub::ChallengeRanks(Player& p, const Json& body, AckId&, Outbox& out) {
    if (!body.is_object()) return false;
    auto fbId = ReadString(body, "FbId", MaxIdLength, false);
    // This list belongs to one player, so unlike the other reads it needs a claim on the id.
    if (!fbId || !Claim(p, *fbId)) return false;
    return ReadNow(p, "challenge.ranks.response",
                   [&st = storage, id = *fbId, n = options.ChallengeListSize] { return Json{{"list", st.ChallengeList(id, n)}}; },
                   out);
}

} // namespace capsa::server
