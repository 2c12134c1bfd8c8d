// One VS CPU race played by the game's bot, headless, the way a player's taps would go: the
// VS CPU screen, the strength and the virus count, Play; the bot steers the player's board
// against the rival until the race is booked. For tests and demos.
#pragma once
#include "engine/core/App.h"
#include "rules/Rival.h"

#include <csignal>
#include <string>

namespace VsCpu {

struct HeadlessRaceOptions {
    Rules::Strength Strength = Rules::Strength::Casual;
    int Viruses = 20;
    float FrameSeconds = 1.f / 40.f;
    double MaxGameSeconds = 3600.0;   // a race never decided by then is given up
    const volatile std::sig_atomic_t* QuitFlag = nullptr;
};

struct HeadlessRaceResult {
    bool Ended = false;   // booked
    bool Won = false;
    int Wins = 0;         // the saved record at this strength afterwards
    int Losses = 0;
    double Seconds = 0.0; // game time from Play to the result
    std::string Error;
};

HeadlessRaceResult RunHeadlessRace(Engine::App& app, const HeadlessRaceOptions& options);
// "won cpu=expert viruses=20 wins=W losses=L seconds=T" (or "lost ...").
std::string FormatRaceResult(const HeadlessRaceResult& result, const HeadlessRaceOptions& options);

}  // namespace VsCpu
