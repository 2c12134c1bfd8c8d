// A fresh install in memory and the whole game's scenes, headless, stepped with fixed 1/40 s
// frames: press buttons by path through the real pointer input and hit test, read labels, see
// which scene is loaded, and hear the screens' sounds and service calls in order.
#pragma once
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/ui/Label.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UiTest.h"
#include "playerdata/AchievementManager.h"
#include "playerdata/PlayerManager.h"
#include "playerdata/ShopUtils.h"
#include "playerdata/VeskSave.h"
#include "puzzle/AutoPlayer.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameManager.h"
#include "puzzle/GlobalGameManager.h"
#include "puzzle/MainGameScene.h"
#include "puzzle/PillManager.h"
#include "screens/flow/GameScreens.h"
#include "screens/flow/ScreenScenes.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/results/PopupRate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ScreensTest {

// Everything the screens ask of the services, as one ordered list ("inter:win", "put", ...),
// with a leaderboard cache that behaves like the real one for one difficulty at a time.
struct RecordingServices : Screens::AdvertService, Screens::SocialService, Screens::RankService,
                           Screens::RateService, Screens::MenuPopupService {
    std::vector<std::string>* Log = nullptr;
    void note(const std::string& s) {
        if (Log) Log->push_back(s);
    }

    // Adverts
    void ShowBanner(std::string_view p) override { note("banner:" + std::string(p)); }
    void ShowInter(std::string_view p) override { note("inter:" + std::string(p)); }
    // Social
    bool LoginSucceeds = true;
    void LoginFacebook(std::function<void()> onSuccess) override {
        note("login");
        if (LoginSucceeds) {
            Player::PlayerManager::SetFbId(std::string("fb-1"));
            onSuccess();
        }
    }
    void ShowAchievementUI() override { note("achievements"); }
    // Ranks: per-difficulty cache keyed by the current difficulty.
    bool Connected = true;
    std::map<int, bool> Reload;
    std::map<int, Screens::ResponseTopPlayer> TopPlayers;
    std::map<int, Screens::ResponseTopScorePlayer> TopScores;
    std::optional<Player::PlayerData> Leader;
    std::vector<std::function<void()>> PendingAnswers;
    std::optional<Screens::ResponseTopPlayer> NextTopPlayers;  // what the server will answer
    int mode() const { return static_cast<int>(Puzzle::GameContext::GameMode()); }
    void Put() override { note("put"); }
    bool IsReload() override { return Reload[mode()]; }
    void SetTopReload(bool flag) override {
        note(std::string("reload:") + (flag ? "1" : "0"));
        Reload[mode()] = flag;
    }
    std::optional<Screens::ResponseTopPlayer> GetTopPlayer() override {
        if (auto it = TopPlayers.find(mode()); it != TopPlayers.end()) return it->second;
        return std::nullopt;
    }
    std::optional<Screens::ResponseTopScorePlayer> GetTopPlayerScore() override {
        if (auto it = TopScores.find(mode()); it != TopScores.end()) return it->second;
        return std::nullopt;
    }
    void SetTopPlayer(const Screens::ResponseTopPlayer& a) override { TopPlayers[mode()] = a; }
    void SetTopPlayerScore(const Screens::ResponseTopScorePlayer& a) override { TopScores[mode()] = a; }
    std::optional<Player::PlayerData> Top1Player() override { return Leader; }
    void SetTop1Player(const Player::PlayerData& p) override { Leader = p; }
    bool RequestTopPlayers(int32_t m, std::function<void(std::optional<Screens::ResponseTopPlayer>)> answer) override {
        if (!Connected) return false;
        note("top.ranks:" + std::to_string(m));
        PendingAnswers.push_back([this, answer] { answer(NextTopPlayers); });
        return true;
    }
    bool RequestTopScore(int32_t m, std::function<void(std::optional<Screens::ResponseTopScorePlayer>)> answer) override {
        if (!Connected) return false;
        note("topScore.ranks:" + std::to_string(m));
        PendingAnswers.push_back([answer] { answer(std::nullopt); });
        return true;
    }
    static constexpr const char* OfflineLine = "offline for the test";
    std::string ConnectionLine() override { return Connected ? std::string() : std::string(OfflineLine); }
    void Answer() {
        auto answers = std::move(PendingAnswers);
        PendingAnswers.clear();
        for (auto& a : answers) a();
    }
    // Rate
    void AddFinishedGame() override {
        note("rate+1");
        RateService::AddFinishedGame();
    }
    // Menu popups
    void OpenShare() override { note("share"); }
    void OpenChallengeMe() override { note("challengeMe"); }
    void OpenRankings() override { note("rankings"); }

    void InstallAll() {
        Screens::ScreenServices::SetAdverts(this);
        Screens::ScreenServices::SetSocial(this);
        Screens::ScreenServices::SetRanks(this);
        Screens::ScreenServices::SetRate(this);
        Screens::ScreenServices::SetMenuPopups(this);
    }
};

