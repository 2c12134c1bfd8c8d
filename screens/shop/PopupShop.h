// The skins shop popup, opened from the main menu: the coin balance and one row per skin on
// sale with its price, or "owned" once bought. The rules live in Player::ShopState; these
// components show it and hand presses to it.
#pragma once
#include "engine/core/Ref.h"
#include "playerdata/ShopUtils.h"
#include "screens/popup/PopupBase.h"
#include "services/framework/Singletons.h"

#include <vector>

namespace Engine {
class GameObject;
class Label;
}  // namespace Engine

namespace Screens {

class PopupShop;

// One row: price label, the "owned" panel and the price-and-buy panel.
class ShopItem : public Tavri::MonoBase {
public:
    Engine::Ref<Engine::Label> TxtCoin;
    Engine::Ref<Engine::GameObject> PanelBought;
    Engine::Ref<Engine::GameObject> PanelCoin;

    // The shop's row this component shows.
    void Bind(PopupShop& shop, size_t index);
    void Config(const Player::ShopConfig& config);
    void OnClickBuy();
    // The skin shown; none before Config.
    const Player::ShopConfig* Shown() const;

private:
    Player::ShopItem* logic() const;
    void refresh();
    Engine::Ref<PopupShop> shop;
    size_t index = 0;
};

class PopupShop : public Tavri::SingletonGame<PopupShop> {
public:
    Engine::Ref<Screens::PopupBase> PopupBase;
    Engine::Ref<Engine::Label> TxtCoin;
    std::vector<Engine::Ref<ShopItem>> ShopItemList;

    void Show();
    void Hide();
    void UpdateCoin();

    Player::ShopState& State() { return state; }

    // The popup under `canvas`, closed: "PopupShop/Dim/Box" holding "Title", "Balance/Coin",
    // "Items/Item<id>" (each with "Skin", "Bought", "Buy/Price") and the close control "Exit".
    static PopupShop& Create(Engine::GameObject& canvas);

protected:
    void Awake() override;

private:
    void refresh();
    Player::ShopState state;
};

}  // namespace Screens
