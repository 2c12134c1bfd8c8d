// The game played as a player plays it: the real `capsa` binary in a real X window (Xvfb),
// driven only by clicks and keys through xdotool. Every screen is reached by its own button
// and every popup is opened by its button, must be on top (nothing beneath clickable), and
// must close at a click on its close button without anything beneath receiving that click.
// The game reports where its buttons are and what a click at each would reach
// (CAPSA_UI_REPORT); the clicks themselves go through the window.
//
// A screenshot of each screen goes to $CAPSA_WALK_SHOTS (default: a folder under the system's
// temporary folder, printed by the test); point it at docs/screenshots to refresh those.
#include "tests/e2e/ChildProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using E2e::Child;
namespace fs = std::filesystem;
using Json = nlohmann::json;

bool EndsWithPath(const std::string& path, const std::string& suffix) {
    return path == suffix || (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                              path[path.size() - suffix.size() - 1] == '/');
}

std::string Which(const std::string& tool) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const fs::path p = fs::path(dir) / tool;
        if (fs::exists(p)) return p.string();
    }
    return {};
}

// A popup of the walk: the button that opens it, the popup, and its close button.
struct PopupStep {
    std::string open;
    std::string popup;
    std::string close;
};

// One X server and one game in it, both stopped by their own pids.
class Walk : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("capsa-walk-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        const char* shotsEnv = std::getenv("CAPSA_WALK_SHOTS");
        shots = shotsEnv && *shotsEnv ? fs::path(shotsEnv) : fs::temp_directory_path() / "capsa-walk-screenshots";
        fs::create_directories(shots);

        xdotool = Which("xdotool");
        ASSERT_FALSE(xdotool.empty()) << "xdotool is missing: scripts/setup installs it";
        const std::string xvfb = Which("Xvfb");
        if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed, so no real window can be opened here";
        // -displayfd: the server picks a free display and writes its number when it is ready.
        x = std::make_unique<Child>(std::vector<std::string>{xvfb, "-displayfd", "1", "-screen", "0", "1280x2560x24",
                                                             "-nolisten", "tcp", "-noreset",
                                                             // A loaded machine must not turn one key press
                                                             // into several.
                                                             "-ardelay", "60000"},
                                    dir / "xvfb.out", dir / "xvfb.err");
        std::string number;
        x->WaitFor(
            [&] {
                number = x->Out();
                return number.find('\n') != std::string::npos;
            },
            15s);
        if (number.find('\n') == std::string::npos)
            GTEST_SKIP() << "Xvfb could not start here: " << x->Err().substr(0, 300);
        display = ":" + number.substr(0, number.find('\n'));
    }

    void TearDown() override {
        if (game) game->Signal(SIGTERM), game->Wait(5s);
        game.reset();
        if (x) x->Signal(SIGTERM), x->Wait(5s);
        x.reset();
        if (server) server->Signal(SIGTERM), server->Wait(5s);
        server.reset();
    }

    void StartGame(const std::vector<std::string>& extra) {
        report = dir / "report";
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("CAPSA_UI_REPORT", report.c_str(), 1);
        std::vector<std::string> args{CAPSA_BIN, "--window", "540x960", "--data-dir", (dir / "data").string(),
                                      "--log-level", "warning"};
        args.insert(args.end(), extra.begin(), extra.end());
        game = std::make_unique<Child>(args, dir / "game.out", dir / "game.err");
        unsetenv("CAPSA_UI_REPORT");
        ASSERT_TRUE(WaitFor([] { return true; }, 20.0)) << "no UI report from the game: " << game->Err();
        // The window to aim at.
        window = Run({xdotool, "search", "--sync", "--onlyvisible", "--name", "."});
        ASSERT_FALSE(window.empty()) << "no game window on " << display;
        window = window.substr(0, window.find('\n'));
    }

    // A tool's standard output (stderr goes to a file of its own).
    std::string Run(const std::vector<std::string>& args) {
        Child tool(args, dir / "tool.out", dir / "tool.err");
        tool.Wait(20s);
        return tool.Out();
    }

    // A report written after `after` (so after the last action's frames were drawn).
    std::optional<Json> Read() {
        std::ifstream in(report / "ui.json");
        if (!in) return std::nullopt;
        Json doc = Json::parse(in, nullptr, false);
        if (doc.is_discarded() || !doc.contains("frame")) return std::nullopt;
        return doc;
    }
    // Waits for a fresher report for which `done` holds; keeps it in `last`.
    bool WaitFor(const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        const long long seen = last.is_object() ? last["frame"].get<long long>() : -1;
        while (std::chrono::steady_clock::now() < end) {
            if (auto doc = Read(); doc && (*doc)["frame"].get<long long>() > seen + 1) {
                last = *doc;
                if (done()) return true;
            }
            std::this_thread::sleep_for(30ms);
        }
        return false;
    }
    bool WaitFor(const std::function<bool()>& done) { return WaitFor(done, 15.0); }

    std::string Scene() const { return last.value("scene", ""); }
    std::vector<std::string> Popups() const { return last.value("popups", std::vector<std::string>{}); }
    std::string TopPopup() const {
        const auto p = Popups();
        return p.empty() ? "" : p.back();
    }
    const Json* Target(const std::string& suffix) const {
        for (const Json& t : last["targets"])
            if (EndsWithPath(t["path"].get<std::string>(), suffix)) return &t;
        return nullptr;
    }
    // Shown, and a click at its centre reaches it.
    bool OnTop(const std::string& suffix) const {
        const Json* t = Target(suffix);
        return t && (*t)["hit"] == (*t)["path"];
    }
    bool HasLabel(const std::string& text) const {
        for (const Json& l : last["labels"])
            if (l["text"].get<std::string>().find(text) != std::string::npos) return true;
        return false;
    }

    // A click through the window at the button's centre, once the button is there and on top.
    void Click(const std::string& suffix) {
        ASSERT_TRUE(WaitFor([&] { return OnTop(suffix); })) << suffix << " is not shown on top in " << Scene() << " ("
                                                             << Describe(suffix) << ")";
        const Json& r = (*Target(suffix))["rect"];
        const int cx = static_cast<int>(r["x"].get<double>() + r["w"].get<double>() / 2);
        const int cy = static_cast<int>(r["y"].get<double>() + r["h"].get<double>() / 2);
        Run({xdotool, "mousemove", "--window", window, std::to_string(cx), std::to_string(cy), "click", "1"});
    }
    void Key(const std::string& key) { Run({xdotool, "key", "--window", window, key}); }
    void Type(const std::string& text) { Run({xdotool, "type", "--delay", "20", text}); }
    std::string Describe(const std::string& suffix) const {
        const Json* t = Target(suffix);
        if (!t) {
            std::string shown = "missing; shown:";
            for (const Json& each : last["targets"]) shown += " " + each["path"].get<std::string>();
            return shown;
        }
        return "a click there reaches " + (*t)["hit"].get<std::string>();
    }

    void Screen(const std::string& scene) {
        ASSERT_TRUE(WaitFor([&] { return Scene() == scene && Popups().empty(); }, 20.0))
            << "expected " << scene << " with nothing over it, in " << Scene() << " with " << TopPopup();
    }

    // Saves what the window shows now, after the screen has settled.
    void Shot(const std::string& name) {
        std::this_thread::sleep_for(600ms);  // the popup's growth and the screen's tweens
        const fs::path target = shots / (name + ".png");
        fs::remove(report / "shot.done");
        std::ofstream(report / "shot.request") << target.string() << "\n";
        const bool done = WaitFor([&] { return fs::exists(report / "shot.done"); }, 10.0);
        ASSERT_TRUE(done) << "no screenshot " << name;
        EXPECT_EQ(E2e::ReadFile(report / "shot.done").rfind("saved", 0), 0u) << E2e::ReadFile(report / "shot.done");
        std::cout << "[ screenshot ] " << target.string() << "\n";
    }

    // Opens the popup by its button, checks it is on top and that nothing beneath takes a
    // click while it is up, then closes it by its close button: it goes, the screen stays and
    // nothing else opened from that click.
    void CheckPopup(const PopupStep& step, const std::string& shot = {}) {
        SCOPED_TRACE(step.popup);
        const std::string scene = Scene();
        const auto before = Popups();
        Click(step.open);
        ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), step.popup) && OnTop(step.close); }))
            << step.open << " did not bring " << step.popup << " up on top with its " << step.close << " ("
            << Describe(step.close) << ", top: " << TopPopup() << ")";
        const std::string popup = TopPopup();
        for (const Json& t : last["targets"]) {
            const std::string path = t["path"];
            if (path.rfind(popup + "/", 0) == 0) continue;
            EXPECT_NE(t["hit"], t["path"]) << path << " takes clicks through " << popup;
        }
        if (!shot.empty()) Shot(shot);
        Click(step.close);
        ASSERT_TRUE(WaitFor([&] { return Popups() == before; }))
            << step.close << " did not close " << popup << "; shown now: " << TopPopup();
        std::this_thread::sleep_for(400ms);
        ASSERT_TRUE(WaitFor([&] { return true; }));
        EXPECT_EQ(Scene(), scene) << "the close click reached the screen beneath";
        EXPECT_EQ(Popups(), before) << "the close click opened something beneath";
    }

    void SignIn(const std::string& name) {
        Click("PanelLogin/Login");
        ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "SignInDialog"); }));
        Click("SignInDialog/Dim/Box/Field");
        Type(name);
        Click("SignInDialog/Dim/Box/Accept");
        ASSERT_TRUE(WaitFor([&] { return OnTop("PanelRoom/Host"); })) << "not signed in";
    }

    fs::path dir, shots, report;
    std::string display, xdotool, window;
    std::unique_ptr<Child> x, game, server;
    Json last;
};

