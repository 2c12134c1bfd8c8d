/*
 * Starts the menu's sound, music and banner, then turns each click into a scene change, a popup or
 * a service call. The difficulty and online buttons pass their choice on through the global
 * GameContext, which the next scene's screens read when they start.
 */
#include "screens/menus/MenuManager.h"

#include "puzzle/GameContext.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/results/PopupSettingMenu.h"
#include "screens/shop/PopupShop.h"

namespace Screens {

void MenuManager::Start() {
    ScreenSounds::Eat();
    ScreenSounds::ReplayMusic();
    ScreenServices::Adverts().ShowBanner("menu");
}

void MenuManager::OnClickEasy() {
    ScreenSounds::Click();
    // The mode is set before the load, because the difficulty screen takes its title and its
    // leaderboard request from it. The other mode buttons keep the same order.
    Puzzle::GameContext::GameEasy();
    LoadScene(SceneNames::ModeSceneForDevice());
}

void MenuManager::OnClickNormal() {
    ScreenSounds::Click();
    Puzzle::GameContext::GameNormal();
    LoadScene(SceneNames::ModeSceneForDevice());
}

void MenuManager::OnClickHard() {
    ScreenSounds::Click();
    Puzzle::GameContext::GameHard();
    LoadScene(SceneNames::ModeSceneForDevice());
}

void MenuManager::OnClickOnline() {
    ScreenSounds::Click();
    Puzzle::GameContext::GameChallenge();
    LoadScene(SceneNames::OnlineSceneForDevice());
}

void MenuManager::OnClickSetting() {
    ScreenSounds::Click();
    // Without an instance of the popup the button only clicks.
    if (auto* p = PopupSettingMenu::Instance()) p->Show();
}

void MenuManager::OnClickShare() {
    ScreenSounds::Click();
    ScreenServices::MenuPopups().OpenShare();
}

void MenuManager::OnClickShop() {
    ScreenSounds::Click();
    if (auto* p = PopupShop::Instance()) p->Show();
}

void MenuManager::OnClickChallengeMe() {
    ScreenSounds::Click();
    ScreenServices::MenuPopups().OpenChallengeMe();
}

void MenuManager::OnClickAchievement() {
    ScreenSounds::Click();
    ScreenServices::Social().ShowAchievementUI();
}

}  // namespace Screens
