#include "app/ReplayCommand.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/render/Drawable.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteCollection.h"
#include "engine/ui/Label.h"
#include "engine/ui/UISystem.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameLogic.h"
#include "puzzle/GameManager.h"
#include "puzzle/MainGameScene.h"
#include "puzzle/ReplayStore.h"
#include "screens/flow/ScreenWidgets.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <variant>

namespace {

// The keys of playback and the line that names them, over the game scene.
class ReplayControls : public Engine::Component {
public:
    Engine::Label* Caption = nullptr;

    void TogglePause() {
        if (Logic()) logic->PlaybackPaused = !logic->PlaybackPaused;
    }
    // One simulation step (a 240th of a second); the replay pauses to take it.
    void Step() {
        if (!Logic()) return;
        logic->PlaybackPaused = true;
        logic->StepPlayback(1);
    }
    void Speed1() { SetSpeed(1); }
    void Speed2() { SetSpeed(2); }
    void Speed4() { SetSpeed(4); }

protected:
    void Update(const Engine::FrameTime&) override {
        if (!logic) logic = GetApp().FindObjectOfType<Puzzle::GameLogic>();
        if (!logic || !logic->PlayingBack()) return;
        using Engine::Input;
        using Engine::Key;
        if (Input::GetKeyDown(Key::Space) || Input::GetKeyDown(Key::P)) TogglePause();
        if (Input::GetKeyDown(Key::Right) || Input::GetKeyDown(Key::D)) Step();
        if (Input::GetKeyDown(Key::Q)) Speed1();
        if (Input::GetKeyDown(Key::W)) Speed2();
        if (Input::GetKeyDown(Key::E)) Speed4();
        if (Input::GetKeyDown(Key::Up)) logic->PlaybackSpeed = std::min(4, logic->PlaybackSpeed * 2);
        if (Input::GetKeyDown(Key::Down)) logic->PlaybackSpeed = std::max(1, logic->PlaybackSpeed / 2);
        if (Caption) {
            const auto* game = logic->PlaybackGame();
            Caption->SetText(PlaybackCaption(logic->PlaybackSpeed, logic->PlaybackPaused, game ? game->StepNumber() : 0,
                                             logic->Playback ? logic->Playback->EndStep : 0, logic->LevelEnded()));
        }
    }

private:
    Puzzle::GameLogic* Logic() {
        if (!logic) logic = GetApp().FindObjectOfType<Puzzle::GameLogic>();
        return logic && logic->PlayingBack() ? logic : nullptr;
    }
    void SetSpeed(int speed) {
        if (!Logic()) return;
        logic->PlaybackSpeed = speed;
        logic->PlaybackPaused = false;
    }
    Puzzle::GameLogic* logic = nullptr;
};

void AddControls(Engine::Scene& scene) {
    // The capsule's buttons steer nothing in a replay: the playback's own take their place.
    if (Engine::GameObject* pads = scene.Find("HudCanvas/Controls")) pads->SetActive(false);
    Engine::GameObject& canvas = scene.Spawn("ReplayCanvas");
    canvas.Add<Engine::Canvas>().SortingOrder = 50;
    auto& controls = canvas.Add<ReplayControls>();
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
    const Pad pads[] = {{"Speed1", "btn_blue", "1x", &ReplayControls::Speed1},
                        {"Speed2", "btn_blue", "2x", &ReplayControls::Speed2},
                        {"Speed4", "btn_blue", "4x", &ReplayControls::Speed4},
                        {"Pause", "btn_green", "PAUSE", &ReplayControls::TogglePause},
                        {"Step", "btn_purple", "STEP", &ReplayControls::Step}};
    float x = -349.f;
    for (const Pad& p : pads) {
        const float w = p.Caption[1] == 'x' ? 110.f : 160.f;
        Screens::ScreenWidgets::Button(row, p.Name, p.Sprite, {w, 96.f}, {x + w / 2.f, 0.f, 0.f},
                                       [c = &controls, act = p.Act] { (c->*act)(); }, p.Caption);
        x += w + 12.f;
    }
}

}  // namespace

std::variant<Rules::Replay, std::string> ReadReplayFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return "cannot read the replay " + path;
    auto decoded = Puzzle::ReplayStore::Load(path);
    if (auto* e = std::get_if<Rules::ReplayError>(&decoded)) return path + " is no valid replay: " + e->Why;
    Rules::Replay replay = std::get<Rules::Replay>(std::move(decoded));
    // Played back only as far as the rules agree with it: a forged file shows nothing false.
    const Rules::Verdict v = Rules::VerifyReplay(replay);
    if (!v.Valid) return path + " is no valid replay: " + v.Why;
    return replay;
}

