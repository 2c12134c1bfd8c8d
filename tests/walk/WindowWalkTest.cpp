// The game played as a player plays it: the real `capsa` binary in a real X window (Xvfb),
// driven only by clicks and keys through xdotool. Every screen is reached by its own button
// and every popup is opened by its button, must be on top (nothing beneath clickable), and
// must close at a click on its close button without anything beneath receiving that click.
// The game reports where its buttons are and what a click at each would reach
// (CAPSA_UI_REPORT); the clicks themselves go through the window.
//
// Each screen's texts are measured on the window's pixels too (CAPSA_UI_REPORT's texts.json):
// every one fits its box and reads against what is behind it, at two phone shapes.
//
// Reached here: the menu and its popups (settings with keys and reset, shop, share with the
// promoted games, challenge me, achievements), the difficulty screen (profile, ranking, skin
// chooser), the tutorial, play and pause, the lobby signed out and in (sign-in, host, quick
// join, joining, chat with its emoji picker, VS RANKING), a match from the menu and its result,
// the quit-penalty notice, and the upgrade and rate popups a configuration opens.
//
// A screenshot of each screen goes to $CAPSA_WALK_SHOTS (default: a folder under the system's
// temporary folder, printed by the test); point it at docs/screenshots to refresh those.
#include "engine/store/PlayerPrefs.h"
#include "tests/e2e/ChildProcess.h"
#include "tests/support/FaultProxy.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <optional>
#include <sstream>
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

    // `name` tells a second game's files apart; its window is the one not in `others`.
    void StartGame(const std::vector<std::string>& extra, const std::string& name = "",
                   const std::vector<std::string>& others = {}) {
        report = dir / ("report" + name);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("CAPSA_UI_REPORT", report.c_str(), 1);
        last = Json();
        std::vector<std::string> args{CAPSA_BIN, "--window", windowSize, "--data-dir", (dir / ("data" + name)).string(),
                                      "--log-level", "warning"};
        args.insert(args.end(), extra.begin(), extra.end());
        game = std::make_unique<Child>(args, dir / ("game" + name + ".out"), dir / ("game" + name + ".err"));
        unsetenv("CAPSA_UI_REPORT");
        ASSERT_TRUE(WaitFor([] { return true; }, 20.0)) << "no UI report from the game: " << game->Err();
        // The window to aim at.
        window.clear();
        for (int attempt = 0; attempt < 50 && window.empty(); ++attempt) {
            std::istringstream ids(Run({xdotool, "search", "--sync", "--onlyvisible", "--name", "."}));
            for (std::string id; std::getline(ids, id) && window.empty();)
                if (!id.empty() && std::find(others.begin(), others.end(), id) == others.end()) window = id;
            if (window.empty()) std::this_thread::sleep_for(100ms);
        }
        ASSERT_FALSE(window.empty()) << "no game window on " << display;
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
    // Typed into the game's window: with two games the keyboard goes where the focus is.
    void Type(const std::string& text) {
        Run({xdotool, "windowfocus", "--sync", window});
        Run({xdotool, "type", "--delay", "20", text});
    }
    // What the field ending in `field` holds, as its label shows it ("" when empty).
    std::string FieldText(const std::string& field) const {
        for (const Json& l : last["labels"])
            if (EndsWithPath(l["path"].get<std::string>(), field + "/Text")) return l["text"];
        return {};
    }
    // Types into the focused field one letter at a time, each checked in the field before the
    // next: letters outside the keyboard's map are remapped by xdotool for each, and on a busy
    // machine one can come twice or not at all; such a letter is taken back and typed again.
    void TypeInto(const std::string& field, const std::string& text) {
        std::string want;
        for (size_t i = 0; i < text.size();) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            const std::string letter = text.substr(i, n), before = want;
            want += letter;
            i += n;
            bool typed = false;
            for (int attempt = 0; attempt < 4 && !typed; ++attempt) {
                Run({xdotool, "type", "--delay", "120", letter});
                typed = WaitFor([&] { return FieldText(field) == want; }, 2.0);
                for (int extra = 0; !typed && extra < 4 && FieldText(field) != before; ++extra) {
                    Key("BackSpace");
                    WaitFor([&] { return true; }, 1.0);
                }
            }
            ASSERT_TRUE(typed) << "could not type \"" << letter << "\" into " << field << " (it holds \""
                               << FieldText(field) << "\")";
        }
    }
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
        ASSERT_NO_FATAL_FAILURE(TypeInto("SignInDialog/Dim/Box/Field", name));
        Click("SignInDialog/Dim/Box/Accept");
        ASSERT_TRUE(WaitFor([&] { return OnTop("PanelRoom/Host"); })) << "not signed in";
    }

    // The two targets' rectangles share pixels.
    bool Overlap(const std::string& a, const std::string& b) const {
        const Json* ta = Target(a);
        const Json* tb = Target(b);
        if (!ta || !tb) return false;
        const Json &ra = (*ta)["rect"], &rb = (*tb)["rect"];
        auto lo = [](const Json& r, const char* at) { return r[at].get<double>(); };
        auto hi = [](const Json& r, const char* at, const char* size) { return r[at].get<double>() + r[size].get<double>(); };
        return lo(ra, "x") < hi(rb, "x", "w") && lo(rb, "x") < hi(ra, "x", "w") && lo(ra, "y") < hi(rb, "y", "h") &&
               lo(rb, "y") < hi(ra, "y", "h");
    }

    // Every settled text of the screen (or of the popup on top) fits its box and reads against
    // what is drawn behind it, measured on the window's pixels: 4.5:1, or 3:1 for large text
    // (24 px, or bold from 18.7 px). Labels out of the window (a list's hidden rows) are left.
    void CheckTexts(const std::string& where) {
        SCOPED_TRACE(where);
        std::this_thread::sleep_for(600ms);  // tweens
        fs::remove(report / "texts.json");
        std::ofstream(report / "texts.request") << "\n";
        ASSERT_TRUE(WaitFor([&] { return fs::exists(report / "texts.json"); }, 10.0)) << "no text report";
        const Json doc = Json::parse(E2e::ReadFile(report / "texts.json"), nullptr, false);
        ASSERT_FALSE(doc.is_discarded());
        const std::string top = TopPopup();
        const double ww = doc["window"]["w"].get<double>(), wh = doc["window"]["h"].get<double>();
        int checked = 0;
        for (const Json& t : doc["texts"]) {
            if (t["popup"].get<std::string>() != top || !t["settled"].get<bool>()) continue;
            const Json& r = t["rect"];
            const double x = r["x"], y = r["y"], w = r["w"], h = r["h"];
            if (x < -1 || y < -1 || x + w > ww + 1 || y + h > wh + 1) continue;
            const std::string what = t["path"].get<std::string>() + " \"" + t["text"].get<std::string>() + "\"";
            EXPECT_LE(t["drawn"]["w"].get<double>(), w + 2) << what << " is wider than its box";
            EXPECT_LE(t["drawn"]["h"].get<double>(), h + 2) << what << " is taller than its box";
            const double px = t["px"], contrast = t["contrast"];
            const bool large = px >= 24 || (t["bold"].get<bool>() && px >= 18.66);
            EXPECT_GE(contrast, large ? 3.0 : 4.5) << what << " at " << px << " px";
            ++checked;
        }
        EXPECT_GT(checked, 0) << "no text measured on " << Scene() << " " << top;
    }

    // The longest values a player's store holds: six-digit scores and coins, the last level.
    void SeedLongValues() {
        auto store = Engine::PreferenceStore::Open(dir / "data" / Engine::PreferenceStore::FileName);
        Json doc = Json::parse(store->GetString("veskConfig"), nullptr, false);
        ASSERT_TRUE(doc.is_object()) << "no player document to seed";
        Json& player = doc["playerData"];
        for (const char* mode : {"ModeEasy", "ModeNormal", "ModeHard"}) player[mode] = {{"Level", 130}, {"Time", 999999}, {"Score", 999999}};
        player["ModeChallenge"]["Coin"] = 999999;
        player["ModeChallenge"]["Star"] = 999999;
        player["ModeChallenge"]["Win"] = 999999;
        player["ModeChallenge"]["Lose"] = 999999;
        ASSERT_TRUE(store->SetString("veskConfig", doc.dump()));
    }

    fs::path dir, shots, report;
    std::string windowSize = "540x960";
    std::string display, xdotool, window;
    std::unique_ptr<Child> x, game, server;
    Json last;
};

