// The main menu: the three difficulties, online play, settings, share, shop, challenge
// invitations and the platform's achievements view.
#pragma once
#include "services/framework/Singletons.h"

namespace Screens {

class MenuManager : public Tavri::SingletonGame<MenuManager> {
public:
    void OnClickEasy();
    void OnClickNormal();
    void OnClickHard();
    void OnClickOnline();
    void OnClickSetting();
    void OnClickShare();
    void OnClickShop();
    void OnClickChallengeMe();
    void OnClickAchievement();

protected:
    void Start() override;
};

}  // namespace Screens