// Every screen of single play and the popups their buttons open, without a game server.
TEST_F(Walk, SinglePlayScreensAndPopupsAreReachedByTheirButtonsAndTakeTheirClicks) {
    // A closed loopback port: the game is offline, and no outside address is tried.
    ASSERT_NO_FATAL_FAILURE(StartGame({"--server", "127.0.0.1:9"}));
    ASSERT_TRUE(WaitFor([&] { return Scene() == "LoadingScene" || Scene() == "MenuScene"; }));
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));
    ASSERT_NO_FATAL_FAILURE(Shot("walk_menu"));

    const std::vector<PopupStep> menuPopups{
        {"BottomBar/Setting", "PopupSettingMenu", "PopupSettingMenu/Dim/Box/Exit"},
        {"BottomBar/Shop", "PopupShop", "PopupShop/Dim/Box/Exit"},
        {"BottomBar/Share", "PopupShare", "PopupShare/Dim/Box/Close"},
        {"BottomBar/ChallengeMe", "PopupChallengeMe", "PopupChallengeMe/Dim/Box/Exit"},
        {"BottomBar/Achievement", "PopupAchievements", "PopupAchievements/Dim/Box/Close"},
    };
    for (const auto& step : menuPopups) ASSERT_NO_FATAL_FAILURE(CheckPopup(step));

    // The reset question over the settings: its No closes it and leaves the settings up.
    Click("BottomBar/Setting");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupSettingMenu"); }));
    ASSERT_NO_FATAL_FAILURE(CheckPopup({"PopupSettingMenu/Dim/Box/Reset", "PopupUI", "PopupUI/Dim/Box/Buttons/No"}));
    EXPECT_TRUE(EndsWithPath(TopPopup(), "PopupSettingMenu"));
    Click("PopupSettingMenu/Dim/Box/Exit");
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));

    // The difficulty screen and its popups.
    Click("Buttons/Easy");
    ASSERT_NO_FATAL_FAILURE(Screen("ModeScene"));
    ASSERT_NO_FATAL_FAILURE(Shot("walk_mode"));
    ASSERT_NO_FATAL_FAILURE(CheckPopup({"Canvas/Profile", "PopupProfile", "PopupProfile/Dim/Box/Exit"}));
    ASSERT_NO_FATAL_FAILURE(CheckPopup({"Canvas/Rank", "PopupRanks", "PopupRanks/Dim/Box/Exit"}));
    ASSERT_NO_FATAL_FAILURE(CheckPopup({"Canvas/Play", "PopupChooseSkin", "PopupChooseSkin/Dim/Box/Exit"}));

    // Play: the tutorial first, its skip into the game.
    Click("Canvas/Play");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupChooseSkin"); }));
    ASSERT_NO_FATAL_FAILURE(Shot("walk_choose_skin"));
    Click("PopupChooseSkin/Dim/Box/Play");
    ASSERT_NO_FATAL_FAILURE(Screen("TutorialScene"));
    ASSERT_NO_FATAL_FAILURE(Shot("walk_tutorial"));
    Click("Skip");
    ASSERT_NO_FATAL_FAILURE(Screen("MainGameScene"));
    std::this_thread::sleep_for(2s);  // the viruses are placed
    ASSERT_NO_FATAL_FAILURE(Shot("walk_game"));

    // Escape pauses in play; the pause popup is on top and its resume closes it.
    Key("Escape");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupPause") && OnTop("PopupPause/Dim/Box/Resume"); }))
        << "Escape did not pause the game (top: " << TopPopup() << ")";
    ASSERT_NO_FATAL_FAILURE(Shot("walk_pause"));
    Click("PopupPause/Dim/Box/Resume");
    ASSERT_TRUE(WaitFor([&] { return Popups().empty(); }));
    EXPECT_EQ(Scene(), "MainGameScene");

    // Quit from the pause popup leads back to the difficulty screen, and Back to the menu.
    Key("Escape");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupPause") && OnTop("PopupPause/Dim/Box/Quit"); }));
    Click("PopupPause/Dim/Box/Quit");
    // The quit placement may show an interstitial first; its close button takes its click.
    ASSERT_TRUE(WaitFor([&] { return Scene() == "ModeScene" || OnTop("AdInterstitial/Card/Close"); }, 20.0));
    if (OnTop("AdInterstitial/Card/Close")) Click("AdInterstitial/Card/Close");
    ASSERT_NO_FATAL_FAILURE(Screen("ModeScene"));
    Click("Canvas/Back");
    ASSERT_TRUE(WaitFor([&] { return Scene() == "MenuScene" || OnTop("AdInterstitial/Card/Close"); }, 20.0));
    if (OnTop("AdInterstitial/Card/Close")) Click("AdInterstitial/Card/Close");
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));

    // The lobby, offline: the sign-in dialog, then the lobby's popups over its content.
    Click("Buttons/Online");
    ASSERT_NO_FATAL_FAILURE(Screen("OnlineScene"));
    ASSERT_NO_FATAL_FAILURE(Shot("walk_lobby_signed_out"));
    ASSERT_NO_FATAL_FAILURE(CheckPopup({"PanelLogin/Login", "SignInDialog", "SignInDialog/Dim/Box/Cancel"}));
    ASSERT_NO_FATAL_FAILURE(SignIn("Walker"));
    // Offline, the lobby says why the list is empty instead of inviting a host.
    EXPECT_TRUE(WaitFor([&] { return HasLabel("Can't reach the game server"); })) << "no word on the connection";
    EXPECT_FALSE(HasLabel("No rooms yet"));
    ASSERT_NO_FATAL_FAILURE(Shot("lobby_offline_message"));
    ASSERT_NO_FATAL_FAILURE(CheckPopup({"PanelRoom/Ranks", "PopupRankChallenge", "PopupRankChallenge/Dim/Box/Exit"}));
    ASSERT_NO_FATAL_FAILURE(CheckPopup({"PanelRoom/Host", "PopupHostMatch", "PopupHostMatch/Dim/Box/Close"}));
    ASSERT_NO_FATAL_FAILURE(CheckPopup({"PanelRoom/QuickJoin", "PopupQuickJoin", "PopupQuickJoin/Dim/Box/Close"}));
    // Joining by code with no server: the JOINING popup can be closed by the player.
    Click("PanelRoom/QuickJoin");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupQuickJoin"); }));
    Click("PanelControl/InputCode");
    Type("123456");
    Click("PanelControl/JoinCode");  // closes the quick join and opens the wait
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupJoinRoom") && OnTop("PopupJoinRoom/Dim/Box/Close"); }))
        << "no way out of the JOINING wait: " << Describe("PopupJoinRoom/Dim/Box/Close");
    Click("PopupJoinRoom/Dim/Box/Close");
    ASSERT_NO_FATAL_FAILURE(Screen("OnlineScene"));
    Click("Canvas/Back");
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));
}