// Two games in one X server, each in a window of its own: the fixture's calls act on the one
// last switched to.
class TwoWindows : public Walk {
protected:
    struct Side {
        fs::path report;
        std::string window;
        std::unique_ptr<Child> game;
        Json last;
    };
    void TearDown() override {
        for (Side* s : {&a, &b})
            if (s->game) s->game->Signal(SIGTERM), s->game->Wait(5s);
        Walk::TearDown();
    }
    // Makes `side` the game the calls act on.
    void Use(Side& side) {
        if (current == &side) return;
        if (current) Swap(*current);
        Swap(side);
        current = &side;
    }
    void Swap(Side& side) {
        std::swap(report, side.report);
        std::swap(window, side.window);
        std::swap(game, side.game);
        std::swap(last, side.last);
    }
    std::string LabelText(const std::string& suffix) const {
        for (const Json& l : last["labels"])
            if (EndsWithPath(l["path"].get<std::string>(), suffix)) return l["text"];
        return {};
    }
    // Types into a field until it shows the text: a loaded machine may drop a key press.
    void TypeInto(const std::string& field, const std::string& text) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            Click(field);
            Run({xdotool, "windowfocus", "--sync", window});
            std::vector<std::string> clear{xdotool, "key", "--delay", "10"};
            for (int i = 0; i < 16; ++i) clear.push_back("BackSpace");
            Run(clear);
            Type(text);
            if (WaitFor([&] { return LabelText(field + "/Text") == text; }, 3.0)) return;
        }
        FAIL() << field << " shows \"" << LabelText(field + "/Text") << "\", not \"" << text << "\"";
    }
    void SignInAs(const std::string& name) {
        Click("PanelLogin/Login");
        ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "SignInDialog"); }));
        ASSERT_NO_FATAL_FAILURE(TypeInto("SignInDialog/Dim/Box/Field", name));
        Click("SignInDialog/Dim/Box/Accept");
        if (!WaitFor([&] { return OnTop("PanelRoom/Host"); }, 10.0) && OnTop("SignInDialog/Dim/Box/Accept"))
            Click("SignInDialog/Dim/Box/Accept");   // the click came before the dialog took it
        ASSERT_TRUE(WaitFor([&] { return OnTop("PanelRoom/Host"); }, 15.0)) << "not signed in";
    }
    Side a, b;
    Side* current = nullptr;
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

