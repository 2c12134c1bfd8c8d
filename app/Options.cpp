/*
 * Turns the command line into an AppOptions and refuses values or combinations that could not run.
 * ParseOptions binds each option either straight to a member of the result or to a local, where
 * "not given" must stay distinct from a value, then copies the locals over and hands the whole set
 * to CheckOptions. Rules about one option alone sit partly in the CLI11 checks, while rules
 * between options sit in CheckOptions. The first problem found ends the run with one line on
 * standard error and code 2. The main program relies on these checks: it dereferences the parsed
 * window size and rival strength without testing them again.
 */
#include "app/Options.h"

#include "screens/services/ServiceScreens.h"
#include "services/remote/ServicesSettings.h"

#include "engine/render/Renderer.h"
#include "online/OnlineMatch.h"
#include "puzzle/Autoplay.h"
#include "puzzle/LevelChart.h"
#include "rules/Rival.h"
#include "vscpu/VsCpuRace.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <unistd.h>

#ifndef CAPSA_VERSION
// Used when the build defines no version; --version then prints "capsa 0.0.0".
#define CAPSA_VERSION "0.0.0"
#endif

// The tests run in order and the first failure is the one reported, so later tests may lean on
// earlier ones. The file options are looked up on disk here, so the answer depends on the file
// system as well as on the options.
std::string CheckOptions(const AppOptions& o) {
    // NaN compares false with everything, so "< 0" alone would let it through; isfinite refuses
    // it, and infinity too.
    if (!std::isfinite(o.Seconds) || o.Seconds < 0) return "--seconds wants a number of seconds, 0 or more";
    if (!Engine::Renderer::ParseWindowSize(o.Window)) return "--window wants WxH, for example 540x960";
    const bool online = o.Mode == "online";
    const bool cpu = o.Mode == "cpu";
    // Stays at its zero value for online and cpu, where ParseDifficulty is not called. The level
    // test below therefore asks about online before it looks at mode, and cpu has already refused
    // any --level by then.
    Puzzle::GameDifficult mode{};
    if (!online && !cpu && !Puzzle::ParseDifficulty(o.Mode, mode))
        return "unknown mode '" + o.Mode + "' (easy, normal, hard, challenge, online, cpu)";
    if (cpu) {
        // An absent strength gets its own message, apart from a misspelt one.
        if (o.Cpu.empty()) return "--mode cpu wants --cpu beginner, casual, skilled or expert";
        if (!Rules::ParseStrength(o.Cpu)) return "--cpu '" + o.Cpu + "': beginner, casual, skilled or expert";
        // Viruses is optional: none given passes here, and the race falls back to its default
        // count.
        if (o.Viruses && (*o.Viruses < VsCpu::MinViruses || *o.Viruses > VsCpu::MaxViruses))
            return "--viruses " + std::to_string(*o.Viruses) + ": a race holds 5 to 50 viruses";
        // With this return, the level ranges further down are never reached in cpu mode.
        if (o.Level) return "--mode cpu takes --viruses, not --level";
        if (!o.Server.empty()) return "--mode cpu is played offline, without --server";
        if (!o.Screenshot.empty()) return "--screenshot draws a run of the game, not --mode cpu";
        if (!o.Replay.empty()) return "--replay plays a recorded game, not --mode cpu";
    } else if (!o.Cpu.empty() || o.Viruses) {
        // Outside cpu mode both options are refused. When both were given the message names --cpu,
        // the one that --viruses would need anyway.
        return std::string(o.Cpu.empty() ? "--viruses" : "--cpu") + " wants --mode cpu";
    }
    // The same number means two things: a virus count online and in challenge, a level of the
    // chart in the other difficulties. So --level 3 passes for easy and challenge but is refused
    // online, where the lowest count is 5.
    if (o.Level) {
        const int n = *o.Level;
        if (online) {
            if (n < 5 || n > 50) return "--level " + std::to_string(n) + ": an online room holds 5 to 50 viruses";
        } else if (mode == Puzzle::GameDifficult::Challenge) {
            if (n < 1 || n > 50) return "--level " + std::to_string(n) + ": a challenge holds 1 to 50 viruses";
        } else if (n < 1 || n > Puzzle::LevelChart::LevelCount) {
            return "--level " + std::to_string(n) + ": levels are 1 to " + std::to_string(Puzzle::LevelChart::LevelCount);
        }
    }
    // An online run needs all three of --autoplay, --server and --match; they are asked for one at
    // a time, so the user learns of one missing option per run.
    if (online) {
        if (!o.Autoplay) return "--mode online plays a bot's match and wants --autoplay";
        if (o.Server.empty()) return "--mode online wants --server HOST:PORT";
        if (o.Match.empty()) return "--mode online wants --match quick, host or join:CODE";
        // Filled by ParseMatchMode with the reason, which goes into the message as it stands.
        std::string why;
        if (!Online::ParseMatchMode(o.Match, why)) return "--match: " + why;
    } else if (!o.Match.empty()) {
        // Refusing a stray --match here means that from this point on a non-empty Match implies
        // online mode with --autoplay.
        return "--match wants --autoplay --mode online";
    }
    // Shots needs something to draw: a match or a replay.
    if (!o.Shots.empty() && o.Match.empty() && o.Replay.empty()) return "--shots wants --match or --replay";
    if (!o.Replay.empty() && o.Verify && !o.Shots.empty()) return "--verify prints a result; --shots draws one, not both";
    if (!o.Replay.empty() && (o.Autoplay || !o.Match.empty())) return "--replay plays a recorded game, not --autoplay";
    if (!o.CaFile.empty()) {
        // The file is read whole, but only searched for the certificate header; the certificate
        // itself is not parsed here.
        std::ifstream in(o.CaFile);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Reading through the buffer iterators leaves the stream's state alone, so a failed stream
        // with no text means the file did not open. A file that opens but is empty goes on to the
        // next test and is reported as holding no certificate.
        if (!in && text.empty()) return "--ca-file " + o.CaFile + ": cannot be read";
        if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
            return "--ca-file " + o.CaFile + ": holds no PEM certificate";
    }
    if (!o.Screenshot.empty()) {
        if (o.Autoplay) return "--screenshot draws a run of the game, not --autoplay";
        // Refused now rather than after the whole run, when the picture could not be written.
        std::error_code ec;
        // Made absolute so that a bare name has a folder to test: "last.png" alone has an empty
        // parent path, which the folder test below would refuse.
        const auto path = std::filesystem::absolute(o.Screenshot, ec);
        const auto folder = path.parent_path();
        // The error from absolute() is read first, because is_directory writes to the same ec.
        // "out/" is refused for its empty file name, and "out" when it is an existing folder.
        if (ec || path.filename().empty() || std::filesystem::is_directory(path, ec))
            return "--screenshot wants a file name: " + o.Screenshot;
        if (!std::filesystem::is_directory(folder, ec))
            return "--screenshot: no folder " + folder.string();
        // The folder is asked, not the file, as the picture may not exist yet.
        if (::access(folder.c_str(), W_OK) != 0) return "--screenshot: cannot write in " + folder.string();
    }
    return {};
}

