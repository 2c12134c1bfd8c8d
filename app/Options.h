// The game's command line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

struct AppOptions {
    bool Headless = false;
    double Seconds = 0.0;           // 0: run until quit
    uint64_t Frames = 0;            // 0: no frame limit
    std::string Screenshot;         // write the last frame here
    std::optional<uint64_t> Seed;
    std::string DataDir;            // where the preference store lives
    std::string Scene = "LoadingScene";
    std::string LogLevel = "log";
    std::string Window = "540x960"; // the screen's pixel size (a device to emulate)
    bool Autoplay = false;          // play one level with the bot and print the result
    std::optional<int> Level;       // --autoplay: none plays the player's next level
    std::string Mode = "easy";
    std::string Server;             // HOST:PORT: configuration, geolocation and socket from one server
    std::string CaFile;             // trusted instead of the system's store for https and wss
    std::string Match;              // with --mode online: quick, host or join:CODE
    std::string Cpu;                // with --mode cpu: the rival's strength
    std::optional<int> Viruses;     // with --mode cpu: the race's virus count (default 20)
    std::string Shots;              // with --match: a folder for pictures of the match's moments
    std::string SignIn;             // sign in without a dialog under this display name
    std::string Open;               // a service view to show on the menu
    std::string Replay;             // a replay file to play back or check
    bool Verify = false;            // with --replay: re-play it and print its result
    std::optional<double> CheatWin; // test-only: in a match, report a win this many seconds in
};

// Empty when the options go together, else why not (one line).
std::string CheckOptions(const AppOptions& options);
// Parses argv and checks the options; returns an exit code when the program should stop at once (--help, errors).
std::optional<int> ParseOptions(int argc, char** argv, AppOptions& out);
