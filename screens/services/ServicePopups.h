// The menu's service popups: the share popup with the promoted games, the upgrade prompt, the
// rating trigger and the game's own achievements table.
#pragma once
#include "engine/core/Routine.h"
#include "engine/core/App.h"
#include "engine/core/Ref.h"
#include "screens/popup/PopupBase.h"
#include "services/framework/Singletons.h"
#include "services/remote/VeskRespone.h"

#include <string>
#include <vector>

namespace Engine {
class GameObject;
class GridLayout;
class Label;
class UiImage;
}  // namespace Engine

namespace Screens {

// One promoted game: icon, title, tap to open its store page.
class MoreGameItem : public Tavri::MonoBase {
public:
    Engine::Ref<Engine::UiImage> Icon;
    Engine::Ref<Engine::Label> TxtName;
    VeskGame::MoreGameData _config;

    void Config(const VeskGame::MoreGameData& config);
    void OnClick();
};

// The promotion list inside the share popup; waits for the configuration while it has none.
class MoreGames : public Tavri::SingletonGame<MoreGames> {
public:
    static constexpr float CheckSeconds = 0.5f;
    Engine::Ref<Engine::GameObject> Loading;
    Engine::Ref<Engine::GridLayout> Grid;
    std::vector<Engine::Ref<MoreGameItem>> ItemList;

    void ShowMoreGame();
    void ShowMoreGames();

private:
    Engine::Routine waitForList();
    Engine::RoutineHandle waiting;
};

class PopupShare : public Tavri::SingletonGame<PopupShare> {
public:
    static constexpr const char* Title = "Capsa Quest";
    static constexpr const char* Content = "Capsa Quest : Tile Saga - Addictive puzzle game.";
    static constexpr int RewardSkin = 2;
    // The game's store page, a setting of the run's scene set-up.
    static std::string& StorePageUrl() { return Engine::RunStateOf<Run>().StorePageUrl; }

    Engine::Ref<Screens::PopupBase> PopupBase;

    void Show();
    void Hide();
    void OnClickShare();
    void Reward();

    // "PopupShare/Dim/Box" with "Message", "Share", "Close" and the promotion list "MoreGames".
    static PopupShare& Create(Engine::GameObject& canvas, int slots = 4);

private:
    struct Run {
        std::string StorePageUrl;
    };
    void share();
};

class PopupUpgrade : public Tavri::SingletonGame<PopupUpgrade> {
public:
    // Later was pressed in this run.
    static bool& IsLate() { return Engine::RunStateOf<Run>().IsLate; }
    static std::string& StorePageUrl() { return Engine::RunStateOf<Run>().StorePageUrl; }

    Engine::Ref<Screens::PopupBase> PopupBase;

    void Show();
    void Hide();
    void OnClickUpdate();
    void OnClickLate();

    // "PopupUpgrade/Dim/Box" with "Message", "Update" and "Later". Closed.
    static PopupUpgrade& Create(Engine::GameObject& canvas);

protected:
    void Start() override;

private:
    struct Run {
        bool IsLate = false;
        std::string StorePageUrl;
    };
    Engine::Routine waitAndShow();
};

// Opens the rate popup of its scene once per run, after the configured number of finished games,
// once no other popup is up: opened over one on a higher canvas, it would sit beneath it.
class RatePanelUI : public Tavri::SingletonGame<RatePanelUI> {
public:
    // The rate popup was opened in this run.
    static bool& IsShow() { return Engine::RunStateOf<Run>().IsShow; }
    static int32_t Rate();  // games finished in this run (the screens' counter)

protected:
    void Start() override;

private:
    Engine::Routine showWhenClear();
    struct Run {
        bool IsShow = false;
    };
};

// The game's own achievements with their progress, eight to a page.
class PopupAchievements : public Tavri::SingletonGame<PopupAchievements> {
public:
    static constexpr int RowsPerPage = 8;
    Engine::Ref<Screens::PopupBase> PopupBase;
    int Page = 0;

    void Show();
    void Hide();
    void ShowPage(int page);
    int PageCount() const;

    // "PopupAchievements/Dim/Box" with "Row0".."Row7" (each "Name", "Progress", "Done"), "Page",
    // "Prev", "Next" and "Close". Closed.
    static PopupAchievements& Create(Engine::GameObject& canvas);

private:
    std::vector<Engine::Ref<Engine::GameObject>> rows;
    Engine::Ref<Engine::Label> pageLabel;
};

}  // namespace Screens
