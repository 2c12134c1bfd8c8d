#include "server/game/GameHub.h"

#include "rules/Rules.h"
#include "server/game/PlayerToken.h"

#include "engine/net/sio/SocketIoPacket.h"

#include <spdlog/spdlog.h>

namespace capsa::server {

void GameHub::LearnTokenHash(const std::string& fbId, const std::string& sha256) {
    std::unique_lock lk(m);
    if (sha256.empty()) {   // released on another node
        tokenHashes.erase(fbId);
        for (auto& [sid, p] : players)
            if (p.FbId == fbId) p.HoldsToken = false;
        return;
    }
    auto& held = tokenHashes[fbId];
    if (held == sha256) return;
    held = sha256;
    // Whoever held the token here proved another hash (or none): no longer the player's.
    for (auto& [sid, p] : players)
        if (p.FbId == fbId) p.HoldsToken = false;
    for (auto& [sid, a] : admitted)
        if (a.FbId == fbId) a.HoldsToken = false;
}

Json GameHub::Admit(const std::shared_ptr<Peer>& peer, const Json& auth) {
    Json extra = Json::object();
    if (!auth.is_object()) return extra;
    // A client that races seeded bottles says so with its rules version, signed in or not (a
    // player may sign in after connecting); another version is told which one this server
    // plays, and races nothing here.
    int32_t races = 0;
    if (auto r = auth.find("races"); r != auth.end() && r->is_number_integer()) {
        if (r->get<int64_t>() == Rules::Version) races = Rules::Version;
        else extra["rules"] = Rules::Version;
    }
    auto fbId = ReadString(auth, "FbId", MaxIdLength, false);
    if (!fbId || fbId->empty()) {
        if (races) {
            std::unique_lock lk(m);
            admitted[peer->Id()] = Admitted{{}, false, races};
        }
        return extra;
    }
    std::string presented;
    if (auto t = auth.find("token"); t != auth.end() && t->is_string()) presented = t->get<std::string>();
    const bool wellFormed = IsWellFormedPlayerToken(presented);

    std::unique_lock lk(m);
    Admitted a{*fbId, false, races};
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
        p.Races = a->second.Races;
        admitted.erase(a);
    }
    directory->PlayerHere(peer->Id());
}

bool GameHub::Claim(Player& p, const std::string& fbId) {
    if (fbId.empty()) return false;
    if (p.FbId.empty()) {
        p.FbId = fbId;
        return true;
    }
    return p.FbId == fbId;
}

std::string GameHub::ClaimOnWrite(Player& p, Outbox& out) {
    // Left unclaimed, whoever reads the id from a list could claim it and lock its writer out.
    if (p.HoldsToken || p.FbId.empty() || tokenHashes.contains(p.FbId)) return {};
    std::string token = NewPlayerToken();
    std::string hash = HashPlayerToken(token);
    tokenHashes.emplace(p.FbId, hash);
    storage.SaveTokenHash(p.FbId, std::move(hash));
    p.HoldsToken = true;
    // Also for a write sent without an acknowledgement id, whose answer cannot carry it.
    Push(out, p.Who, "token.players", Json{{"FbId", p.FbId}, {"token", token}});
    return token;
}

bool GameHub::ReleasePlayer(const std::string& fbId) {
    bool held = false;
    {
        std::unique_lock lk(m);
        held = tokenHashes.erase(fbId) > 0;
        // Nobody holds it now: the next CONNECT or write naming it claims it afresh.
        for (auto& [sid, p] : players)
            if (p.FbId == fbId) p.HoldsToken = false;
        for (auto& [sid, a] : admitted)
            if (a.FbId == fbId) a.HoldsToken = false;
    }
    storage.ForgetTokenHash(fbId);
    return held;
}

void GameHub::DeletePlayer(const std::string& fbId) {
    ReleasePlayer(fbId);
    storage.DeletePlayer(fbId);
}

bool GameHub::MayWrite(const Player& p) const {
    return p.HoldsToken || !tokenHashes.contains(p.FbId);
}

} // namespace capsa::server
