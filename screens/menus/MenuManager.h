// The main menu: the three difficulties, the race against the computer, online play, settings, share, shop, challenge
// invitations and the platform's achievements view.
#pragma once
#include "services/framework/Singletons.h"

#include <string>

namespace Screens {

class MenuManager : public Tavri::SingletonGame<MenuManager> {
public:
    void OnClickEasy();
    void OnClickNormal();
    void OnClickHard();
    void OnClickOnline();
    void OnClickCpu();
    void OnClickSetting();
    void OnClickShare();
    void OnClickShop();
    void OnClickChallengeMe();
    void OnClickAchievement();
    // What the player is told when their progress is not kept (the store could not be used,
    // or the saved document could not be read); empty when it is.
    static std::string UnsavedProgressNotice();
    // A line the next menu shows the player (something booked where no screen could say it).
    static void QueueNotice(std::string text);

protected:
    void Start() override;
};

}  // namespace Screens
