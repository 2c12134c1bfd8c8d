// capsa: the game. Parses the command line, opens the preference store, registers the scenes
// and runs the frame loop in a window, or headless with fixed frames.
#include "app/Options.h"
#include "app/ReplayCommand.h"
#include "app/Scenes.h"
#include "app/UiReport.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/net/ServerAddress.h"
#include "engine/audio/Audio.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteCollection.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/ui/UISystem.h"
#include "online/ChallengePopups.h"
#include "online/GameServerClient.h"
#include "online/OnlineMatch.h"
#include "online/social/RankedAutoplay.h"
#include "playerdata/VeskSave.h"
#include "puzzle/Autoplay.h"
#include "puzzle/MainGameScene.h"
#include "puzzle/ReplayStore.h"
#include "screens/flow/PlayerProgress.h"
#include "screens/flow/SceneNames.h"
#include "screens/results/PopupWin.h"
#include "screens/services/ServiceScreens.h"
#include "services/remote/ServicesSettings.h"
#include "services/social/ScriptedSocialSdk.h"
#include "services/social/SocialSdk.h"
#include "vscpu/HeadlessRace.h"
#include "vscpu/VsCpuRace.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <variant>

namespace {

// A signal handler may portably do little more than write a volatile sig_atomic_t, so it only
// raises this flag; the online match gets its address as QuitFlag.
volatile std::sig_atomic_t quitSignal = 0;
extern "C" void OnQuitSignal(int) { quitSignal = 1; }

}  // namespace

