/*
 * Runs the replay mode of the game scene, from starting a replay to leaving it. WatchReplay leaves
 * the replay and its exit in run state and loads the scene; AddReplayControls then takes the exit
 * and builds the caption and buttons. Buttons and keys end in the same methods, which steer the
 * playback through the GameLogic found by Logic(). Leave pauses the playback and runs the exit, or
 * loads the menu if there is none.
 */
#include "screens/results/ReplayControls.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/render/Drawable.h"
#include "engine/ui/Label.h"
#include "puzzle/GameLogic.h"
#include "rules/Session.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>

namespace Screens {

namespace {
// Carries the exit across the scene load, since the controls that will own it do not exist yet.
struct PendingExitState {
    ReplayExit Exit;
};
}  // namespace

ReplayExit& PendingReplayExit() { return Engine::RunStateOf<PendingExitState>().Exit; }

void WatchReplay(const Rules::Replay& replay, ReplayExit exit) {
    // Both must be in place before LoadScene, because the new scene picks them up while it is
    // built.
    Puzzle::GameLogic::PendingPlayback() = replay;
    PendingReplayExit() = std::move(exit);
    LoadScene(SceneNames::MainGameScene);
}

bool LeaveReplay() {
    Engine::App* app = Engine::App::TryCurrent();
    // Covers both no running app and a scene without controls, so the caller can give Escape
    // another meaning on false.
    auto* controls = app ? app->FindObjectOfType<ReplayControls>() : nullptr;
    if (!controls) return false;
    controls->Leave();
    return true;
}

// Ended outranks paused, and the speed shows only while playing. At 240 steps a second, speed 2,
// step 600 of 2400 and back "menu" give "REPLAY 2x  2.5 / 10.0 s" above the line of keys.
std::string PlaybackCaption(int speed, bool paused, int64_t step, int64_t endStep, bool ended, const std::string& back) {
    char time[64];
    std::snprintf(time, sizeof time, "%.1f / %.1f s", static_cast<double>(step) / Rules::StepsPerSecond,
                  static_cast<double>(endStep) / Rules::StepsPerSecond);
    std::string state = ended ? "REPLAY OVER" : paused ? "REPLAY PAUSED" : "REPLAY " + std::to_string(speed) + "x";
    return state + "  " + time + "\nSpace pause, Right step, Q W E 1x 2x 4x, Esc " + back;
}

void ReplayControls::Leave() {
    ScreenSounds::Click();
    // Logic() also fills the member logic, which is why it is called first. If nothing is playing
    // back, the pause is skipped but the exit still runs.
    if (Logic()) logic->PlaybackPaused = true;
    GetGameObject().SetActive(false);  // an exit that stays in this scene shows its popup clear of the controls
    // The exit may load another scene, which ends this component: it runs from a copy.
    const ReplayExit exit = Exit;
    if (exit.Go) exit.Go();
    else LoadScene(SceneNames::MenuScene);
}

void ReplayControls::TogglePause() {
    if (Logic()) logic->PlaybackPaused = !logic->PlaybackPaused;
}

void ReplayControls::Step() {
    if (!Logic()) return;
    // Pausing first keeps the replay on the step just taken; otherwise it would run on in the next
    // frame.
    logic->PlaybackPaused = true;
    logic->StepPlayback(1);
}

void ReplayControls::SetSpeed(int speed) {
    if (!Logic()) return;
    logic->PlaybackSpeed = speed;
    // Any speed choice also resumes, so Up and Down start a paused replay again even at the limit.
    logic->PlaybackPaused = false;
}

// Looks the GameLogic up once and keeps it, but asks PlayingBack each time. Callers must test the
// returned pointer and not the member, which can be set while no replay plays.
Puzzle::GameLogic* ReplayControls::Logic() {
    if (!logic) logic = GetApp().FindObjectOfType<Puzzle::GameLogic>();
    return logic && logic->PlayingBack() ? logic : nullptr;
}

void ReplayControls::Update(const Engine::FrameTime&) {
    if (!Logic()) return;
    using Engine::Input;
    using Engine::Key;
    // The keys are tested one by one without else, so several can act in one frame. Space with
    // Right ends paused, since Step comes later and sets the pause itself.
    if (Input::GetKeyDown(Key::Space) || Input::GetKeyDown(Key::P)) TogglePause();
    if (Input::GetKeyDown(Key::Right) || Input::GetKeyDown(Key::D)) Step();
    if (Input::GetKeyDown(Key::Q)) SetSpeed(1);
    if (Input::GetKeyDown(Key::W)) SetSpeed(2);
    if (Input::GetKeyDown(Key::E)) SetSpeed(4);
    // Doubling and halving stay within 1 to 4: Up goes 1, 2, 4, 4 and Down goes 4, 2, 1, 1, where
    // 1 / 2 gives 0 and is raised to 1.
    if (Input::GetKeyDown(Key::Up)) SetSpeed(std::min(4, logic->PlaybackSpeed * 2));
    if (Input::GetKeyDown(Key::Down)) SetSpeed(std::max(1, logic->PlaybackSpeed / 2));
    if (Caption) {
        const auto* game = logic->PlaybackGame();
        std::string back = Exit.Caption.empty() ? "menu" : Exit.Caption;
        // The button's caption is in capitals; the key line wants it small, so "BACK" reads "Esc
        // back".
        std::transform(back.begin(), back.end(), back.begin(), [](unsigned char c) { return std::tolower(c); });
        // Without a game or a playback the counts show as 0.
        Caption->SetText(PlaybackCaption(logic->PlaybackSpeed, logic->PlaybackPaused, game ? game->StepNumber() : 0,
                                         logic->Playback ? logic->Playback->EndStep : 0, logic->LevelEnded(), back));
    }
}

void AddReplayControls(Engine::Scene& scene) {
    // The capsule's buttons steer nothing in a replay: the playback's own take their place.
    if (Engine::GameObject* pads = scene.Find("HudCanvas/Controls")) pads->SetActive(false);
    Engine::GameObject& canvas = scene.Spawn("ReplayCanvas");
    canvas.Add<Engine::Canvas>().SortingOrder = 50;
    auto& controls = canvas.Add<ReplayControls>();
    // Taking the exit also clears it, so a later replay started without one leads to the menu and
    // not to an old popup.
    controls.Exit = std::exchange(PendingReplayExit(), ReplayExit{});
    // Only the caption is filled in. Go stays empty, which Leave turns into the menu scene. This
    // must come before the Back button is built from the caption.
    if (controls.Exit.Caption.empty()) controls.Exit.Caption = "MENU";
    Engine::GameObject& line = canvas.CreateChild("Caption");
    line.transform.LocalPosition = {0.f, -470.f, 0.f};
    auto& label = line.Add<Engine::Label>();
    label.Size = {700.f, 80.f};
    label.FontSize = 28.f;
    label.Bold = true;
    label.Wrap = true;
    label.Color = Engine::Color{1.f, 0.97f, 0.9f, 1.f};
    controls.Caption = &label;
    Engine::GameObject& row = canvas.CreateChild("Buttons");
    row.transform.LocalPosition = {0.f, -570.f, 0.f};
    struct Pad {
        const char* Name;
        const char* Sprite;
        const char* Caption;
        void (ReplayControls::*Act)();
    };
    const Pad pads[] = {{"Speed1", "btn_blue", "1x", &ReplayControls::Speed1x},
                        {"Speed2", "btn_blue", "2x", &ReplayControls::Speed2x},
                        {"Speed4", "btn_blue", "4x", &ReplayControls::Speed4x},
                        {"Pause", "btn_green", "PAUSE", &ReplayControls::TogglePause},
                        {"Step", "btn_purple", "STEP", &ReplayControls::Step}};
    // Three buttons of 110, two of 160 and four gaps of 12 make 698, so starting at -349 centres
    // the row. Adding or resizing a button means a new start value.
    float x = -349.f;
    for (const Pad& p : pads) {
        // The second character tells the speed buttons ("1x") from the word buttons ("PAUSE",
        // "STEP").
        const float w = p.Caption[1] == 'x' ? 110.f : 160.f;
        const Engine::Ref<ReplayControls> self = &controls;
        // act is copied into the callback because pads is gone once this function returns. The Ref
        // makes a click after the controls have ended do nothing.
        ScreenWidgets::Button(row, p.Name, p.Sprite, {w, 96.f}, {x + w / 2.f, 0.f, 0.f},
                              [self, act = p.Act] {
                                  if (auto* c = self.Get()) (c->*act)();
                              },
                              p.Caption);
        x += w + 12.f;
    }
    // The way out, under the level's box at the top left, clear of the bottle.
    const Engine::Ref<ReplayControls> self = &controls;
    ScreenWidgets::Button(canvas, "Back", "btn_red", {190.f, 84.f}, {-262.f, 470.f, 0.f},
                          [self] {
                              if (auto* c = self.Get()) c->Leave();
                          },
                          controls.Exit.Caption);
}
}  // namespace Screens