int VerifyReplayFile(const std::string& path, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        err << "capsa: cannot read the replay " << path << "\n";
        return 2;
    }
    auto read = ReadReplayFile(path);
    if (auto* why = std::get_if<std::string>(&read)) {
        err << "capsa: " << *why << "\n";
        return 1;
    }
    const Rules::Verdict v = Rules::VerifyReplay(std::get<Rules::Replay>(read));
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(v.Steps) / Rules::StepsPerSecond);
    out << Rules::OutcomeName(v.Result) << " score=" << v.Score << " seconds=" << seconds << "\n";
    return 0;
}

std::string PlaybackCaption(int speed, bool paused, int64_t step, int64_t endStep, bool ended) {
    char time[64];
    std::snprintf(time, sizeof time, "%.1f / %.1f s", static_cast<double>(step) / Rules::StepsPerSecond,
                  static_cast<double>(endStep) / Rules::StepsPerSecond);
    std::string state = ended ? "REPLAY OVER" : paused ? "REPLAY PAUSED" : "REPLAY " + std::to_string(speed) + "x";
    return state + "  " + time + "\nkeys: Space pause, Right step, Q W E 1x 2x 4x";
}

void PreparePlayback(Engine::App& app, const Rules::Replay& replay) {
    using Puzzle::GameContext;
    using Puzzle::GameManager;
    GameContext::GameMode() = static_cast<Puzzle::GameDifficult>(replay.Difficulty);
    const int level = replay.Level, viruses = replay.Viruses;
    GameManager::SavedLevelSource() = [level](Puzzle::GameDifficult) { return std::max(1, level); };
    GameManager::RoomNumberMonsterSource() = [viruses] { return viruses; };
    Puzzle::GameLogic::PendingPlayback() = replay;
    app.SceneLoaded.Subscribe([&app](const std::string& name) {
        if (name == Puzzle::MainGameSceneName) AddControls(app.ActiveScene());
    });
}

int ShootReplay(Engine::App& app, const Rules::Replay& replay, const std::string& folder, const std::string& window,
                double everySeconds, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) {
        err << "capsa: --shots: cannot make the folder " << folder << "\n";
        return 1;
    }
    Engine::RendererOptions view;
    if (const auto size = Engine::Renderer::ParseWindowSize(window)) {
        view.Width = size->Width;
        view.Height = size->Height;
    }
    view.Headless = true;
    Engine::Renderer renderer;
    if (!renderer.Open(view)) {
        err << "capsa: could not open the headless renderer\n";
        return 1;
    }
    renderer.Attach(app);
    Engine::UISystem::Attach(app);
    Engine::SpriteCollection::UseArtLibrary();
    PreparePlayback(app, replay);
    app.LoadScene(Puzzle::MainGameSceneName);
    const float frame = 1.f / 40.f;
    const int framesPerShot = std::max(1, static_cast<int>(everySeconds / frame + 0.5));
    // The game's length, the end sequence, and a margin; a replay cannot run on past it.
    const double bound = static_cast<double>(replay.EndStep) / Rules::StepsPerSecond + 4.0;
    int written = 0;
    auto shoot = [&] {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05d.png", written);
        if (!renderer.SaveScreenshot((std::filesystem::path(folder) / name).string())) return false;
        ++written;
        return true;
    };
    Puzzle::GameLogic* logic = nullptr;
    double endedAt = -1.0;
    for (int i = 0; static_cast<double>(i) * frame < bound; ++i) {
        app.Step(frame);
        if (!logic) logic = app.FindObjectOfType<Puzzle::GameLogic>();
        if (i % framesPerShot == 0 && !shoot()) {
            err << "capsa: --shots: cannot write in " << folder << "\n";
            renderer.Close();
            return 1;
        }
        if (logic && logic->LevelEnded() && endedAt < 0) endedAt = static_cast<double>(i) * frame;
        if (endedAt >= 0 && static_cast<double>(i) * frame > endedAt + 1.5) break;  // the end sequence shown
    }
    shoot();
    renderer.Close();
    out << written << " frames in " << folder << "\n";
    return 0;
}
