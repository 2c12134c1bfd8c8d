// Writes the game scene in Easy, Normal and Hard at a fixed seed, a while into a level played
// by the bot: game-easy.png, game-normal.png, game-hard.png in the folder given (default
// docs/screenshots). Prints how long the first frame took to draw. With --first-frame it only
// builds the Normal scene, draws one frame and exits (time the whole process from outside).
// Arguments: [folder] [game seconds] [WxH] [screens] (the last adds the screens' popups and
// settings button where they are built).
#include "GameSceneHarness.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--first-frame") {
        PuzzleViewBench::GameSceneHarness h({.Mode = Puzzle::GameDifficult::Normal, .Level = 20, .Bot = false});
        if (!h.Ok()) return 1;
        h.App().Step(1.f / 40.f);
        return h.Renderer().LastFrameStats().Drawables > 0 ? 0 : 1;
    }
    const std::string dir = argc > 1 ? argv[1] : "docs/screenshots";
    const double seconds = argc > 2 ? std::stod(argv[2]) : 24.0;
    int width = 720, height = 1280;  // a device's pixel size, "WxH"
    if (argc > 3 && std::sscanf(argv[3], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "size must be WxH, for example 1536x2048\n");
        return 2;
    }
    const bool withScreens = argc > 4 && std::string(argv[4]) == "screens";
    struct Shot {
        const char* Name;
        Puzzle::GameDifficult Mode;
        int Level;
        int Skin;
    };
    const Shot shots[] = {{"game-easy", Puzzle::GameDifficult::Easy, 8, 0},
                          {"game-normal", Puzzle::GameDifficult::Normal, 14, 2},
                          {"game-hard", Puzzle::GameDifficult::Hard, 20, 3}};
    int failures = 0;
    for (const Shot& s : shots) {
        const auto t0 = std::chrono::steady_clock::now();
        PuzzleViewBench::GameSceneHarness h(
            {.Mode = s.Mode, .Level = s.Level, .Width = width, .Height = height, .Skin = s.Skin, .WithScreens = withScreens});
        if (!h.Ok()) {
            std::fprintf(stderr, "%s: the headless renderer did not open\n", s.Name);
            ++failures;
            continue;
        }
        h.App().Step(1.f / 40.f);
        const double firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        h.Play(seconds);
        const std::string path = dir + "/" + s.Name + ".png";
        const bool saved = h.Save(path);
        std::printf("%s: %s, first frame %.1f ms, %d viruses left%s\n", s.Name, saved ? path.c_str() : "not written",
                    firstMs, h.VirusesLeft(), h.LevelEnded() ? ", level ended" : "");
        failures += !saved;
    }
    return failures ? 1 : 0;
}