class ScreensFixture : public ::testing::Test {
protected:
    static constexpr float Frame = 1.f / 40.f;

    void SetUp() override {
        Engine::PlayerPrefs::Use(Engine::PreferenceStore::OpenInMemory());
        services.Log = &Heard;
        services.InstallAll();
        Screens::ScreenSounds::Played() = [this](std::string_view s) { Heard.push_back(std::string(s)); };
        Engine::Screen::SetOverride(540, 960);
        Engine::UISystem::Reset();
        Engine::UISystem::Attach(app);
        Engine::Random::Seed(7);
        Engine::App::SetUrlOpener([this](const std::string& url) {
            Opened.push_back(url);
            return true;
        });
        Screens::RegisterScreenScenes(app);
        Puzzle::MainGameSceneOptions game;
        game.Decorate = Screens::DecorateWithGameScreens({});
        Puzzle::RegisterPuzzleScenes(app, game);
        // The demonstration bot steers every game scene a test asks it to.
        app.SceneLoaded.Subscribe([this](const std::string& name) {
            if (name == "MainGameScene" && AutoPlay)
                if (auto* pill = app.FindObjectOfType<Puzzle::PillManager>(true))
                    pill->GetGameObject().Add<Puzzle::AutoPlayer>();
        });
    }
    void TearDown() override {
        Engine::Time::SetTimeScale(1.f);
        Engine::App::SetUrlOpener({});
        // Heard and the recording services go before the app's scenes do.
        Screens::ScreenSounds::Played() = nullptr;
        Screens::ScreenServices::ResetAll();
        Engine::Screen::ClearOverride();
        Engine::UISystem::Reset();
        Engine::PlayerPrefs::Use(Engine::PreferenceStore::OpenInMemory());
    }

    // ---- stepping and reading ----------------------------------------------------------------
    void Step(double seconds = 0.5) { app.StepSeconds(seconds, Frame); }
    void Frames(int n) { app.StepFrames(n, Frame); }
    // Steps until `done` holds or `seconds` of game time pass; whether it held.
    bool StepUntil(const std::function<bool()>& done, double seconds) {
        const double gameEnd = app.GetClock().Now().GameTime + seconds;
        const double realEnd = app.GetClock().Now().RealTime + seconds;  // also ends under time scale 0
        while (!done()) {
            if (app.GetClock().Now().GameTime > gameEnd || app.GetClock().Now().RealTime > realEnd) return false;
            if (app.QuitRequested()) return false;
            app.Step(Frame);
        }
        return true;
    }
    std::string Scene() { return app.ActiveScene().Name(); }
    bool Shown(const std::string& path) {
        auto* go = Engine::UiTest::Find(app, path);
        return go && go->ActiveInHierarchy();
    }
    std::string Text(const std::string& path) { return Engine::UiTest::LabelText(app, path).value_or("<none>"); }
    // Press and release over the object's centre, one 1/40 s frame each; false when it is
    // missing, hidden or covered.
    bool Click(const std::string& path) {
        if (!Engine::UiTest::IsClickable(app, path)) return false;
        const Engine::Vec2 c = *Engine::UiTest::Centre(app, path);
        Engine::Input::InjectPointer({Engine::PointerPhase::Down, 0, c, false, {}});
        app.Step(Frame);
        Engine::Input::InjectPointer({Engine::PointerPhase::Up, 0, c, false, {}});
        app.Step(Frame);
        return true;
    }
    // Clicks and lets the next scene (or popup) settle.
    bool ClickAndSettle(const std::string& path, double seconds = 0.5) {
        const bool ok = Click(path);
        Step(seconds);
        return ok;
    }
    // Loads a scene and lets it start.
    void Load(const std::string& scene) {
        app.LoadScene(scene);
        Step(0.5);
    }
    // The loading screen through to the menu.
    void Boot() {
        Load("LoadingScene");
        ASSERT_TRUE(StepUntil([&] { return Scene() == "MenuScene"; }, 10.0));
        Step(0.5);
    }
    static Player::PlayerData& Profile() { return *Player::PlayerManager::GetPlayerData(); }
    bool Heard_(const std::string& s) const { return std::find(Heard.begin(), Heard.end(), s) != Heard.end(); }

    Engine::App app;  // its run state starts clean
    RecordingServices services;
    std::vector<std::string> Heard;   // sounds and service calls in order
    std::vector<std::string> Opened;  // addresses opened in the browser
    bool AutoPlay = false;
};

}  // namespace ScreensTest
