#include "app/Options.h"

#include "screens/services/ServiceScreens.h"
#include "services/remote/ServicesSettings.h"

#include <CLI/CLI.hpp>

#ifndef CAPSA_VERSION
#define CAPSA_VERSION "0.0.0"
#endif

std::optional<int> ParseOptions(int argc, char** argv, AppOptions& out) {
    CLI::App cli{"Capsa Quest: steer two-coloured capsules into the bottle and clear the viruses."};
    cli.set_version_flag("--version", std::string("capsa ") + CAPSA_VERSION);
    cli.add_flag("--headless", out.Headless,
                 "No window and no sound device: fixed 1/40 s frames, as fast as the machine runs");
    cli.add_option("--seconds", out.Seconds, "Stop after this many seconds of game time")->check(CLI::NonNegativeNumber);
    cli.add_option("--frames", out.Frames, "Stop after this many frames");
    cli.add_option("--screenshot", out.Screenshot, "Write the last frame to this PNG file (after --seconds or --frames)");
    uint64_t seed = 0;
    auto* seedOpt = cli.add_option("--seed", seed, "Fixed random seed (repeatable games)");
    cli.add_option("--data-dir", out.DataDir, "Folder of the preference store (default: the XDG data folder)");
    cli.add_option("--scene", out.Scene, "The first scene")->capture_default_str();
    cli.add_option("--log-level", out.LogLevel, "Lowest log level on the console")
        ->check(CLI::IsMember({"log", "warning", "error", "off"}))
        ->capture_default_str();
    cli.add_option("--window", out.Window, "Window size in pixels, WxH (emulates a device: 1125x2436, 1536x2048)")
        ->capture_default_str();
    cli.add_flag("--autoplay", out.Autoplay,
                 "Let the bot play one level (with --headless: as fast as possible) and print the result");
    int level = 1;
    auto* levelOpt = cli.add_option("--level", level,
                                    "Level for --autoplay (1-130; default the player's next level; in challenge the "
                                    "room's virus count, default 1)");
    cli.add_option("--mode", out.Mode, "Difficulty for --autoplay: easy, normal, hard, challenge")
        ->capture_default_str();
    cli.add_option("--server", out.Server,
                   "Game server HOST:PORT: the configuration from http://HOST:PORT/config.json, geolocation from "
                   "its /geo and the online socket at the same address")
        ->check([](const std::string& v) { return VeskGame::IsHostPort(v) ? std::string() : "wants HOST:PORT"; });
    cli.add_option("--match", out.Match,
                   "With --autoplay --mode online: the bot plays one online match, entered by quick join, by "
                   "hosting (the room code is printed first) or by join:CODE; prints won/lost stars=S coins=C");
    cli.add_option("--shots", out.Shots,
                   "With --match: draw the game and save lobby.png, host-rules.png, host-popup.png, waiting-icon.png, "
                   "match.png and "
                   "won.png or lost.png in this folder");
    cli.add_option("--sign-in", out.SignIn,
                   "Sign in to the social network stand-in without its dialog, under this display name "
                   "(the id is this machine's, kept with the preferences)");
    cli.add_option("--open", out.Open,
                   "Show a service view a moment after the menu starts (with --screenshot: a picture of it)")
        ->check(CLI::IsMember(Screens::ServiceViews()));
    auto* replayOpt = cli.add_option("--replay", out.Replay, "A replay file (the last games' are kept in the data folder)");
    cli.add_flag("--verify", out.Verify,
                 "With --replay: re-play it with the rules and print its result (exit 0), or why it is invalid")
        ->needs(replayOpt);
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    if (*seedOpt) out.Seed = seed;
    if (*levelOpt) out.Level = level;
    return std::nullopt;
}
