// The leaderboard answers of this run, in the App's run state only: the rows of each difficulty's list, the
// top-player and top-score answers with their reload flags, and the leader shown by the result
// popups. The operations without a difficulty work on the current one; under Challenge the
// getters give none and the setters do nothing.
#pragma once
#include "playerdata/SaveRecords.h"
#include "puzzle/GameContext.h"
#include "screens/flow/ScreenServices.h"

#include <array>
#include <optional>
#include <vector>

namespace Online {

// One run's leaderboard answers, held by the App.
struct RankCacheState {
    using PlayerList = std::vector<Player::PlayerData>;

    PlayerList EasyCacheList, NormalCacheList, HardCacheList, ChallengeCacheList;
    bool IsReloadEasy = false, IsReloadNormal = false, IsReloadHard = false;
    std::optional<Screens::ResponseTopPlayer> Easy_TopPlayerCache, Normal_TopPlayerCache, Hard_TopPlayerCache;
    std::optional<Screens::ResponseTopScorePlayer> Easy_TopPlayerScoreCache, Normal_TopPlayerScoreCache,
        Hard_TopPlayerScoreCache;
    std::optional<Player::PlayerData> Top1Player;
    // Beside each difficulty's rows: whether the server says replays back that row.
    std::array<std::vector<bool>, 4> Verified;
};

class RankCache {
public:
    using PlayerList = RankCacheState::PlayerList;

    // The running App's cache.
    static RankCacheState& State();
    static PlayerList& EasyCacheList() { return State().EasyCacheList; }
    static PlayerList& NormalCacheList() { return State().NormalCacheList; }
    static PlayerList& HardCacheList() { return State().HardCacheList; }
    static PlayerList& ChallengeCacheList() { return State().ChallengeCacheList; }
    static std::optional<Player::PlayerData>& Top1Player() { return State().Top1Player; }

    static std::optional<Screens::ResponseTopPlayer> GetTopPlayer();
    static std::optional<Screens::ResponseTopScorePlayer> GetTopPlayerScore();
    static void SetTopPlayer(const Screens::ResponseTopPlayer& res);
    static void SetTopPlayerScore(const Screens::ResponseTopScorePlayer& res);
    static bool IsReload();
    static void SetTopReload(bool flag);

    // The leaderboard rows of a difficulty.
    static PlayerList& CacheList(Puzzle::GameDifficult mode);
    static std::vector<bool>& VerifiedList(Puzzle::GameDifficult mode) {
        return State().Verified[static_cast<size_t>(mode) & 3];
    }
};

}  // namespace Online
