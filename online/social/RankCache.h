// The leaderboard answers of this run, in memory only: the rows of each difficulty's list, the
// top-player and top-score answers with their reload flags, and the leader shown by the result
// popups. The operations without a difficulty work on the current one; under Challenge the
// getters give none and the setters do nothing.
#pragma once
#include "playerdata/SaveRecords.h"
#include "puzzle/GameContext.h"
#include "screens/flow/ScreenServices.h"

#include <optional>
#include <vector>

namespace Online {

class RankCache {
public:
    using PlayerList = std::vector<Player::PlayerData>;

    static inline PlayerList EasyCacheList, NormalCacheList, HardCacheList, ChallengeCacheList;
    static inline bool IsReloadEasy = false, IsReloadNormal = false, IsReloadHard = false;
    static inline std::optional<Screens::ResponseTopPlayer> Easy_TopPlayerCache, Normal_TopPlayerCache,
        Hard_TopPlayerCache;
    static inline std::optional<Screens::ResponseTopScorePlayer> Easy_TopPlayerScoreCache,
        Normal_TopPlayerScoreCache, Hard_TopPlayerScoreCache;
    static inline std::optional<Player::PlayerData> Top1Player;

    static std::optional<Screens::ResponseTopPlayer> GetTopPlayer();
    static std::optional<Screens::ResponseTopScorePlayer> GetTopPlayerScore();
    static void SetTopPlayer(const Screens::ResponseTopPlayer& res);
    static void SetTopPlayerScore(const Screens::ResponseTopScorePlayer& res);
    static bool IsReload();
    static void SetTopReload(bool flag);

    // The leaderboard rows of a difficulty.
    static PlayerList& CacheList(Puzzle::GameDifficult mode);

    // Everything back to the start of a run (tests).
    static void Reset();
};

}  // namespace Online