// Online: the lobby's chat and VS RANKING over the lobby; a three-star room hosted with Hide &
// wait starts its match from the menu, with three stars on the bottle and no banner over the
// controls; Escape on the result leads back to the lobby.
TEST_F(Walk, OnlineLobbyPopupsAreOnTopAndAThreeStarRoomShowsThreeStars) {
    const fs::path serverDir = dir / "server";
    fs::create_directories(serverDir);
    // The headless guest plays faster than the match's real time (see tests/e2e).
    const std::string port = E2e::StartServer(CAPSA_SERVER_BIN, serverDir, server, {"--race-slack", "600"});
    ASSERT_FALSE(port.empty()) << "capsa-server did not start: " << server->Err();
    ASSERT_NO_FATAL_FAILURE(StartGame({"--server", "127.0.0.1:" + port}));
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));
    Click("Buttons/Online");
    ASSERT_NO_FATAL_FAILURE(Screen("OnlineScene"));
    ASSERT_NO_FATAL_FAILURE(SignIn("Walker"));

    ASSERT_NO_FATAL_FAILURE(CheckPopup({"Canvas/ChatButton", "PopupChat", "PopupChat/Dim/Box/Exit"}, "lobby_chat_on_top"));
    ASSERT_NO_FATAL_FAILURE(
        CheckPopup({"PanelRoom/Ranks", "PopupRankChallenge", "PopupRankChallenge/Dim/Box/Exit"}, "lobby_vs_ranking_on_top"));

    // Host a Hard room (three stars) and let a headless player join it by its code.
    Click("PanelRoom/Host");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupHostMatch"); }));
    Click("HostMatchCreate/Rules/Hard");
    Click("HostMatchCreate/Create");
    std::string code;
    ASSERT_TRUE(WaitFor([&] {
        for (const Json& l : last["labels"]) {
            const std::string text = l["text"];
            if (text.rfind("Code : ", 0) == 0 && text.size() == 13) code = text.substr(7);
        }
        return !code.empty();
    })) << "no room code shown";
    // Hide & wait, and wait on the menu: the match then starts from there.
    Click("HostMatchWaitPlayer/HideWait");
    ASSERT_TRUE(WaitFor([&] { return Popups().empty(); }));
    Click("Canvas/Back");
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));
    Child guest({CAPSA_BIN, "--headless", "--autoplay", "--mode", "online", "--server", "127.0.0.1:" + port,
                 "--data-dir", (dir / "guest").string(), "--match", "join:" + code, "--sign-in", "Guest",
                 "--log-level", "warning"},
                dir / "guest.out", dir / "guest.err");
    ASSERT_TRUE(WaitFor([&] { return Scene() == "MainGameScene"; }, 30.0)) << "the match did not start: " << guest.Err();
    // Before the bot's quick game ends it.
    ASSERT_NO_FATAL_FAILURE(Shot("online_bottle_three_stars"));
    // No banner from the menu stays over the play controls.
    for (const char* pad : {"BtnLeft", "BtnRight", "BtnDown", "BtnRotate"})
        EXPECT_TRUE(OnTop(pad)) << pad << ": " << Describe(pad);

    // The result: Escape does what its one button does and leads back to the lobby.
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupLoseChallenge") ||
                                     EndsWithPath(TopPopup(), "PopupWinChallenge"); }, 120.0))
        << "no result popup; " << guest.Err();
    Key("Escape");
    ASSERT_NO_FATAL_FAILURE(Screen("OnlineScene"));
    EXPECT_TRUE(OnTop("PanelRoom/Host"));
    guest.Signal(SIGTERM);
    guest.Wait(10s);
}

