/*
 * Builds the VS CPU screen in code and runs its buttons. The scene builder adds one component to
 * the canvas, then hands it references to the ticks, record labels and count field it makes. The
 * clicks come back to that component, which keeps the strength and count in the shared choice of
 * `Races`, so both are still there on the next visit. Play reads the count from the field's text
 * and either starts the race or shows a popup.
 */
#include "vscpu/VsCpuScreen.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Label.h"
#include "playerdata/CpuResults.h"
#include "screens/flow/ApplicationQuitter.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/popup/PopupUI.h"
#include "vscpu/CpuPopups.h"
#include "vscpu/VsCpuRace.h"

#include <algorithm>

namespace VsCpu {

namespace W = Screens::ScreenWidgets;
using Engine::GameObject;

void LoadVsCpuScreen() { Screens::LoadScene(VsCpuSceneName); }

void VsCpuScreen::Start() {
    selected = Races::Choice().Strength;
    // Goes through setCount so that the stored count is clamped and the field filled in one step.
    setCount(Races::Choice().Viruses);
    Refresh();
    // A race left on the way here: the player is told it was booked as a loss.
    if (std::string notice = std::exchange(Races::Notice(), std::string()); !notice.empty())
        if (auto* ui = GetGameObject().GetInChildren<Screens::PopupUI>(true)) ui->Show("Race left", notice).HideNo();
}

void VsCpuScreen::Refresh() {
    // The index ties everything together: tick, record label and saved score at i all belong to
    // strength i. A list that is too short or a reference that is unset is skipped.
    for (int i = 0; i < Rules::StrengthCount; ++i) {
        if (i < static_cast<int>(Ticks.size()))
            if (auto* tick = Ticks[static_cast<size_t>(i)].Get()) tick->SetActive(i == static_cast<int>(selected));
        if (i < static_cast<int>(Records.size()))
            if (auto* label = Records[static_cast<size_t>(i)].Get()) {
                const Player::CpuScore score = Player::CpuResults::Of(i);
                label->SetText(std::to_string(score.Win) + " W   " + std::to_string(score.Lose) + " L");
            }
    }
    if (auto* t = TxtSelected.Get()) t->SetText(RecordLine(static_cast<int>(selected)));
}

void VsCpuScreen::OnClickStrength(int strength) {
    // Checked before the cast, so a number outside the strengths never becomes the selection or
    // reaches the shared choice.
    if (strength < 0 || strength >= Rules::StrengthCount) return;
    Screens::ScreenSounds::Click();
    selected = static_cast<Rules::Strength>(strength);
    Races::Choice().Strength = selected;
    Refresh();
}

// Takes any number and pulls it into range, so callers may step past the ends: 5 - 5 = 0 becomes
// 5, and 48 + 5 = 53 becomes 50. The choice is stored even when there is no field to show it.
void VsCpuScreen::setCount(int n) {
    n = std::clamp(n, MinViruses, MaxViruses);
    Races::Choice().Viruses = n;
    if (auto* field = InputViruses.Get()) field->SetText(std::to_string(n));
}

void VsCpuScreen::OnClickFewer() {
    Screens::ScreenSounds::Click();
    // The step starts from the text, since a typed number is not yet in the stored choice: 12
    // typed gives 7. Text that is no valid count brings back the stored count without a step, so
    // "3" typed over a stored 20 shows 20, not 15.
    const auto n = ParseVirusCount(InputViruses ? InputViruses->GetText() : std::string());
    setCount(n ? *n - 5 : Races::Choice().Viruses);
}

void VsCpuScreen::OnClickMore() {
    Screens::ScreenSounds::Click();
    const auto n = ParseVirusCount(InputViruses ? InputViruses->GetText() : std::string());
    setCount(n ? *n + 5 : Races::Choice().Viruses);
}

void VsCpuScreen::OnClickPlay() {
    Screens::ScreenSounds::Click();
    const auto n = ParseVirusCount(InputViruses ? InputViruses->GetText() : std::string());
    // Unlike the step buttons, Play doesn't fall back to the stored count: the player is told, and
    // the typed text stays in the field to be corrected.
    if (!n) {
        if (auto* ui = GetGameObject().GetInChildren<Screens::PopupUI>(true)) ui->Show("Viruses", BadCountText).HideNo();
        return;
    }
    StartRace(selected, *n);
}

void VsCpuScreen::OnClickBack() {
    Screens::ScreenSounds::Click();
    Screens::LoadScene(Screens::SceneNames::MenuScene);
}

namespace {

void BuildVsCpuScene(Engine::Scene& scene) {
    GameObject& canvas = W::Canvas(scene, true);
    // Added before the widgets because their click handlers capture a reference to it; its own
    // lists are filled further down.
    auto& screen = canvas.Add<VsCpuScreen>();
    Engine::Ref<VsCpuScreen> self = &screen;
    // Turns a member function into a click handler. The reference is looked up at each click, and
    // the click does nothing if the screen is gone.
    auto call = [self](void (VsCpuScreen::*handler)()) {
        return [self, handler] {
            if (auto* s = self.Get()) (s->*handler)();
        };
    };
    canvas.Add<QzLib::ApplicationQuitter>().Back = call(&VsCpuScreen::OnClickBack);

    // Header: back and the title.
    GameObject& header = W::Picture(canvas, "Header", "panel_header", {560.f, 140.f}, {0.f, 560.f, 0.f}, false);
    W::Text(header, "Title", "VS CPU", {400.f, 70.f}, {0.f, 8.f, 0.f}, 50.f, true, W::Cream);
    W::IconButton(canvas, "Back", "icon_back", 100.f, {-300.f, 560.f, 0.f}, call(&VsCpuScreen::OnClickBack));

    // The rival: four strengths, each with its record.
    W::Text(canvas, "RivalCaption", "Rival", {500.f, 50.f}, {0.f, 430.f, 0.f}, 38.f, true, W::Gold);
    // One face per strength, indexed by the loop below; a further strength needs a further entry
    // here and its own place in the grid.
    const char* faces[] = {"btn_green", "btn_blue", "btn_purple", "btn_red"};
    GameObject& strengths = canvas.CreateChild("Strengths");
    for (int i = 0; i < Rules::StrengthCount; ++i) {
        // Two columns by two rows: strength 1 lands at (165, 310), strength 2 at (-165, 150).
        const float x = i % 2 == 0 ? -165.f : 165.f;
        const float y = i < 2 ? 310.f : 150.f;
        const auto strength = static_cast<Rules::Strength>(i);
        GameObject& b = W::Button(strengths, StrengthTitle(strength), faces[i], {310.f, 140.f}, {x, y, 0.f}, [self, i] {
            if (auto* s = self.Get()) s->OnClickStrength(i);
        });
        W::Text(b, "Name", StrengthTitle(strength), {260.f, 50.f}, {0.f, 22.f, 0.f}, 38.f, true, W::Cream);
        // Appended in loop order, as the ticks are, which is what lets Refresh find them by
        // strength. The text stays empty until then.
        screen.Records.push_back(&W::Text(b, "Record", "", {260.f, 40.f}, {0.f, -28.f, 0.f}, 28.f, false, W::Cream));
        GameObject& tick = W::Picture(b, "Tick", "icon_tick", {58.f, 58.f}, {130.f, 52.f, 0.f});
        screen.Ticks.push_back(&tick);
    }
    screen.TxtSelected = &W::Text(canvas, "TxtSelected", "", {620.f, 44.f}, {0.f, 50.f, 0.f}, 28.f, false, W::Cream);

    // The bottle: how many viruses, as a room.
    W::Text(canvas, "VirusCaption", "Viruses (5 - 50)", {500.f, 50.f}, {0.f, -40.f, 0.f}, 36.f, true, W::Gold);
    W::Button(canvas, "Fewer", "btn_round", {96.f, 96.f}, {-180.f, -130.f, 0.f}, call(&VsCpuScreen::OnClickFewer), "-");
    GameObject& field = W::Picture(canvas, "InputViruses", "panel_row", {200.f, 90.f}, {0.f, -130.f, 0.f}, false);
    auto& input = field.Add<Engine::InputField>();
    // Two characters are enough for 50, but 3 or 99 fit as well, so Play still has to check the
    // range.
    input.CharacterLimit = 2;
    input.TextLabel = &W::Text(field, "Text", "", {170.f, 90.f}, {}, 40.f, true, W::Ink);
    screen.InputViruses = &input;
    W::Button(canvas, "More", "btn_round", {96.f, 96.f}, {180.f, -130.f, 0.f}, call(&VsCpuScreen::OnClickMore), "+");

    W::Picture(canvas, "Character", "pill_character_0", {120.f, 160.f}, {-250.f, -330.f, 0.f});
    W::Button(canvas, "Play", "btn_green", {380.f, 124.f}, {40.f, -330.f, 0.f}, call(&VsCpuScreen::OnClickPlay), "PLAY");
    W::Text(canvas, "Hint", "Race the computer on the same bottle: first to clear wins.", {640.f, 40.f},
            {0.f, -470.f, 0.f}, 26.f, false, {1.f, 1.f, 1.f, 0.9f});
    // Start and Play look for this popup beneath the canvas to show their messages.
    Screens::PopupUI::Create(canvas);
}

}  // namespace

void RegisterVsCpuScreen(Engine::App& app) { app.RegisterScene(VsCpuSceneName, [](Engine::Scene& s) { BuildVsCpuScene(s); }); }

}  // namespace VsCpu