// CLI11 keeps references to the members of out and to the locals below, and fills them during
// parse(). What out holds on entry is therefore the default for each option left out, and is what
// --help shows where capture_default_str is used. After an error out may be partly filled.
std::optional<int> ParseOptions(int argc, char** argv, AppOptions& out) {
    CLI::App cli{"Capsa Quest: steer two-coloured capsules into the bottle and clear the viruses."};
    cli.set_version_flag("--version", std::string("capsa ") + CAPSA_VERSION);
    cli.add_flag("--headless", out.Headless,
                 "No window and no sound device: fixed 1/40 s frames, as fast as the machine runs");
    cli.add_option("--seconds", out.Seconds, "Stop after this many seconds of game time");
    int64_t frames = 0;  // signed, so that -5 is refused rather than wrapped round
    // The returned pointer tests true only when the option was on the command line, which the
    // value alone cannot tell.
    auto* framesOpt = cli.add_option("--frames", frames, "Stop after this many frames");
    cli.add_option("--screenshot", out.Screenshot, "Write the last frame to this PNG file (after --seconds or --frames)");
    // Held in a local so that "--seed 0" sets Seed to 0, while no --seed leaves it empty and the
    // program picks its own.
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
    cli.add_option("--mode", out.Mode,
                   "Difficulty for --autoplay: easy, normal, hard, challenge, online; cpu: the bot races the "
                   "computer rival (--cpu) and prints won/lost with the record")
        ->capture_default_str();
    // The check returns an empty string to accept the address and a message to refuse it.
    cli.add_option("--server", out.Server,
                   "Game server HOST:PORT: the configuration from http://HOST:PORT/config.json, geolocation from "
                   "its /geo and the online socket at the same address; https://HOST[:PORT] for all of it over TLS")
        ->check([](const std::string& v) {
            return VeskGame::IsServerAddress(v) ? std::string() : "wants HOST:PORT or https://HOST[:PORT]";
        });
    cli.add_option("--ca-file", out.CaFile,
                   "PEM file of the certificate authorities that https and wss trust instead of the system's");
    cli.add_option("--match", out.Match,
                   "With --autoplay --mode online: the bot plays one online match, entered by quick join, by "
                   "hosting (the room code is printed first) or by join:CODE; prints won/lost stars=S coins=C");
    cli.add_option("--cpu", out.Cpu, "With --mode cpu: the rival's strength (beginner, casual, skilled, expert)");
    int viruses = 0;
    auto* virusesOpt = cli.add_option("--viruses", viruses, "With --mode cpu: the race's virus count (5-50, default 20)");
    cli.add_option("--shots", out.Shots,
                   "With --match: draw the game and save lobby.png, host-rules.png, host-popup.png, waiting-icon.png, "
                   "match.png and "
                   "won.png or lost.png in this folder; with --replay: play it headless and save a PNG frame "
                   "every second of play in this folder");
    cli.add_option("--sign-in", out.SignIn,
                   "Sign in to the social network stand-in without its dialog, under this display name "
                   "(the id is this machine's, kept with the preferences)");
    // The allowed names come from Screens::ServiceViews(), so a view added to that list is
    // accepted here without a change.
    cli.add_option("--open", out.Open,
                   "Show a service view a moment after the menu starts (with --screenshot: a picture of it)")
        ->check(CLI::IsMember(Screens::ServiceViews()));
    auto* replayOpt = cli.add_option("--replay", out.Replay,
                                     "Play a replay file back in a window: Space pauses, Right steps, Q W E play at "
                                     "1x 2x 4x, Escape or QUIT ends it (the last games' are kept in the data "
                                     "folder's replays/)");
    // needs() makes CLI11 refuse --verify without --replay, so CheckOptions has no test for that
    // case.
    cli.add_flag("--verify", out.Verify,
                 "With --replay: re-play it with the rules and print its result (exit 0), or why it is invalid")
        ->needs(replayOpt);
    // For the tests of the server's check only: a client that claims a win it never made.
    cli.add_option("--test-cheat-win", out.CheatWin,
                   "Test only: in an online match, report a win this many seconds in without clearing the bottle")
        ->check(CLI::Range(0.0, 3600.0))
        ->group("");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return cli.exit(e);  // --help and --version: on standard output, exit 0
    } catch (const CLI::ParseError& e) {
        // One rule for every bad option: one line on standard error, exit 2.
        std::string what = e.what();
        // Some parser messages run over several lines; joining them keeps the promise of one line.
        for (auto& ch : what)
            if (ch == '\n') ch = ' ';
        std::cerr << "capsa: " << what << " (see --help)\n";
        return 2;
    }
    // From here the locals are copied only for options that were given. This must come before
    // CheckOptions, which reads Level and Viruses.
    if (*seedOpt) out.Seed = seed;
    if (*levelOpt) out.Level = level;
    if (*virusesOpt) out.Viruses = viruses;
    if (*framesOpt && frames < 0) {
        std::cerr << "capsa: --frames wants a number of frames, 0 or more\n";
        return 2;
    }
    // The sign was tested above, so the cast keeps the value; a -5 let through would become
    // 18446744073709551611 frames. Without --frames this stores 0, which means no limit.
    out.Frames = static_cast<uint64_t>(frames);
    if (const std::string why = CheckOptions(out); !why.empty()) {
        std::cerr << "capsa: " << why << "\n";
        return 2;
    }
    // No exit code: the caller goes on with the filled options.
    return std::nullopt;
}
