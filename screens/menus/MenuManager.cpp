/*
 * Runs the main menu: on start it sets up sound and banner, then gathers what the player must be
 * told into a single popup. The notices live in app state rather than in the menu object, so other
 * code can queue a line while no menu exists. The difficulty buttons record the mode in
 * GameContext before loading a scene, because the next screen reads it from there.
 */
#include "screens/menus/MenuManager.h"

#include "engine/core/App.h"
#include "engine/store/PlayerPrefs.h"
#include "playerdata/VeskSave.h"
#include "puzzle/GameContext.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/popup/PopupUI.h"
#include "screens/results/PopupSettingMenu.h"
#include "screens/shop/PopupShop.h"

#include <vector>

namespace Screens {

namespace {

struct MenuNotices {
    bool StoreTold = false;
    std::vector<std::string> Queued;  // told at the next menu, then forgotten
};

}  // namespace

std::string MenuManager::UnsavedProgressNotice() {
    // A refused store is tested first because its message names the file, the reason and a remedy;
    // at most one of the two texts is returned.
    const auto& refused = Engine::PlayerPrefs::Current().Refused();
    if (refused)
        return "Your progress cannot be saved or read here: " + refused->File.string() + " (" + refused->Reason +
               "). You can play, but nothing is kept after you quit. Make that folder writable, or start the game "
               "with --data-dir FOLDER.";
    if (Player::VeskSave::InMemoryOnly())
        return "Your saved progress could not be read and is left untouched in " +
               Engine::PlayerPrefs::Current().Path().string() + ". Nothing of this game is kept after you quit.";
    return {};
}

void MenuManager::Start() {
    ScreenSounds::Eat();
    ScreenSounds::ReplayMusic();
    ScreenServices::Adverts().ShowBanner("menu");
    // Once a run: a player whose progress is not kept is told so, and where; and what was
    // booked for them while no screen could say it.
    auto& notices = GetApp().State<MenuNotices>();
    auto* ui = PopupUI::Instance();
    // Leaving here keeps the queue and the flag untouched, so a later menu that has a popup can
    // still show them.
    if (!ui) return;
    std::string text;
    std::string title = "Notice";
    if (!notices.StoreTold) {
        text = UnsavedProgressNotice();
        if (!text.empty()) {
            title = "Progress not saved";
            // Set only once there was something to tell: if saving still works at the first menu,
            // a failure found at a later one is still reported.
            notices.StoreTold = true;
        }
    }
    // With no store notice, queued lines A and B give A, a line break, B; with one, they follow it
    // under its title.
    for (const auto& line : notices.Queued) text += (text.empty() ? "" : "\n") + line;
    notices.Queued.clear();
    if (text.empty()) return;
    ui->Show(title, text).HideNo();
}

void MenuManager::QueueNotice(std::string text) {
    Engine::App::Current().State<MenuNotices>().Queued.push_back(std::move(text));
}

void MenuManager::OnClickEasy() {
    ScreenSounds::Click();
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
    // Challenge picks its scene through the online choice, not the one the three difficulties
    // share.
    Puzzle::GameContext::GameChallenge();
    LoadScene(SceneNames::OnlineSceneForDevice());
}

void MenuManager::OnClickCpu() {
    ScreenSounds::Click();
    LoadScene(SceneNames::VsCpuScene);
}

void MenuManager::OnClickSetting() {
    ScreenSounds::Click();
    // Without a popup instance in the scene, the press ends with the click sound.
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