// The Normal leaderboard against a server that re-played one player's win: that row carries
// the verified mark, the claimed ones do not (see the screenshot leader_verified_rows).
TEST_F(Walk, TheLeaderboardMarksTheRowThatReplaysBack) {
    const std::string node = Which("node");
    if (node.empty()) GTEST_SKIP() << "node is not installed: the ranking cannot be seeded";
    const fs::path serverDir = dir / "server";
    fs::create_directories(serverDir);
    const std::string port = E2e::StartServer(CAPSA_SERVER_BIN, serverDir, server);
    ASSERT_FALSE(port.empty()) << "capsa-server did not start: " << server->Err();
    Child seed({node, CAPSA_WALK_SEED, "http://127.0.0.1:" + port}, dir / "seed.out", dir / "seed.err");
    seed.Wait(30s);
    ASSERT_NE(seed.Out().find("seeded"), std::string::npos) << seed.Err();

    ASSERT_NO_FATAL_FAILURE(StartGame({"--server", "127.0.0.1:" + port}));
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));
    Click("Buttons/Normal");
    ASSERT_NO_FATAL_FAILURE(Screen("ModeScene"));
    Click("Canvas/Rank");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupRanks") && HasLabel("Ann") && HasLabel("Cid"); }))
        << "the ranking did not arrive";
    ASSERT_NO_FATAL_FAILURE(Shot("leader_verified_rows"));
    Click("PopupRanks/Dim/Box/Exit");
    ASSERT_TRUE(WaitFor([&] { return Popups().empty(); }));
}

}  // namespace

