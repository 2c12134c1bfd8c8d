// The platform game services. The desktop has none: authentication succeeds at once (a local
// player is always there); leaderboards and achievements are the game's own, so the rest has no
// effect here.
#pragma once
#include "services/framework/Singletons.h"

#include <functional>
#include <string>
#include <vector>

namespace Tavri {

class GPSManager : public SingletonGame<GPSManager> {
public:
    bool IsActive = false;
    bool IsAuthenticate = false;
    std::vector<std::string> LeaderBoards;

    void Authenticate(std::function<void()> callback);
    void AuthenticateAndShowLeaderBoard() {}
    void ShowLeaderBoard(const std::string& leaderBoard) { (void)leaderBoard; }
    void ShowAllLeaderBoard() {}
    void UnLockAchievement(const std::string& achievement, std::function<void()> callBackSuccess) {
        (void)achievement;
        (void)callBackSuccess;
    }
    void ShowAchievementUI() {}
    void PutScore(int64_t score, const std::string& leaderBoard) {
        (void)score;
        (void)leaderBoard;
    }
    void PutLevel() {}
};

}  // namespace Tavri