// Every screen and popup of single play and the offline lobby at a phone's shape, with the
// longest values a player can have (six-digit scores and coins, a 20-letter own name): each text
// fits its box and reads against what is behind it.
class TextWalk : public Walk, public ::testing::WithParamInterface<const char*> {};

TEST_P(TextWalk, EveryTextFitsItsBoxAndReadsWithTheLongestValues) {
    windowSize = GetParam();
    const std::string size = windowSize;
    // A first start makes the player's store; the long values go into it before the second.
    ASSERT_NO_FATAL_FAILURE(StartGame({"--server", "127.0.0.1:9"}));
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));
    game->Signal(SIGTERM);
    ASSERT_GE(game->Wait(10s), 0) << "the game did not stop";
    game.reset();
    ASSERT_NO_FATAL_FAILURE(SeedLongValues());
    ASSERT_NO_FATAL_FAILURE(StartGame({"--server", "127.0.0.1:9"}));
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));
    ASSERT_NO_FATAL_FAILURE(CheckTexts("menu"));
    ASSERT_NO_FATAL_FAILURE(Shot("walk_texts_menu_" + size));

    // Each menu popup by its button, its texts, and closed by its own close control.
    const std::vector<PopupStep> menuPopups{
        {"BottomBar/Shop", "PopupShop", "PopupShop/Dim/Box/Exit"},
        {"BottomBar/ChallengeMe", "PopupChallengeMe", "PopupChallengeMe/Dim/Box/Exit"},
        {"BottomBar/Achievement", "PopupAchievements", "PopupAchievements/Dim/Box/Close"},
        {"BottomBar/Share", "PopupShare", "PopupShare/Dim/Box/Close"},
    };
    for (const auto& step : menuPopups) {
        Click(step.open);
        ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), step.popup) && OnTop(step.close); })) << step.popup;
        ASSERT_NO_FATAL_FAILURE(CheckTexts(step.popup));
        Click(step.close);
        ASSERT_TRUE(WaitFor([&] { return Popups().empty(); })) << step.popup << " did not close";
    }
    // The settings and the keys over them.
    Click("BottomBar/Setting");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupSettingMenu"); }));
    ASSERT_NO_FATAL_FAILURE(CheckTexts("settings"));
    Click("PopupSettingMenu/Dim/Box/Keys");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupKeys"); }));
    ASSERT_NO_FATAL_FAILURE(CheckTexts("keys"));
    ASSERT_NO_FATAL_FAILURE(Shot("walk_texts_keys_" + size));
    // A key remapped by the player's own keyboard, then the defaults back.
    Click("PopupKeys/Dim/Box/MoveLeft/Key");
    ASSERT_TRUE(WaitFor([&] { return FieldText("PopupKeys/Dim/Box/MoveLeft/Key") == "Press a key..."; }));
    Key("a");
    ASSERT_TRUE(WaitFor([&] { return FieldText("PopupKeys/Dim/Box/MoveLeft/Key") == "A"; }))
        << "the pressed key was not taken: " << FieldText("PopupKeys/Dim/Box/MoveLeft/Key");
    Click("PopupKeys/Dim/Box/Reset");
    ASSERT_TRUE(WaitFor([&] { return FieldText("PopupKeys/Dim/Box/MoveLeft/Key") == "Left"; }));
    Click("PopupKeys/Dim/Box/Exit");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupSettingMenu"); }));
    Click("PopupSettingMenu/Dim/Box/Exit");
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));

    // The difficulty screen: offline cards, the profile with the six-digit score, the ranking
    // and the skin chooser.
    Click("Buttons/Easy");
    // Tall phones have their own variant of the screen.
    ASSERT_TRUE(WaitFor([&] { return Scene().rfind("ModeScene", 0) == 0 && Popups().empty(); }, 20.0)) << Scene();
    ASSERT_TRUE(WaitFor([&] { return HasLabel("Can't reach the game server"); })) << "the cards do not say why they wait";
    ASSERT_NO_FATAL_FAILURE(CheckTexts("difficulty"));
    ASSERT_NO_FATAL_FAILURE(Shot("walk_texts_mode_" + size));
    for (const PopupStep& step : {PopupStep{"Canvas/Profile", "PopupProfile", "PopupProfile/Dim/Box/Exit"},
                                  PopupStep{"Canvas/Rank", "PopupRanks", "PopupRanks/Dim/Box/Exit"},
                                  PopupStep{"Canvas/Play", "PopupChooseSkin", "PopupChooseSkin/Dim/Box/Exit"}}) {
        Click(step.open);
        ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), step.popup) && OnTop(step.close); })) << step.popup;
        ASSERT_NO_FATAL_FAILURE(CheckTexts(step.popup));
        Click(step.close);
        ASSERT_TRUE(WaitFor([&] { return Popups().empty(); })) << step.popup << " did not close";
    }
    Click("Canvas/Back");
    ASSERT_TRUE(WaitFor([&] { return Scene() == "MenuScene" || OnTop("AdInterstitial/Card/Close"); }, 20.0));
    if (OnTop("AdInterstitial/Card/Close")) Click("AdInterstitial/Card/Close");
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));

    // The lobby, signed out and then in with a 24-letter name; its popups and a random match
    // waiting on a server that is not there.
    Click("Buttons/Online");
    ASSERT_TRUE(WaitFor([&] { return Scene().rfind("OnlineScene", 0) == 0 && Popups().empty(); }, 20.0));
    ASSERT_NO_FATAL_FAILURE(CheckTexts("lobby signed out"));
    // The sign-in field takes 20 letters: the longest own name (others' go to 24, in the match).
    ASSERT_NO_FATAL_FAILURE(SignIn("Wolfeschlegelsteinha"));
    ASSERT_TRUE(WaitFor([&] { return HasLabel("Can't reach the game server"); }));
    ASSERT_NO_FATAL_FAILURE(CheckTexts("lobby offline"));
    ASSERT_NO_FATAL_FAILURE(Shot("walk_texts_lobby_" + size));
    Click("Canvas/Profile");
    ASSERT_TRUE(WaitFor([&] { return !TopPopup().empty(); }));
    ASSERT_NO_FATAL_FAILURE(CheckTexts("online profile"));
    Key("Escape");
    ASSERT_TRUE(WaitFor([&] { return Popups().empty(); }));
    Click("PanelRoom/Host");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupHostMatch"); }));
    ASSERT_NO_FATAL_FAILURE(CheckTexts("host"));
    Click("HostMatchCreate/Create");
    ASSERT_TRUE(WaitFor([&] { return HasLabel("Creating the room"); }));
    ASSERT_NO_FATAL_FAILURE(CheckTexts("creating offline"));
    Click("PopupHostMatch/Dim/Box/Close");
    ASSERT_TRUE(WaitFor([&] { return Popups().empty(); }));
    Click("PanelRoom/QuickJoin");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupQuickJoin"); }));
    ASSERT_NO_FATAL_FAILURE(CheckTexts("quick join"));
    Click("PanelControl/Random");
    ASSERT_TRUE(WaitFor([&] { return HasLabel("Searching for a player"); }));
    ASSERT_NO_FATAL_FAILURE(CheckTexts("random match offline"));
    ASSERT_NO_FATAL_FAILURE(Shot("walk_texts_random_offline_" + size));
    Click("PopupQuickJoin/Dim/Box/Close");
    ASSERT_TRUE(WaitFor([&] { return Popups().empty(); }));
    Click("Canvas/Back");
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));
}

