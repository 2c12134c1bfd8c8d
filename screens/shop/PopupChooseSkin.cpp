/*
 * Shows Player::ChooseSkinState as a grid of entries and passes presses back to it. The popup owns
 * the state, and each ChooseSkinItem reaches its own logic item through the popup and a list
 * index. A press goes from the entry's button to the logic, and the tick and lock change only when
 * that item's OnChanged calls refresh. Create builds the tree and binds each entry to its logic
 * item.
 */
#include "screens/shop/PopupChooseSkin.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Controls.h"
#include "engine/ui/UiImage.h"
#include "screens/shop/ShopScreenFeedback.h"
#include "screens/flow/ScreenWidgets.h"

namespace Screens {

using namespace Engine;

// ---- ChooseSkinItem ----

void ChooseSkinItem::Bind(PopupChooseSkin& popup, size_t i) {
    // Both fields must be set before logic() is called below, since it finds the item through
    // them.
    chooser = &popup;
    index = i;
    Ref<ChooseSkinItem> self = this;
    if (auto* l = logic()) {
        Id = l->Id;
        // Binding draws nothing by itself; the tick and lock first follow the state when OnChanged
        // fires.
        l->OnChanged.Subscribe([self] {
            if (auto* item = self.Get()) item->refresh();
        });
    }
}

// Resolved on each call rather than stored, so no pointer into the list is kept. Gives null once
// the popup is gone or when the index is past the end: in a list of six, index 6 has no item.
Player::ChooseSkinItem* ChooseSkinItem::logic() const {
    auto* popup = chooser.Get();
    if (!popup || index >= popup->State().ChooseSkinList.size()) return nullptr;
    return &popup->State().ChooseSkinList[index];
}

void ChooseSkinItem::Config() {
    if (auto* l = logic()) l->Config();
}

void ChooseSkinItem::OnClickTick() {
    if (auto* l = logic()) l->OnClickTick();
}

void ChooseSkinItem::HideTick() {
    if (auto* l = logic()) l->HideTick();
}

void ChooseSkinItem::refresh() {
    auto* l = logic();
    if (!l) return;
    if (auto* t = TickIcon.Get()) t->SetActive(l->TickIcon);
    if (auto* p = PanelLock.Get()) p->SetActive(l->PanelLock);
}

// ---- PopupChooseSkin ----

void PopupChooseSkin::Awake() {
    MonoBase::Awake();
    ShopScreenFeedback::Install();
}

void PopupChooseSkin::Show() {
    // The frame opens before the state runs its own Show; Hide goes in the opposite order.
    if (auto* p = PopupBase.Get()) p->Show();
    state.Show();
}

void PopupChooseSkin::Hide() {
    state.Hide();
    if (auto* p = PopupBase.Get()) p->Hide();
}

void PopupChooseSkin::OnClickPLay() { state.OnClickPLay(); }

void PopupChooseSkin::HideAllTick() { state.HideAllTick(); }

PopupChooseSkin& PopupChooseSkin::Create(GameObject& canvas) {
    namespace W = ScreenWidgets;
    GameObject& root = canvas.CreateChild("PopupChooseSkin");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupChooseSkin>();
    popup.PopupBase = &base;
    Ref<PopupChooseSkin> self = &popup;

    GameObject& box = W::PopupFrame(root, base, {640.f, 780.f}, "CHOOSE SKIN");

    GameObject& skins = box.CreateChild("Skins");
    skins.transform.LocalPosition = {0.f, 30.f, 0.f};
    auto& grid = skins.Add<GridLayout>();
    grid.CellSize = {150.f, 150.f};
    grid.Spacing = {18.f, 18.f};
    // Three cells of 150 with two gaps of 18 take 486, which fits the box's width of 640.
    grid.Columns = 3;

    for (size_t i = 0; i < popup.State().ChooseSkinList.size(); ++i) {
        // The id names the entry and picks its picture, while Bind uses the position i, so ids
        // need not be consecutive.
        const int32_t id = popup.State().ChooseSkinList[i].Id;
        GameObject& entry = skins.CreateChild("Skin" + std::to_string(id));
        auto& frame = entry.Add<UiImage>();
        frame.SetSprite("panel_row");
        frame.Size = grid.CellSize;
        auto& item = entry.Add<ChooseSkinItem>();
        Ref<ChooseSkinItem> itemRef = &item;
        // The whole entry is the control; the lock over a skin not owned passes presses on to it.
        entry.Add<Engine::Button>().OnClick.Subscribe([itemRef] {
            if (auto* it = itemRef.Get()) it->OnClickTick();
        });
        W::Picture(entry, "Image", "skin_" + std::to_string(id), {126.f, 68.f}, {});
        GameObject& tick = W::Picture(entry, "Tick", "icon_tick", {48.f, 48.f}, {50.f, 50.f, 0.f});
        GameObject& lock = entry.CreateChild("Lock");
        auto& shade = lock.Add<UiImage>();
        shade.SetSprite("panel_dark");
        shade.Size = grid.CellSize;
        shade.Color = {1.f, 1.f, 1.f, 0.7f};
        W::Picture(lock, "Icon", "icon_lock", {60.f, 60.f}, {});

        // Set before Bind so that the first change finds both parts; refresh() skips one that is
        // null.
        item.TickIcon = &tick;
        item.PanelLock = &lock;
        item.Bind(popup, i);
        popup.ChooseSkinList.push_back(&item);
    }

    W::Button(box, "Play", "btn_green", {280.f, 96.f}, {0.f, -240.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickPLay();
    }, "PLAY");
    W::Button(box, "Exit", "btn_round", {76.f, 76.f}, {280.f, 350.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->Hide();
    }, "\xC3\x97");
    return popup;
}

}  // namespace Screens
