/*
 * Shows and hides a waiting icon whose on/off state lives in RoomManager's state, so a new
 * instance in another scene picks it up. Create builds the widgets hidden, and Start shows them
 * when the flag is already set. Awake subscribes each instance to the WaitOver event, which
 * HideAll raises to reach them without keeping a list.
 */
#include "online/IconWait.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Label.h"
#include "online/RoomManager.h"
#include "online/GameServerClient.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"

namespace Online {

namespace W = Screens::ScreenWidgets;

bool& IconWait::IsShow() { return RoomManager::State().WaitingIcon; }

void IconWait::Awake() {
    MonoBase::Awake();
    // The scoped subscription is a member, so the callback's captured pointer is held no longer
    // than the component itself.
    waitOver = Puzzle::ScopedSubscription<>(RoomManager::State().WaitOver, [this] { Hide(); });
}

void IconWait::Start() {
    if (IsShow()) Show();
}

void IconWait::Show() {
    IsShow() = true;
    if (auto* i = Icon.Get()) i->SetActive(true);
    if (auto* t = TxtCode.Get()) t->SetText("Code : " + RoomManager::GetRoomCode());
}

void IconWait::OnClickIcon() {
    Screens::ScreenSounds::Click();
    if (auto* p = PanelLeave.Get()) p->SetActive(!p->ActiveSelf());
}

void IconWait::OnClickLeave() {
    Screens::ScreenSounds::Click();
    // The room is read and reported before DeleteRoom runs; outside the waiting status nothing is
    // sent, but the local cleanup still happens.
    if (RoomManager::IsStatusWait()) GameServerClient::Get().LeaveRoom(RoomManager::RoomInfo());
    RoomManager::DeleteRoom();
    Hide();
}

void IconWait::Hide() {
    if (auto* p = PanelLeave.Get()) p->SetActive(false);
    if (auto* i = Icon.Get()) i->SetActive(false);
    IsShow() = false;
}

void IconWait::HideAll() {
    RoomManager::State().WaitOver.Raise();
    // Cleared here as well, because with no live instance the event has no subscriber to do it.
    IsShow() = false;
}

IconWait& IconWait::Create(Engine::GameObject& canvas, Engine::Vec3 position, bool codeBeside) {
    Engine::GameObject& root = canvas.CreateChild("IconWait");
    root.transform.LocalPosition = position;
    auto& wait = root.Add<IconWait>();
    // The click handlers hold a Ref and test it on each click, instead of keeping a bare pointer
    // to the component.
    Engine::Ref<IconWait> self = &wait;
    const float size = codeBeside ? 70.f : 110.f;
    Engine::GameObject& icon = W::IconButton(root, "Icon", "icon_wait", size, {}, [self] {
        if (auto* w = self.Get()) w->OnClickIcon();
    });
    if (codeBeside) {
        // The offset is half the icon, a gap of 12 and half the label's width: 35 + 12 + 115 =
        // 162.
        wait.TxtCode = &W::Text(icon, "TxtCode", "Code : ", {230.f, 44.f}, {size * 0.5f + 12.f + 115.f, 0.f, 0.f}, 28.f,
                                true, W::Gold);
        wait.TxtCode->Align = Engine::TextAlign::Left;
    } else {
        wait.TxtCode = &W::Text(icon, "TxtCode", "Code : ", {220.f, 40.f}, {0.f, -78.f, 0.f}, 28.f, true, W::Gold);
    }
    wait.Icon = &icon;
    Engine::GameObject& panel = W::Picture(root, "PanelLeave", "panel_dark", {240.f, 110.f}, {0.f, -160.f, 0.f}, false);
    W::Button(panel, "Leave", "btn_red", {200.f, 70.f}, {}, [self] {
        if (auto* w = self.Get()) w->OnClickLeave();
    }, "LEAVE");
    wait.PanelLeave = &panel;
    panel.SetActive(false);
    icon.SetActive(false);
    return wait;
}

}  // namespace Online