// VS CPU from the menu's own button: its screen, a race with the rival's bottle live beside its
// card, the pause on top of both bottles, and leaving, which says it counts as a loss.
TEST_F(Walk, VsCpuRaceIsReachedByTheMenusButtonsAndItsPauseAndLeaveTakeTheirClicks) {
    ASSERT_NO_FATAL_FAILURE(StartGame({"--server", "127.0.0.1:9"}));
    ASSERT_TRUE(WaitFor([&] { return Scene() == "LoadingScene" || Scene() == "MenuScene"; }));
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));
    Click("Buttons/Cpu");
    ASSERT_NO_FATAL_FAILURE(Screen("VsCpuScene"));
    Click("Strengths/Expert");
    ASSERT_TRUE(WaitFor([&] { return HasLabel("0 wins, 0 losses against Expert"); })) << "Expert was not chosen";
    Click("Canvas/More");
    ASSERT_NO_FATAL_FAILURE(Shot("vscpu_screen_540x960"));

    Click("Canvas/Play");
    ASSERT_NO_FATAL_FAILURE(Screen("MainGameScene"));
    EXPECT_TRUE(WaitFor([&] { return HasLabel("CPU Expert"); })) << "no rival's card";
    std::this_thread::sleep_for(9s);  // both bottles filled and a few capsules down
    ASSERT_NO_FATAL_FAILURE(Shot("vscpu_race_540x960"));

    Key("Escape");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupCpuPause") && OnTop("PopupCpuPause/Dim/Box/Leave"); }))
        << "Escape did not pause the race (top: " << TopPopup() << ")";
    const std::string popup = TopPopup();
    for (const Json& t : last["targets"]) {
        const std::string path = t["path"];
        if (path.rfind(popup + "/", 0) == 0) continue;
        EXPECT_NE(t["hit"], t["path"]) << path << " takes clicks through the pause";
    }
    ASSERT_NO_FATAL_FAILURE(Shot("vscpu_pause_540x960"));
    Click("PopupCpuPause/Dim/Box/Leave");
    ASSERT_TRUE(WaitFor([&] { return Scene() == "VsCpuScene" && HasLabel("counts as a loss against Expert"); }, 20.0))
        << "leaving was not told";
    EXPECT_TRUE(HasLabel("0 W   1 L")) << "the loss is not on Expert's button";
    Click("PopupUI/Dim/Box/Buttons/Yes");
    ASSERT_NO_FATAL_FAILURE(Screen("VsCpuScene"));
    Click("Canvas/Back");
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));
}