int main(int argc, char** argv) {
    AppOptions options;
    if (auto code = ParseOptions(argc, argv, options)) return *code;
    Engine::Log::SetConsoleLevel(options.LogLevel);
    if (!options.Replay.empty() && options.Verify) return VerifyReplayFile(options.Replay, std::cout, std::cerr);
    std::optional<Rules::Replay> playback;
    if (!options.Replay.empty()) {
        auto read = ReadReplayFile(options.Replay);
        if (auto* why = std::get_if<std::string>(&read)) {
            std::cerr << "capsa: " << *why << "\n";
            return 1;
        }
        playback = std::get<Rules::Replay>(std::move(read));
        if (!options.Shots.empty()) options.Headless = true;
    }

    if (options.Headless) {
        // Set before anything touches SDL.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    Engine::Random::Seed(options.Seed ? *options.Seed
                                      : static_cast<uint64_t>(
                                            std::chrono::steady_clock::now().time_since_epoch().count()));

    if (!options.DataDir.empty())
        Engine::PlayerPrefs::Use(Engine::PreferenceStore::Open(std::filesystem::path(options.DataDir) /
                                                               Engine::PreferenceStore::FileName));
    else if (options.Autoplay || options.Mode == "cpu")
        Engine::PlayerPrefs::Use(Engine::PreferenceStore::OpenInMemory());  // a bot's game leaves no trace

    Engine::Net::CaFile() = options.CaFile;
    auto services = VeskGame::ServicesSettings::Load();
    if (!options.Server.empty()) services.UseServer(options.Server);
    const bool onlineMatch = options.Autoplay && options.Mode == "online";
    if (onlineMatch) {
        if (options.SignIn.empty()) options.SignIn = "Bot";  // the stand-in signs the bot in
    }
    // A bot's level against a server plays as a signed-in player, as the headless match does.
    if (options.Autoplay && !options.Server.empty() && options.SignIn.empty()) options.SignIn = "Bot";
    Tavri::ScriptedSocialSdk scriptedSignIn;
    if (!options.SignIn.empty()) {
        scriptedSignIn.Name = options.SignIn;
        Tavri::SocialSdks::Use(&scriptedSignIn);
    }

    Engine::App app;
    RegisterScenes(app, services);
    struct ServicesOff {
        ~ServicesOff() { Screens::UninstallServiceScreens(); }  // before the app goes
    } servicesOff;
    if (!options.Open.empty()) Screens::OpenOnMenu(app, options.Open);
    // The last games' replays live beside a preference store on disk (not a bot's in memory).
    if (!playback && Engine::PlayerPrefs::Current().IsPersistent())
        Puzzle::ReplayStore::GameFolder() = Engine::PlayerPrefs::Current().Path().parent_path() / "replays";
    if (playback) {
        // A replay changes nothing of the player's: it plays on a store of its own.
        Engine::PlayerPrefs::Use(Engine::PreferenceStore::OpenInMemory());
        options.Scene = std::string(Puzzle::MainGameSceneName);
        if (!options.Shots.empty())
            return ShootReplay(app, *playback, options.Shots, options.Window, 1.0, std::cout, std::cerr);
    }
    // Every first scene, and the bot, play as the stored player; the loading scene loads it itself.
    const bool cpuRace = options.Mode == "cpu";
    if (options.Autoplay || cpuRace || options.Scene != Screens::SceneNames::LoadingScene) Screens::LoadPlayerDocument();

    if (cpuRace) {
        std::signal(SIGTERM, OnQuitSignal);
        std::signal(SIGINT, OnQuitSignal);
        VsCpu::HeadlessRaceOptions race;
        race.Strength = *Rules::ParseStrength(options.Cpu);  // checked with the options
        race.Viruses = options.Viruses.value_or(VsCpu::DefaultViruses);
        race.QuitFlag = &quitSignal;
        const auto result = VsCpu::RunHeadlessRace(app, race);
        if (!result.Ended) {
            std::cerr << "capsa: " << result.Error << "\n";
            return 1;
        }
        std::cout << VsCpu::FormatRaceResult(result, race) << std::endl;
        return 0;
    }

    if (onlineMatch) {
        std::signal(SIGTERM, OnQuitSignal);
        std::signal(SIGINT, OnQuitSignal);
        Online::OnlineMatchOptions match;
        match.Match = options.Match;
        if (options.Level) match.Monsters = *options.Level;
        match.QuitFlag = &quitSignal;
        Online::GameServerClient::Of(app).CheatWinAfterSeconds = options.CheatWin;
        // Pictures of the match's moments, drawn by the headless renderer.
        Engine::Renderer shotRenderer;
        if (!options.Shots.empty()) {
            Engine::RendererOptions view;
            if (const auto size = Engine::Renderer::ParseWindowSize(options.Window)) {
                view.Width = size->Width;
                view.Height = size->Height;
            }
            view.Headless = true;
            std::filesystem::create_directories(options.Shots);
            if (shotRenderer.Open(view)) {
                shotRenderer.Attach(app);
                Engine::UISystem::Attach(app);
                Engine::SpriteCollection::UseArtLibrary();
                match.OnStage = [&](const std::string& stage) {
                    shotRenderer.SaveScreenshot((std::filesystem::path(options.Shots) / (stage + ".png")).string());
                };
            }
        }
        const auto result = Online::RunOnlineMatch(app, match, std::cout);
        shotRenderer.Close();
        if (!result.Ended) {
            std::cerr << "capsa: " << result.Error << " (" << options.Server << ")\n";
            return 1;
        }
        std::cout << Online::FormatOnlineMatchResult(result) << std::endl;
        return 0;
    }

    if (options.Autoplay) {
        Puzzle::GameDifficult mode{};
        Puzzle::ParseDifficulty(options.Mode, mode);  // checked with the options
        const bool single = mode != Puzzle::GameDifficult::Challenge;
        const int level = options.Level.value_or(single ? Screens::SavedLevel(mode) : 1);
        // With a server, a signed-in player's win goes up to the ranking, read back after.
        const bool ranked = single && !options.Server.empty();
        Online::RankedAutoplayResult rankedResult;
        if (ranked) rankedResult = Online::RunRankedAutoplay(app, mode, level, options.Seed.value_or(0));
        const auto result = ranked ? rankedResult.Play : Puzzle::RunAutoplay(app, mode, level, options.Seed.value_or(0));
        std::cout << Puzzle::FormatAutoplayResult(result) << std::endl;
        if (ranked) {
            std::cout << Online::FormatRankedResult(rankedResult) << std::endl;
            if (!rankedResult.Ranked) return 1;
        }
        if (!result.Ended) return 1;
        // The win popup books the level as in play; a win that was not stored is no success.
        const auto* popup = Screens::PopupWin::Instance();
        const bool stored = options.DataDir.empty() ||
                            (Engine::PlayerPrefs::Current().IsPersistent() && !Player::VeskSave::InMemoryOnly());
        if (result.Won && single && (!popup || !popup->Booked || !stored)) {
            std::cerr << "capsa: the win could not be saved in the player's document\n";
            return 1;
        }
        return 0;
    }

    if (!app.HasScene(options.Scene)) {
        std::cerr << "capsa: unknown scene '" << options.Scene << "'\n";
        return 2;
    }

    Engine::RendererOptions view;
    const auto size = Engine::Renderer::ParseWindowSize(options.Window);  // checked with the options
    view.Width = size->Width;
    view.Height = size->Height;
    view.Headless = options.Headless;
    Engine::Renderer renderer;
    if (!renderer.Open(view)) {
        std::cerr << "capsa: could not open the window (try --headless)\n";
        return 1;
    }
    renderer.Attach(app);
    Engine::UISystem::Attach(app);
    Engine::SpriteCollection::UseArtLibrary();
    bool shotWritten = true;
    if (!options.Screenshot.empty())
        renderer.ScreenshotWhen(options.Screenshot, options.Frames, options.Seconds,
                                [&](bool ok) { shotWritten = ok; });
    // For the walk test in a real window: where the buttons are and what is on top.
    if (const char* report = std::getenv("CAPSA_UI_REPORT"); report && *report) AttachUiReport(app, renderer, report);
    Engine::Audio::Open();  // without a device the game plays silently

    if (playback) PreparePlayback(app, *playback);
    app.LoadScene(options.Scene);
    Engine::RunOptions run;
    run.FixedDeltaTime = options.Headless ? 1.f / 40.f : 0.f;
    run.MaxGameSeconds = options.Seconds;
    run.MaxFrames = options.Frames;
    app.Run(run);
    VsCpu::CpuRace::OnApplicationQuit();      // a quit during a race is a loss, booked now
    Online::GameHandle::OnApplicationQuit();  // a quit during a match is booked at the next start

    renderer.Close();  // before the app's objects go
    Engine::Audio::Close();
    if (!shotWritten) {
        std::cerr << "capsa: could not write the screenshot " << options.Screenshot << "\n";
        return 1;
    }
    return 0;
}
