#include "server/game/GameHub.h"


namespace capsa::server {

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

} // namespace capsa::server