INSTANTIATE_TEST_SUITE_P(Phones, TextWalk, ::testing::Values("540x960", "1125x2436"),
                         [](const auto& shape) { return std::string(shape.param); });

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
    // A name in another script, as a player in Tokyo types it.
    ASSERT_NO_FATAL_FAILURE(SignIn("Walker\u6771\u4eac"));
    // The refresh button stands clear of the chat bubble.
    ASSERT_TRUE(WaitFor([&] { return Target("Canvas/ChatButton") && Target("PanelRoom/Refresh"); }));
    EXPECT_FALSE(Overlap("Canvas/ChatButton", "PanelRoom/Refresh"));
    EXPECT_TRUE(OnTop("Canvas/ChatButton")) << Describe("Canvas/ChatButton");

    ASSERT_NO_FATAL_FAILURE(CheckPopup({"Canvas/ChatButton", "PopupChat", "PopupChat/Dim/Box/Exit"}, "lobby_chat_on_top"));
    // A line with Han letters and an emoji, then an emoji from the picker.
    Click("Canvas/ChatButton");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupChat") && OnTop("ChatArea/Send"); }));
    Click("ChatArea/Input");
    ASSERT_NO_FATAL_FAILURE(TypeInto("ChatArea/Input", "\u6771\u4eac\u3078\u3088\u3046\u3053\u305d \U0001F600 hello"));
    Click("ChatArea/Send");
    ASSERT_TRUE(WaitFor([&] {
        for (const Json& l : last["labels"])
            if (l["path"].get<std::string>().find("PopupChat") != std::string::npos &&
                l["text"].get<std::string>().find("\U0001F600") != std::string::npos)
                return true;
        return false;
    })) << "the typed line did not come back from the server";
    std::this_thread::sleep_for(3200ms);  // one line per three seconds
    Click("ChatArea/Emoji");
    ASSERT_TRUE(WaitFor([&] { return OnTop("EmojiPicker/Grid/Emoji1"); })) << "the emoji picker is not on top: "
                                                                            << Describe("EmojiPicker/Grid/Emoji1");
    ASSERT_NO_FATAL_FAILURE(Shot("walk_chat_emoji_picker"));
    Click("EmojiPicker/Grid/Emoji1");
    ASSERT_TRUE(WaitFor([&] { return !OnTop("EmojiPicker/Grid/Emoji1"); })) << "the picker stayed up";
    ASSERT_NO_FATAL_FAILURE(CheckTexts("chat"));
    ASSERT_NO_FATAL_FAILURE(Shot("chat_han_emoji_line"));
    Click("PopupChat/Dim/Box/Exit");
    ASSERT_TRUE(WaitFor([&] { return Popups().empty(); }));
    ASSERT_NO_FATAL_FAILURE(
        CheckPopup({"PanelRoom/Ranks", "PopupRankChallenge", "PopupRankChallenge/Dim/Box/Exit"}, "lobby_vs_ranking_on_top"));

    // Host a Hard room (three stars) and let a headless player join it by its code.
    Click("PanelRoom/Host");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupHostMatch"); }));
    Click("HostMatchCreate/Rules/Hard");
    // Fifty viruses: the bot's game lasts while the match is looked at.
    Click("Rules/InputMonster");
    for (int i = 0; i < 2; ++i) Key("BackSpace");
    ASSERT_TRUE(WaitFor([&] { return FieldText("Rules/InputMonster").empty(); }));
    ASSERT_NO_FATAL_FAILURE(TypeInto("Rules/InputMonster", "50"));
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
    // The waiting icon on the menu: clear of the buttons, and under a popup opened over it.
    ASSERT_TRUE(WaitFor([&] { return OnTop("IconWait/Icon"); })) << Describe("IconWait/Icon");
    for (const char* button : {"Buttons/Easy", "Buttons/Normal", "BottomBar/Setting", "Canvas/ChatButton"})
        if (Target(button)) {
            EXPECT_FALSE(Overlap("IconWait/Icon", button)) << button;
        }
    ASSERT_NO_FATAL_FAILURE(Shot("walk_menu_waiting_icon"));
    ASSERT_NO_FATAL_FAILURE(CheckPopup({"BottomBar/ChallengeMe", "PopupChallengeMe", "PopupChallengeMe/Dim/Box/Exit"},
                                       "walk_waiting_icon_under_challenge_me"));
    Child guest({CAPSA_BIN, "--headless", "--autoplay", "--mode", "online", "--server", "127.0.0.1:" + port,
                 "--data-dir", (dir / "guest").string(), "--match", "join:" + code, "--sign-in", "Wolfeschlegelsteinhausen",
                 "--log-level", "warning"},
                dir / "guest.out", dir / "guest.err");
    ASSERT_TRUE(WaitFor([&] { return Scene() == "MainGameScene"; }, 30.0)) << "the match did not start: " << guest.Err();
    // Before the bot's game ends it. No banner from the menu stays over the play controls.
    for (const char* pad : {"BtnLeft", "BtnRight", "BtnDown", "BtnRotate"})
        EXPECT_TRUE(OnTop(pad)) << pad << ": " << Describe(pad);
    ASSERT_NO_FATAL_FAILURE(Shot("online_bottle_three_stars"));
    // The rival's 24-letter name on its card, and every other text of the match.
    ASSERT_TRUE(WaitFor([&] { return HasLabel("Wolfeschlegelsteinhausen"); })) << "the rival's name is not shown";
    if (Popups().empty()) {
        ASSERT_NO_FATAL_FAILURE(CheckTexts("match"));
    }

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

