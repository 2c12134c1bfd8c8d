// One online match played by the bot, headless, the way a player's taps would go: sign in with
// the social stand-in, open the lobby, enter a room (quick join, host, or join by code), let the
// AutoPlayer play the board, and report the booked result. For tests, demos and load.
#pragma once
#include "engine/core/App.h"

#include <csignal>
#include <functional>
#include <iosfwd>
#include <string>

namespace Online {

struct OnlineMatchOptions {
    std::string Match;                 // "quick", "host" or "join:CODE"
    int Monsters = 20;                 // a hosted room's virus count (5 to 50)
    float FrameSeconds = 1.f / 40.f;
    double ConnectTimeout = 10.0;      // real seconds to reach the game server
    double MatchTimeout = 600.0;       // real seconds from the lobby to the result
    double LostServerTimeout = 10.0;   // real seconds without the server before giving up
    // Told at the moments worth a picture, once each: "lobby", "host-rules", "host-popup",
    // "waiting-icon" (hosting only, and then the host hides its popup to wait under the icon), "match",
    // "won" or "lost". Set: the run settles a moment before each.
    std::function<void(const std::string& stage)> OnStage;
    // Set from a signal handler: quit the application (a quit during a match is booked later).
    const volatile std::sig_atomic_t* QuitFlag = nullptr;
};

struct OnlineMatchResult {
    bool Ended = false;   // a result popup booked the match
    bool Won = false;
    int32_t Stars = 0;    // the saved online star total after booking
    int32_t Coins = 0;    // the coin balance after booking
    std::string Error;    // why no match was played
    bool Quit = false;    // the run was asked to quit before the result
};

// False (with a message) when `match` is none of the forms above.
bool ParseMatchMode(const std::string& match, std::string& error);
// Plays from the loading scene; `out` receives the host's room code on its own line.
OnlineMatchResult RunOnlineMatch(Engine::App& app, const OnlineMatchOptions& options, std::ostream& out);
// "won stars=S coins=C" or "lost stars=S coins=C".
std::string FormatOnlineMatchResult(const OnlineMatchResult& result);

}  // namespace Online
