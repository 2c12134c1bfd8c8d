/*
 * Builds the frame of a list popup and switches its parts between waiting, signed-in and
 * signed-out states. BuildListPopup returns references to the pieces, and the other functions work
 * only through those, skipping a piece that is absent or already destroyed. A popup normally calls
 * BeginLoading to ask for its rows and HideLoading once they are there.
 */
#include "online/social/ListPopup.h"

#include "engine/core/GameObject.h"
#include "engine/ui/UiImage.h"
#include "online/OnlinePopups.h"
#include "screens/flow/ScreenWidgets.h"

namespace Online {

namespace W = Screens::ScreenWidgets;

ListPopupParts BuildListPopup(Engine::GameObject& root, Screens::PopupBase& base, const std::string& title,
                              std::function<void()> onExit, std::function<void()> onLogin) {
    ListPopupParts parts;
    parts.PopupBase = &base;
    const bool ownRow = static_cast<bool>(onLogin);
    Engine::GameObject& box = W::PopupFrame(root, base, {660.f, 1040.f}, title);
    parts.Box = &box;
    // The list is given by its edges: 360 and -335 make it 695 high, centred at 12.5.
    const float listTop = 360.f, listBottom = -335.f;
    auto& list = RowList::Create(box, "List", {ListRowWidth, listTop - listBottom},
                                 {0.f, (listTop + listBottom) * 0.5f, 0.f});
    parts.Grid = &list;
    Engine::GameObject& loading = W::Picture(box, "Loading", "icon_wait", {90.f, 90.f}, {0.f, 60.f, 0.f});
    loading.Get<Engine::UiImage>()->Color = {0.55f, 0.45f, 0.38f, 1.f};
    parts.Loading = &loading;
    parts.Wait = &Screens::WaitNote::Create(box, loading, {500.f, 100.f}, {0.f, -50.f, 0.f}, 28.f, W::Ink);
    parts.Wait->Line = [] { return WaitConnectionLine(); };
    if (ownRow) {
        // The slot and the login button share one place, so ShowSignedIn must keep just one of
        // them active. Without onLogin neither exists and ShowSignedIn changes nothing.
        Engine::GameObject& slot = box.CreateChild("Own");
        slot.transform.LocalPosition = {0.f, -405.f, 0.f};
        parts.OwnRowSlot = &slot;
        parts.LoginButton = &W::Button(box, "Login", "btn_blue", {360.f, 96.f}, {0.f, -405.f, 0.f}, std::move(onLogin),
                                       "LOGIN");
    }
    W::Button(box, "Exit", "btn_round", {76.f, 76.f}, {280.f, 470.f, 0.f}, std::move(onExit), "\xC3\x97");
    return parts;
}

void ShowSignedIn(const ListPopupParts& parts, bool signedIn) {
    if (auto* b = parts.LoginButton.Get()) b->SetActive(!signedIn);
    if (auto* s = parts.OwnRowSlot.Get()) s->SetActive(signedIn);
}

void HideLoading(const ListPopupParts& parts) {
    // The wait is ended as well as the marker hidden, since the note runs its own time-out.
    if (auto* w = parts.Wait.Get()) w->End();
    if (auto* l = parts.Loading.Get()) l->SetActive(false);
}

void BeginLoading(const ListPopupParts& parts, std::function<void()> send) {
    // Without a wait note the request still goes out, at once and with no time-out.
    if (auto* w = parts.Wait.Get()) w->Begin(std::move(send));
    else if (send) send();
}

}  // namespace Online
