// The skins shop and the skin chooser without their widgets: the price table, what each row
// and entry shows, and what a press does. The popups in the screens hold these states, draw
// them and redraw on their OnChanged events. Sounds, the message box and scene loads go through
// ShopFeedback, which the screens install.
#pragma once
#include "engine/core/Event.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Player {

struct ShopConfig {
    int32_t Id = 0;    // skin id
    int32_t Coin = 0;  // price
};

class ShopUtils {
public:
    static constexpr const char* NotEnoughCoinsMessage = "Not enought coins. Play 'VS PLAYER' to collect more coins.";
    static constexpr const char* NotSavedMessage = "The purchase could not be saved. Please try again.";
    static constexpr const char* OnlineScene = "OnlineScene";
    static constexpr const char* OnlineSceneTall = "OnlineScene_X";
    static constexpr const char* MainGameScene = "MainGameScene";
    static constexpr const char* TutorialScene = "TutorialScene";
    // Skins 0 to SkinCount - 1 exist; 0 is owned from the first run and never sold.
    static constexpr int32_t SkinCount = 5;

    static const std::vector<ShopConfig>& ShopList();
    // The row of that skin, or null (skin 0 and unknown ids).
    static const ShopConfig* GetShopConfig(int32_t id);
    // The player's balance; 0 before the document is loaded.
    static int32_t Balance();
};

// What the shop and the chooser ask of the screens. Without an installed one every call is
// silent and there is no tall phone.
class ShopFeedback {
public:
    virtual ~ShopFeedback() = default;
    virtual void PlayClick() = 0;
    virtual void PlayWood() = 0;
    virtual void PlayEat() = 0;
    // The message box with an empty title or a given one; yes runs the action, no only closes.
    virtual void ShowMessage(const std::string& title, const std::string& message, std::function<void()> yes) = 0;
    virtual void LoadScene(const std::string& name) = 0;
    virtual bool IsTallPhone() const = 0;

    static ShopFeedback& Current();
    // Not owned; null puts the silent one back.
    static void Install(ShopFeedback* feedback);
};

// One row of the shop.
class ShopItem {
public:
    ShopConfig _config;
    std::string TxtCoin;       // price label
    bool PanelBought = false;  // shown when owned
    bool PanelCoin = false;    // price and buy control, shown when not owned
    Engine::Event<> OnChanged;
    // A purchase went through: the shop shows the new balance.
    Engine::Event<> OnBought;

    void Config(const ShopConfig& config);
    // Click; when not owned and affordable: own it and pay (one write), show it bought, update
    // the balance, "eat" sound, count the achievement; a purchase that could not be saved says
    // so and changes nothing. Not affordable: the message box whose yes goes to the online
    // lobby. An owned skin only clicks.
    void OnClickBuy();
};

// The shop popup's content: the balance and one row per price, in price-table order.
class ShopState {
public:
    ShopState();
    ShopState(const ShopState&) = delete;
    ShopState& operator=(const ShopState&) = delete;

    std::string TxtCoin;  // balance label
    std::vector<ShopItem> ShopItemList;
    Engine::Event<> OnChanged;

    // "wood" sound, balance and every row refreshed from the document.
    void Show();
    void Hide();  // click sound; the popup closes itself
    void UpdateCoin();
};

// One entry of the skin chooser.
class ChooseSkinItem {
public:
    int32_t Id = 0;
    bool TickIcon = false;   // the chosen skin
    bool PanelLock = false;  // over a skin not owned
    Engine::Event<> OnChanged;
    // Raised when this skin was chosen, before its tick shows: the chooser clears every tick.
    Engine::Event<int32_t> OnChosen;

    void Config();
    // A locked skin does nothing (no sound). Otherwise click, save the choice, move the tick here.
    void OnClickTick();
    void HideTick();
};

// The skin chooser popup's content: one entry per skin id.
class ChooseSkinState {
public:
    ChooseSkinState();
    ChooseSkinState(const ChooseSkinState&) = delete;
    ChooseSkinState& operator=(const ChooseSkinState&) = delete;

    std::vector<ChooseSkinItem> ChooseSkinList;

    void Show();  // "wood" sound; every entry refreshed
    void Hide();  // click sound; the popup closes itself
    // Click; the game scene once the tutorial has been skipped, else the tutorial.
    void OnClickPLay();
    void HideAllTick();
};

}  // namespace Player
