// capsa: the game. Parses the command line, opens the preference store, registers the scenes
// and runs the frame loop in a window, or headless with fixed frames.
#include "app/Options.h"
#include "app/Scenes.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/store/PlayerPrefs.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    AppOptions options;
    if (auto code = ParseOptions(argc, argv, options)) return *code;
    Engine::Log::SetConsoleLevel(options.LogLevel);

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

    Engine::App app;
    RegisterScenes(app);
    if (!app.HasScene(options.Scene)) {
        std::cerr << "capsa: unknown scene '" << options.Scene << "'\n";
        return 2;
    }
    app.LoadScene(options.Scene);

    Engine::RunOptions run;
    run.FixedDeltaTime = options.Headless ? 1.f / 40.f : 0.f;
    run.MaxGameSeconds = options.Seconds;
    app.Run(run);
    return 0;
}
