/*
 * Plays one whole race by driving the real screens: it opens the VS CPU scene, enters the options,
 * presses Play and steps the app until the race reports its booking. The outcome arrives through
 * Races::OnBooked, while a scene-loaded subscription puts the bot on the capsule. Both hooks are
 * set before the first scene is loaded and undone before the result is returned.
 */
#include "vscpu/HeadlessRace.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Controls.h"
#include "playerdata/CpuResults.h"
#include "puzzle/AutoPlayer.h"
#include "puzzle/MainGameScene.h"
#include "puzzle/PillManager.h"
#include "vscpu/CpuPopups.h"
#include "vscpu/VsCpuRace.h"
#include "vscpu/VsCpuScreen.h"

#include <cstdio>
#include <utility>

namespace VsCpu {

HeadlessRaceResult RunHeadlessRace(Engine::App& app, const HeadlessRaceOptions& options) {
    HeadlessRaceResult result;
    bool booked = false;
    // The callback writes to locals by reference, so the earlier one has to be put back before
    // this function returns.
    auto previous = std::exchange(Races::OnBooked(), [&](bool won) {
        booked = true;
        result.Won = won;
    });
    // The bot takes the capsule as the race's scene starts.
    const auto loaded = app.SceneLoaded.Subscribe([&](const std::string& name) {
        // Current is empty outside a race, so a main game scene loaded without one gets no bot.
        if (name != Puzzle::MainGameSceneName || !Races::Current()) return;
        if (auto* pill = app.FindObjectOfType<Puzzle::PillManager>(true)) pill->GetGameObject().Add<Puzzle::AutoPlayer>();
    });

    app.LoadScene(VsCpuSceneName);
    app.StepFrames(2, options.FrameSeconds);
    auto* screen = app.FindObjectOfType<VsCpuScreen>();
    if (!screen) {
        result.Error = "the VS CPU screen did not open";
    } else {
        screen->OnClickStrength(static_cast<int>(options.Strength));
        if (auto* field = screen->InputViruses.Get()) field->SetText(std::to_string(options.Viruses));
        screen->OnClickPlay();
        const double start = app.GetClock().Now().GameTime;
        while (!booked) {
            app.Step(options.FrameSeconds);
            if (options.QuitFlag && *options.QuitFlag) {
                // This can book the loss through the callback above and so set booked; the error
                // text still keeps Ended false.
                CpuRace::OnApplicationQuit();
                result.Error = "quit before the race ended (booked as a loss)";
                break;
            }
            if (app.GetClock().Now().GameTime - start > options.MaxGameSeconds) {
                result.Error = "the race was not decided in time";
                break;
            }
        }
        result.Seconds = app.GetClock().Now().GameTime - start;
        // The result popup's moment, as a player would see it.
        if (booked) app.StepSeconds(1.0, options.FrameSeconds);
    }
    result.Ended = booked && result.Error.empty();
    // Read after the loop, so a result saved during this run is already counted.
    const Player::CpuScore score = Player::CpuResults::Of(static_cast<int>(options.Strength));
    result.Wins = score.Win;
    result.Losses = score.Lose;
    app.SceneLoaded.Unsubscribe(loaded);
    Races::OnBooked() = std::move(previous);
    return result;
}

// Won keeps its default of false when nothing was booked, so Ended and Error tell that case from a
// real loss. A time of 12.34 prints as 12.3.
std::string FormatRaceResult(const HeadlessRaceResult& result, const HeadlessRaceOptions& options) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", result.Seconds);
    return std::string(result.Won ? "won" : "lost") + " cpu=" + std::string(Rules::StrengthName(options.Strength)) +
           " viruses=" + std::to_string(options.Viruses) + " wins=" + std::to_string(result.Wins) +
           " losses=" + std::to_string(result.Losses) + " seconds=" + seconds;
}

}  // namespace VsCpu
