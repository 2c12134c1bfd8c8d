// The frame the leaderboard and challenge-me popups share: a title, a scrolling list with its
// loading marker, an optional row for the player's own record with a login button in its
// place for a player who has not signed in, and a close button.
#pragma once
#include "engine/core/Ref.h"
#include "online/social/RowList.h"
#include "screens/flow/WaitNote.h"
#include "screens/popup/PopupBase.h"

#include <functional>
#include <string>

namespace Engine {
class GameObject;
}

namespace Online {

struct ListPopupParts {
    Engine::Ref<Screens::PopupBase> PopupBase;
    Engine::Ref<Engine::GameObject> Box;
    Engine::Ref<Engine::GameObject> Loading;
    Engine::Ref<Screens::WaitNote> Wait;  // the connection line under the marker, and the time-out
    Engine::Ref<RowList> Grid;
    Engine::Ref<Engine::GameObject> LoginButton;  // none without an own row
    Engine::Ref<Engine::GameObject> OwnRowSlot;   // where the own row goes
};

constexpr float ListRowWidth = 540.f;

// "Dim/Box" under `root` with "Title", "List", "Loading", "WaitNote", "Exit" and, with `onLogin`, "Own"
// (the own row's slot) and "Login".
ListPopupParts BuildListPopup(Engine::GameObject& root, Screens::PopupBase& base, const std::string& title,
                              std::function<void()> onExit, std::function<void()> onLogin = {});

// Hides the marker and the login button's opposite as the sign-in state asks.
void ShowSignedIn(const ListPopupParts& parts, bool signedIn);
void HideLoading(const ListPopupParts& parts);
// Shows the marker and waits on the answer `send` asks for (sent once connected).
void BeginLoading(const ListPopupParts& parts, std::function<void()> send);

}  // namespace Online
