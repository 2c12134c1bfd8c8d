/*
 * Builds the skin shop popup and ties its widgets to the shop state it owns. Presses go through
 * ShopItem or PopupShop into that state, and its OnChanged callbacks come back to refresh(), which
 * copies texts and panel flags onto the widgets. A card finds its state entry through the popup
 * and an index, so Create wires a card's widgets first and binds it last.
 */
#include "screens/shop/PopupShop.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "screens/shop/ShopScreenFeedback.h"
#include "screens/flow/ScreenWidgets.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace Screens {

using namespace Engine;

// ---- ShopItem ----

void ShopItem::Bind(PopupShop& popup, size_t i) {
    shop = &popup;
    index = i;
    Ref<ShopItem> self = this;
    // Subscribes only if the state entry already exists, so the state's list must be filled before
    // Bind. The callback checks a Ref, since the card may be gone when the state changes.
    if (auto* l = logic())
        l->OnChanged.Subscribe([self] {
            if (auto* item = self.Get()) item->refresh();
        });
}

// Looks the entry up on each call, because a kept pointer could dangle once the list changes. Null
// when unbound, when the popup is gone or when the index is past the end.
Player::ShopItem* ShopItem::logic() const {
    auto* popup = shop.Get();
    if (!popup || index >= popup->State().ShopItemList.size()) return nullptr;
    return &popup->State().ShopItemList[index];
}

void ShopItem::Config(const Player::ShopConfig& config) {
    if (auto* l = logic()) l->Config(config);
}

void ShopItem::OnClickBuy() {
    if (auto* l = logic()) l->OnClickBuy();
}

const Player::ShopConfig* ShopItem::Shown() const {
    auto* l = logic();
    return l ? &l->_config : nullptr;
}

void ShopItem::refresh() {
    auto* l = logic();
    if (!l) return;
    if (auto* t = TxtCoin.Get()) t->SetText(l->TxtCoin);
    if (auto* p = PanelBought.Get()) p->SetActive(l->PanelBought);
    if (auto* p = PanelCoin.Get()) p->SetActive(l->PanelCoin);
}

// ---- PopupShop ----

void PopupShop::Awake() {
    MonoBase::Awake();
    ShopScreenFeedback::Install();
    // A plain this will do here: state is a member and goes when the popup goes.
    state.OnChanged.Subscribe([this] { refresh(); });
}

void PopupShop::Show() {
    if (auto* p = PopupBase.Get()) p->Show();
    state.Show();
}

void PopupShop::Hide() {
    state.Hide();
    if (auto* p = PopupBase.Get()) p->Hide();
}

void PopupShop::UpdateCoin() { state.UpdateCoin(); }

void PopupShop::refresh() {
    if (auto* t = TxtCoin.Get()) t->SetText(state.TxtCoin);
}

PopupShop& PopupShop::Create(GameObject& canvas) {
    namespace W = ScreenWidgets;
    GameObject& root = canvas.CreateChild("PopupShop");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupShop>();
    popup.PopupBase = &base;
    Ref<PopupShop> self = &popup;

    GameObject& box = W::PopupFrame(root, base, {660.f, 980.f}, "SKINS SHOP");

    GameObject& balance = box.CreateChild("Balance");
    balance.transform.LocalPosition = {0.f, 290.f, 0.f};
    W::Picture(balance, "Icon", "icon_coin", {60.f, 60.f}, {-70.f, 0.f, 0.f});
    popup.TxtCoin = &W::Text(balance, "Coin", "0", {160.f, 64.f}, {30.f, 0.f, 0.f}, 44.f, true, W::Ink);

    GameObject& items = box.CreateChild("Items");
    items.transform.LocalPosition = {0.f, -80.f, 0.f};
    auto& grid = items.Add<GridLayout>();
    grid.CellSize = {240.f, 270.f};
    grid.Spacing = {24.f, 24.f};
    grid.Columns = 2;

    // Cheapest first, reading order; each row stays bound to its place in the price table.
    const auto& list = Player::ShopUtils::ShopList();
    // Holds places in the price table, not ids: prices 300, 100, 200 give 1, 2, 0, so the first
    // card is bound to entry 1. Equal prices keep their table order.
    std::vector<size_t> order(list.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return list[a].Coin < list[b].Coin; });
    for (const size_t i : order) {
        const int32_t id = list[i].Id;
        GameObject& row = items.CreateChild("Item" + std::to_string(id));
        auto& frame = row.Add<UiImage>();
        // A card's own frame: the row strip's wide art looked cut off when stretched this tall.
        frame.SetSprite("panel_popup");
        frame.Size = grid.CellSize;
        auto& item = row.Add<ShopItem>();
        W::Picture(row, "Skin", "skin_" + std::to_string(id), {170.f, 90.f}, {0.f, 42.f, 0.f});

        // Inside the card's frame.
        GameObject& bought = W::Picture(row, "Bought", "btn_grey", {176.f, 64.f}, {0.f, -72.f, 0.f});
        W::Picture(bought, "Tick", "icon_tick", {36.f, 36.f}, {-60.f, 0.f, 0.f});
        W::Text(bought, "Text", "OWNED", {124.f, 64.f}, {18.f, 0.f, 0.f}, 26.f, true);

        // Bought and Buy share one size and place; refresh() switches each by its own flag. The
        // price label is a child of Buy and disappears with it.
        Ref<ShopItem> itemRef = &item;
        GameObject& buy = W::Button(row, "Buy", "btn_green", {176.f, 64.f}, {0.f, -72.f, 0.f}, [itemRef] {
            if (auto* it = itemRef.Get()) it->OnClickBuy();
        });
        W::Picture(buy, "Icon", "icon_coin", {36.f, 36.f}, {-54.f, 0.f, 0.f});
        item.TxtCoin = &W::Text(buy, "Price", std::to_string(list[i].Coin), {110.f, 64.f}, {20.f, 0.f, 0.f}, 30.f, true,
                                W::ButtonInk);
        item.PanelBought = &bought;
        item.PanelCoin = &buy;
        item.Bind(popup, i);
        // This list is in price order and the state's in table order, so one index can mean
        // different skins in the two.
        popup.ShopItemList.push_back(&item);
    }

    W::Button(box, "Exit", "btn_round", {76.f, 76.f}, {290.f, 450.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->Hide();
    }, "\xC3\x97");
    return popup;
}

}  // namespace Screens
