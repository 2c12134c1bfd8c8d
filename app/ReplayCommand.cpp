/*
 * Loads a recorded game, has the rules play it through, and then prints its result, sets up the
 * game scene to show it, or steps the game itself and saves pictures. ReadReplayFile is the common
 * gate: what it returns has already been accepted by VerifyReplay. PreparePlayback leaves its
 * settings in global places that the game scene picks up, so it has to run before that scene is
 * loaded. ShootReplay does this itself, and drives the app with its own loop instead of App::Run.
 */
#include "app/ReplayCommand.h"

#include "engine/core/App.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteCollection.h"
#include "engine/ui/UISystem.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameLogic.h"
#include "puzzle/GameManager.h"
#include "puzzle/MainGameScene.h"
#include "puzzle/ReplayStore.h"
#include "screens/results/ReplayControls.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <variant>


std::variant<Rules::Replay, std::string> ReadReplayFile(const std::string& path) {
    std::error_code ec;
    // The error_code form does not throw; a missing path, a folder and a failed lookup all give
    // false and the same message.
    if (!std::filesystem::is_regular_file(path, ec)) return "cannot read the replay " + path;
    auto decoded = Puzzle::ReplayStore::Load(path);
    // Tested before std::get below, which would throw if the variant held the error.
    if (auto* e = std::get_if<Rules::ReplayError>(&decoded)) return path + " is no valid replay: " + e->Why;
    Rules::Replay replay = std::get<Rules::Replay>(std::move(decoded));
    // Played back only as far as the rules agree with it: a forged file shows nothing false.
    const Rules::Verdict v = Rules::VerifyReplay(replay);
    if (!v.Valid) return path + " is no valid replay: " + v.Why;
    return replay;
}

// The path is tested here as well as in ReadReplayFile, because that function returns one kind of
// text for every failure. This keeps the exit codes apart: 2 when there is no file to read, 1 when
// the replay in it is refused.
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
    // Run a second time because ReadReplayFile hands back only the replay, and the result, score
    // and step count are in the verdict.
    const Rules::Verdict v = Rules::VerifyReplay(std::get<Rules::Replay>(read));
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(v.Steps) / Rules::StepsPerSecond);
    out << Rules::OutcomeName(v.Result) << " score=" << v.Score << " seconds=" << seconds << "\n";
    return 0;
}


// A challenge replay is shown as Easy; the other modes are cast by number, so Rules::Mode and
// Puzzle::GameDifficult must keep the same values for them.
void PreparePlayback(Engine::App& app, const Rules::Replay& replay) {
    using Puzzle::GameContext;
    using Puzzle::GameManager;
    // A match's replay plays on the single-play screens: no match panel, nothing sent.
    GameContext::GameMode() = replay.Difficulty == Rules::Mode::Challenge ? Puzzle::GameDifficult::Easy
                                                                          : static_cast<Puzzle::GameDifficult>(replay.Difficulty);
    // Copied out so that the two callbacks below hold plain numbers and do not depend on the
    // caller's replay staying alive.
    const int level = replay.Level, viruses = replay.Viruses;
    // Answers with the replay's level whatever difficulty is asked for, and at least 1, so a
    // stored level of 0 becomes 1.
    GameManager::SavedLevelSource() = [level](Puzzle::GameDifficult) { return std::max(1, level); };
    GameManager::RoomNumberMonsterSource() = [viruses] { return viruses; };
    Puzzle::GameLogic::PendingPlayback() = replay;
    // Started from the command line to watch one file: its way out ends the program. (The
    // menu would show an empty player, as the replay plays on a store of its own.)
    Engine::App* self = &app;
    // The callback keeps a bare pointer, so the app must outlive it.
    Screens::PendingReplayExit() = Screens::ReplayExit{"QUIT", [self] { self->Quit(); }};
}

int ShootReplay(Engine::App& app, const Rules::Replay& replay, const std::string& folder, const std::string& window,
                double everySeconds, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    // Its return value is false for a folder that already exists too, so success is judged by the
    // is_directory test that follows.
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
    // Must come before LoadScene, or the scene would start without the replay and its level.
    PreparePlayback(app, replay);
    app.LoadScene(Puzzle::MainGameSceneName);
    const float frame = 1.f / 40.f;
    // Rounded, not cut: 1/40 as a float is slightly more than 0.025, so one second comes to
    // 39.9999994 frames, which plain truncation would make 39 and the added 0.5 makes 40. The
    // lower limit of 1 keeps the modulo in the loop from dividing by zero.
    const int framesPerShot = std::max(1, static_cast<int>(everySeconds / frame + 0.5));
    // The game's length, the end sequence, and a margin; a replay cannot run on past it.
    const double bound = static_cast<double>(replay.EndStep) / Rules::StepsPerSecond + 4.0;
    int written = 0;
    // The number in the name goes up only after a successful save, so the files run from
    // frame-00000.png without gaps, and zero padding keeps them in order when sorted by name.
    auto shoot = [&] {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05d.png", written);
        if (!renderer.SaveScreenshot((std::filesystem::path(folder) / name).string())) return false;
        ++written;
        return true;
    };
    Puzzle::GameLogic* logic = nullptr;
    double endedAt = -1.0;
    // Time is the frame count times the frame length. The bound ends the loop even if no GameLogic
    // turns up or the level never reports its end.
    for (int i = 0; static_cast<double>(i) * frame < bound; ++i) {
        app.Step(frame);
        // Looked for after each step until found, then kept for the rest of the run.
        if (!logic) logic = app.FindObjectOfType<Puzzle::GameLogic>();
        if (i % framesPerShot == 0 && !shoot()) {
            err << "capsa: --shots: cannot write in " << folder << "\n";
            renderer.Close();
            return 1;
        }
        // The "< 0" test keeps the first moment only. With an end at 10 s, the loop stops at the
        // first frame past 11.5 s.
        if (logic && logic->LevelEnded() && endedAt < 0) endedAt = static_cast<double>(i) * frame;
        if (endedAt >= 0 && static_cast<double>(i) * frame > endedAt + 1.5) break;  // the end sequence shown
    }
    shoot();
    renderer.Close();
    out << written << " frames in " << folder << "\n";
    return 0;
}