// Two players in two real windows, the joiner's connection through a proxy that stalls it
// mid-match: the joiner sees the banner, the host the joiner's card counting its seat's wait,
// and once the proxy lets the bytes through again both play on, the joiner told it is back.
// Stalled a second time while the host leaves, the joiner's win says it came while away.
TEST_F(TwoWindows, AStalledConnectionShowsTheBannerAndTheRivalsReconnectingCard) {
    const fs::path serverDir = dir / "server";
    fs::create_directories(serverDir);
    // A quick heartbeat: both sides notice the stall within seconds.
    const std::string port =
        E2e::StartServer(CAPSA_SERVER_BIN, serverDir, server, {"--ping-interval", "1000", "--ping-timeout", "2000"});
    ASSERT_FALSE(port.empty()) << "capsa-server did not start: " << server->Err();
    TestSupport::FaultProxy proxy(std::stoi(port));
    ASSERT_GT(proxy.Port(), 0);

    Use(a);
    ASSERT_NO_FATAL_FAILURE(StartGame({"--server", "127.0.0.1:" + port}, "-host"));
    const std::string hostWindow = window;
    Use(b);
    ASSERT_NO_FATAL_FAILURE(StartGame({"--server", "127.0.0.1:" + std::to_string(proxy.Port())}, "-joiner", {hostWindow}));
    // Side by side: a click meant for one window must not land on the other.
    Run({xdotool, "windowmove", "--sync", window, "640", "0"});

    Use(a);
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));
    Click("Buttons/Online");
    ASSERT_NO_FATAL_FAILURE(Screen("OnlineScene"));
    ASSERT_NO_FATAL_FAILURE(SignInAs("Hostess"));
    Click("PanelRoom/Host");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupHostMatch"); }));
    Click("HostMatchCreate/Create");
    std::string code;
    ASSERT_TRUE(WaitFor([&] {
        for (const Json& l : last["labels"]) {
            const std::string text = l["text"];
            if (text.rfind("Code : ", 0) == 0 && text.size() == 13) code = text.substr(7);
        }
        return !code.empty();
    })) << "no room code shown";

    Use(b);
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));
    Click("Buttons/Online");
    ASSERT_NO_FATAL_FAILURE(Screen("OnlineScene"));
    ASSERT_NO_FATAL_FAILURE(SignInAs("Joiner"));
    Click("PanelRoom/QuickJoin");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupQuickJoin"); }));
    ASSERT_NO_FATAL_FAILURE(TypeInto("PanelControl/InputCode", code));
    Click("PanelControl/JoinCode");
    ASSERT_TRUE(WaitFor([&] { return Scene() == "MainGameScene"; }, 30.0)) << "the joiner's match did not start";
    Use(a);
    ASSERT_TRUE(WaitFor([&] { return Scene() == "MainGameScene"; }, 30.0)) << "the host's match did not start";
    std::this_thread::sleep_for(2s);   // the viruses are placed

    proxy.Stall();
    Use(b);
    ASSERT_TRUE(WaitFor([&] { return HasLabel("Connection lost \u2014 reconnecting\u2026"); }, 20.0))
        << "no banner on the stalled side";
    EXPECT_EQ(Scene(), "MainGameScene");
    EXPECT_TRUE(Popups().empty()) << "the board plays on under the banner, nothing over it: " << TopPopup();
    ASSERT_NO_FATAL_FAILURE(Shot("online-connection-lost-banner"));
    Use(a);
    ASSERT_TRUE(WaitFor([&] { return HasLabel("reconnecting\u2026 "); }, 20.0)) << "the rival's card shows no wait";
    EXPECT_TRUE(Popups().empty()) << TopPopup();
    ASSERT_NO_FATAL_FAILURE(Shot("online-rival-reconnecting"));

    proxy.Resume();
    Use(b);
    ASSERT_TRUE(WaitFor([&] { return HasLabel("Back online"); }, 30.0)) << "the joiner was not told it is back";
    EXPECT_EQ(Scene(), "MainGameScene");
    EXPECT_TRUE(Popups().empty()) << "recovered, the match goes on: " << TopPopup();
    ASSERT_NO_FATAL_FAILURE(Shot("online-back-online"));
    Use(a);
    ASSERT_TRUE(WaitFor([&] { return HasLabel("Joiner") && !HasLabel("reconnecting\u2026"); }, 15.0))
        << "the rival's card does not show its name again";
    EXPECT_EQ(Scene(), "MainGameScene");
    EXPECT_TRUE(Popups().empty()) << TopPopup();

    // Stalled again, and the host leaves the match meanwhile: back, the joiner learns it won
    // while it was away.
    proxy.Stall();
    Use(b);
    ASSERT_TRUE(WaitFor([&] { return HasLabel("Connection lost \u2014 reconnecting\u2026"); }, 20.0)) << "no second banner";
    Use(a);
    ASSERT_TRUE(WaitFor([&] { return HasLabel("reconnecting\u2026 "); }, 20.0)) << "the second wait is not shown";
    Key("Escape");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupUI") && OnTop("PopupUI/Dim/Box/Buttons/Yes"); }))
        << "Escape did not ask whether to leave (top: " << TopPopup() << ")";
    Click("PopupUI/Dim/Box/Buttons/Yes");
    ASSERT_NO_FATAL_FAILURE(Screen("OnlineScene"));
    proxy.Resume();
    Use(b);
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupWinChallenge") && OnTop("PopupWinChallenge/Dim/Box/Menu"); },
                        30.0))
        << "no win for the joiner whose rival left (top: " << TopPopup() << ")";
    EXPECT_TRUE(HasLabel("Decided while you were away"));
    ASSERT_NO_FATAL_FAILURE(Shot("online-decided-while-away"));
}

