/*
 * Picks the slot of the run's leaderboard cache that belongs to a difficulty. The top-player,
 * top-score and reload operations go through three helpers that return a pointer to the current
 * difficulty's slot, or null under Challenge, and each caller tests that pointer. The row lists
 * take their difficulty as an argument instead and also cover Challenge.
 */
#include "online/social/RankCache.h"

#include "engine/core/App.h"

namespace Online {

namespace {
using Puzzle::GameDifficult;
GameDifficult current() { return Puzzle::GameContext::GameMode(); }

std::optional<Screens::ResponseTopPlayer>* topSlot() {
    switch (current()) {
        case GameDifficult::Easy: return &RankCache::State().Easy_TopPlayerCache;
        case GameDifficult::Normal: return &RankCache::State().Normal_TopPlayerCache;
        case GameDifficult::Hard: return &RankCache::State().Hard_TopPlayerCache;
        case GameDifficult::Challenge: break;
    }
    return nullptr;
}
std::optional<Screens::ResponseTopScorePlayer>* scoreSlot() {
    switch (current()) {
        case GameDifficult::Easy: return &RankCache::State().Easy_TopPlayerScoreCache;
        case GameDifficult::Normal: return &RankCache::State().Normal_TopPlayerScoreCache;
        case GameDifficult::Hard: return &RankCache::State().Hard_TopPlayerScoreCache;
        case GameDifficult::Challenge: break;
    }
    return nullptr;
}
bool* reloadSlot() {
    switch (current()) {
        case GameDifficult::Easy: return &RankCache::State().IsReloadEasy;
        case GameDifficult::Normal: return &RankCache::State().IsReloadNormal;
        case GameDifficult::Hard: return &RankCache::State().IsReloadHard;
        case GameDifficult::Challenge: break;
    }
    return nullptr;
}
}  // namespace

std::optional<Screens::ResponseTopPlayer> RankCache::GetTopPlayer() {
    // None has two causes: Challenge has no slot, or nothing has been stored yet for this
    // difficulty. The caller gets a copy, so changing it leaves the cache alone.
    auto* slot = topSlot();
    return slot ? *slot : std::nullopt;
}
std::optional<Screens::ResponseTopScorePlayer> RankCache::GetTopPlayerScore() {
    auto* slot = scoreSlot();
    return slot ? *slot : std::nullopt;
}
void RankCache::SetTopPlayer(const Screens::ResponseTopPlayer& res) {
    if (auto* slot = topSlot()) *slot = res;
}
void RankCache::SetTopPlayerScore(const Screens::ResponseTopScorePlayer& res) {
    if (auto* slot = scoreSlot()) *slot = res;
}
bool RankCache::IsReload() {
    // Reading does not clear the flag; it stays until SetTopReload changes it for the same
    // difficulty.
    const bool* slot = reloadSlot();
    return slot && *slot;
}
void RankCache::SetTopReload(bool flag) {
    if (bool* slot = reloadSlot()) *slot = flag;
}

RankCacheState& RankCache::State() { return Engine::App::Current().State<RankCacheState>(); }

// Returns the stored list itself, so callers fill it in place. Whoever fills it must also set
// VerifiedList of the same mode, whose flags are matched to the rows by index.
RankCache::PlayerList& RankCache::CacheList(GameDifficult mode) {
    switch (mode) {
        case GameDifficult::Easy: return EasyCacheList();
        case GameDifficult::Normal: return NormalCacheList();
        case GameDifficult::Hard: return HardCacheList();
        case GameDifficult::Challenge: break;
    }
    return ChallengeCacheList();
}

}  // namespace Online
