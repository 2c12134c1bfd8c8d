/*
 * Builds and drives the two overlays of a race and words the saved record shown on one of them.
 * Both start from a Create call that adds a PopupBase and the popup class to a new child of the
 * canvas, then fills the frame with texts and buttons. The pause overlay passes its clicks to
 * CpuRace, which owns the paused state and hides the popup itself. The result overlay is filled
 * and opened by one Show call; its buttons start another race from the remembered choice or load
 * the VS CPU screen.
 */
#include "vscpu/CpuPopups.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "online/ChallengePopups.h"
#include "playerdata/CpuResults.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"
#include "vscpu/VsCpuRace.h"
#include "vscpu/VsCpuScreen.h"

namespace VsCpu {

namespace W = Screens::ScreenWidgets;

// The singular is used for exactly 1, so a score of 1 and 0 reads "1 win, 0 losses against ...".
std::string RecordLine(int strength) {
    const Player::CpuScore score = Player::CpuResults::Of(strength);
    auto count = [](int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
    return count(score.Win, "win", "wins") + ", " + count(score.Lose, "loss", "losses") + " against " +
           StrengthTitle(static_cast<Rules::Strength>(strength));
}

// ---- pause -----------------------------------------------------------------------------------

void PopupCpuPause::Show() {
    if (auto* p = PopupBase.Get()) p->Show();
    Screens::ScreenSounds::Wood();
}

void PopupCpuPause::Hide() {
    if (auto* p = PopupBase.Get()) p->Hide();
}

bool PopupCpuPause::IsOpen() const {
    const auto* p = PopupBase.Get();
    return p && p->IsShown();
}

PopupCpuPause& PopupCpuPause::Create(Engine::GameObject& canvas) {
    Engine::GameObject& root = canvas.CreateChild("PopupCpuPause");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupCpuPause>();
    popup.PopupBase = &base;
    Engine::GameObject& box = W::PopupFrame(root, base, {620.f, 640.f}, "PAUSED");
    auto& text = W::Text(box, "Text", "Both bottles wait until you come back.", {500.f, 110.f}, {0.f, 100.f, 0.f}, 32.f,
                         false, W::Ink);
    text.Wrap = true;
    // Shared by the button and the back key. CpuRace::Resume restarts the clock and hides the
    // popup, so nothing is closed here; with no live race the click only sounds.
    auto resume = [] {
        Screens::ScreenSounds::Click();
        if (auto* race = CpuRace::Instance()) race->Resume();
    };
    W::Button(box, "Resume", "btn_green", {340.f, 100.f}, {0.f, -30.f, 0.f}, resume, "RESUME");
    W::Button(box, "Leave", "btn_red", {340.f, 100.f}, {0.f, -150.f, 0.f},
              [] {
                  // CpuRace::Leave books the loss itself before it changes the scene.
                  Screens::ScreenSounds::Click();
                  if (auto* race = CpuRace::Instance()) race->Leave();
              },
              "LEAVE");
    W::Text(box, "LeaveNote", "Leaving counts as a loss.", {500.f, 40.f}, {0.f, -225.f, 0.f}, 26.f, false, W::Ink);
    base.OnBack = resume;
    return popup;
}

// ---- result ----------------------------------------------------------------------------------

void PopupCpuResult::Show(bool won, const std::string& myName, const std::string& rivalName, const std::string& record) {
    if (auto* t = TxtTitle.Get()) t->SetText(won ? "YOU WIN!" : "YOU LOSE");
    if (auto* t = TxtRecord.Get()) t->SetText(record);
    // Fills one player's row. The two calls below pass opposite flags, so one row reads WIN and
    // the other LOSE.
    auto line = [](Online::PlayerChallengeEndItem* item, const std::string& name, bool winner) {
        if (!item) return;
        if (auto* t = item->TxtUsername.Get()) t->SetText(name);
        if (auto* s = item->TxtStatus.Get()) {
            s->SetText(winner ? "WIN" : "LOSE");
            s->Color = winner ? Engine::Color{1.f, 0.9215686f, 0.0156863f, 1.f} : Engine::Color{1.f, 0.5294118f, 1.f, 1.f};
        }
    };
    line(Mine.Get(), myName, won);
    line(Rival.Get(), rivalName, !won);
    if (auto* rival = Rival.Get())
        if (auto* a = rival->Avatar.Get()) a->SetSprite("pill_character_0");
    if (auto* p = PopupBase.Get()) p->Show();
    if (won) Screens::ScreenSounds::Win();
    else Screens::ScreenSounds::GameOver();
}

bool PopupCpuResult::IsOpen() const {
    const auto* p = PopupBase.Get();
    return p && p->IsShown();
}

void PopupCpuResult::OnClickAgain() {
    Screens::ScreenSounds::Click();
    // StartRace stored the clamped count here, so the next race keeps strength and count but asks
    // for new seeds.
    const RaceSettings choice = Races::Choice();
    StartRace(choice.Strength, choice.Viruses);
}

void PopupCpuResult::OnClickMenu() {
    Screens::ScreenSounds::Click();
    LoadVsCpuScreen();
}

PopupCpuResult& PopupCpuResult::Create(Engine::GameObject& canvas) {
    Engine::GameObject& root = canvas.CreateChild("PopupCpuResult");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupCpuResult>();
    popup.PopupBase = &base;
    Engine::GameObject& box = W::PopupFrame(root, base, {660.f, 820.f}, "");
    // The frame is made with an empty title and its label is kept, so that Show can write the
    // outcome later. If the box has no such child the reference stays null and Show skips the
    // title.
    popup.TxtTitle = box.Find("Title") ? box.Find("Title")->Get<Engine::Label>() : nullptr;
    W::Picture(box, "Picture", "pill_character_0", {120.f, 120.f}, {0.f, 215.f, 0.f});
    popup.Mine = &Online::PlayerChallengeEndItem::Create(box, "Player0", {0.f, 80.f, 0.f});
    popup.Rival = &Online::PlayerChallengeEndItem::Create(box, "Player1", {0.f, -35.f, 0.f});
    popup.TxtRecord = &W::Text(box, "TxtRecord", "", {560.f, 44.f}, {0.f, -125.f, 0.f}, 28.f, true, W::Ink);
    W::Button(box, "Again", "btn_blue", {220.f, 96.f}, {-122.f, -240.f, 0.f}, [] { OnClickAgain(); }, "AGAIN");
    W::Button(box, "Menu", "btn_green", {220.f, 96.f}, {122.f, -240.f, 0.f}, [] { OnClickMenu(); }, "MENU");
    // The back key leaves as the menu button does: the race is over.
    base.OnBack = [] { OnClickMenu(); };
    return popup;
}

}  // namespace VsCpu