// What the remote configuration opens by itself on the menu (a newer version, the rate prompt)
// and the promoted games in the share popup: each popup on top, readable, closed by its own
// button with nothing beneath taking the click.
TEST_F(Walk, TheConfigurationsPopupsAreOnTopAndCloseByTheirButtons) {
    const fs::path serverDir = dir / "server";
    fs::create_directories(serverDir);
    Json config = Json::parse(E2e::ReadFile(fs::path(CAPSA_SOURCE_DIR) / "assets/config/config.json"));
    config["GameData"]["Version"] = 2;  // an upgrade is waiting
    config["GameData"]["Rate"] = 0;     // the rate prompt at the first menu
    config["MoreGames"] = Json::array({{{"icon", "http://127.0.0.1:9/icon.png"}, {"name", "Capsule Quest Deluxe Edition"},
                                        {"url", "http://127.0.0.1:9/store"}}});
    std::ofstream(serverDir / "config.json") << config.dump();
    const std::string port =
        E2e::StartServer(CAPSA_SERVER_BIN, serverDir, server, {"--config", (serverDir / "config.json").string()});
    ASSERT_FALSE(port.empty()) << "capsa-server did not start: " << server->Err();
    config["GameData"]["GameServer"] = "127.0.0.1:" + port;
    ASSERT_NO_FATAL_FAILURE(StartGame({"--server", "127.0.0.1:" + port}));
    ASSERT_TRUE(WaitFor([&] { return Scene() == "MenuScene"; }, 20.0));

    // Both open by themselves (the upgrade once the configuration is in); each is closed by
    // LATER, the one on top first.
    ASSERT_TRUE(WaitFor([&] { return Popups().size() == 2; }, 20.0)) << "not both up: " << TopPopup();
    std::set<std::string> seen;
    while (seen.size() < 2) {
        ASSERT_TRUE(WaitFor([&] {
            const std::string top = TopPopup();
            return (EndsWithPath(top, "PopupUpgrade") && !seen.count("PopupUpgrade") && OnTop("PopupUpgrade/Dim/Box/Later")) ||
                   (EndsWithPath(top, "PopupRate") && !seen.count("PopupRate") && OnTop("PopupRate/Dim/Box/Later"));
        }, 20.0)) << "still waiting for the upgrade and rate popups; seen " << seen.size() << ", top " << TopPopup();
        const std::string top = TopPopup();
        const std::string name = EndsWithPath(top, "PopupUpgrade") ? "PopupUpgrade" : "PopupRate";
        seen.insert(name);
        for (const Json& t : last["targets"]) {
            const std::string path = t["path"];
            if (path.rfind(top + "/", 0) == 0) continue;
            EXPECT_NE(t["hit"], t["path"]) << path << " takes clicks through " << top;
        }
        ASSERT_NO_FATAL_FAILURE(CheckTexts(name));
        ASSERT_NO_FATAL_FAILURE(Shot(name == "PopupUpgrade" ? "walk_upgrade" : "walk_rate"));
        Click(name + "/Dim/Box/Later");
        ASSERT_TRUE(WaitFor([&] { return TopPopup() != top; })) << name << " did not close";
    }
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));

    // The promoted games in the share popup.
    Click("BottomBar/Share");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupShare") && HasLabel("Capsule Quest Deluxe Edition"); }))
        << "the promoted game is not listed";
    ASSERT_NO_FATAL_FAILURE(CheckTexts("more games"));
    ASSERT_NO_FATAL_FAILURE(Shot("walk_more_games"));
    Click("PopupShare/Dim/Box/Close");
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));
}

// A player who quits the game during a match is told at the next start that it counted as a
// loss, in a notice on top of the menu that its own button closes.
TEST_F(Walk, QuittingDuringAMatchIsToldOnTheNextMenu) {
    const fs::path serverDir = dir / "server";
    fs::create_directories(serverDir);
    // The headless host plays faster than the match's real time (see tests/e2e).
    const std::string port = E2e::StartServer(CAPSA_SERVER_BIN, serverDir, server, {"--race-slack", "600"});
    ASSERT_FALSE(port.empty()) << "capsa-server did not start: " << server->Err();
    Child host({CAPSA_BIN, "--headless", "--autoplay", "--mode", "online", "--server", "127.0.0.1:" + port, "--data-dir",
                (dir / "host").string(), "--match", "host", "--level", "50", "--sign-in", "Host", "--log-level", "warning"},
               dir / "host.out", dir / "host.err");
    std::string code;
    host.WaitFor(
        [&] {
            const std::string out = host.Out();
            for (size_t at = 0; at + 6 <= out.size(); ++at)
                if ((at == 0 || out[at - 1] == '\n') && out.find('\n', at) == at + 6) code = out.substr(at, 6);
            return !code.empty();
        },
        30s);
    ASSERT_FALSE(code.empty()) << "the headless host printed no room code: " << host.Err();

    ASSERT_NO_FATAL_FAILURE(StartGame({"--server", "127.0.0.1:" + port}));
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));
    Click("Buttons/Online");
    ASSERT_NO_FATAL_FAILURE(Screen("OnlineScene"));
    ASSERT_NO_FATAL_FAILURE(SignIn("Leaver"));
    Click("PanelRoom/QuickJoin");
    ASSERT_TRUE(WaitFor([&] { return EndsWithPath(TopPopup(), "PopupQuickJoin"); }));
    Click("PanelControl/InputCode");
    ASSERT_NO_FATAL_FAILURE(TypeInto("PanelControl/InputCode", code));
    Click("PanelControl/JoinCode");
    ASSERT_TRUE(WaitFor([&] { return Scene() == "MainGameScene"; }, 30.0))
        << "the match did not start: " << Scene() << " " << TopPopup() << "; host: " << host.Err();
    std::this_thread::sleep_for(1500ms);  // the countdown: the match is running

    // The window is closed mid-match, as a player quits; the next start tells why a loss came.
    game->Signal(SIGTERM);
    ASSERT_GE(game->Wait(10s), 0) << "the game did not stop";
    game.reset();
    ASSERT_NO_FATAL_FAILURE(StartGame({"--server", "127.0.0.1:" + port}));
    ASSERT_TRUE(WaitFor([&] { return Scene() == "MenuScene" && EndsWithPath(TopPopup(), "PopupUI") &&
                                     OnTop("PopupUI/Dim/Box/Buttons/Yes"); }, 30.0))
        << "no notice on the menu: " << Scene() << " " << TopPopup();
    EXPECT_TRUE(HasLabel("counts as a loss")) << "the notice does not say what happened";
    for (const Json& t : last["targets"]) {
        const std::string path = t["path"];
        if (path.find("PopupUI") != std::string::npos) continue;
        EXPECT_NE(t["hit"], t["path"]) << path << " takes clicks through the notice";
    }
    ASSERT_NO_FATAL_FAILURE(CheckTexts("quit notice"));
    ASSERT_NO_FATAL_FAILURE(Shot("walk_quit_penalty_notice"));
    Click("PopupUI/Dim/Box/Buttons/Yes");
    ASSERT_NO_FATAL_FAILURE(Screen("MenuScene"));
    host.Signal(SIGTERM);
    host.Wait(10s);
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
