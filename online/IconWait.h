// The floating waiting icon: while a hosted room waits for its second player, it follows the
// player from screen to screen with the room code, and its small panel can leave the room.
#pragma once
#include "engine/core/Ref.h"
#include "puzzle/PuzzleEvents.h"
#include "services/framework/MonoBase.h"

namespace Engine {
class GameObject;
class Label;
}  // namespace Engine

namespace Online {

class IconWait : public Tavri::MonoBase {
public:
    // True while the icon is up (the run's, so it follows the player from scene to scene).
    static bool& IsShow();

    Engine::Ref<Engine::GameObject> Icon;
    Engine::Ref<Engine::GameObject> PanelLeave;
    Engine::Ref<Engine::Label> TxtCode;

    void Show();
    void OnClickIcon();
    void OnClickLeave();
    void Hide();
    // Every live icon hidden and IsShow cleared (the match starts).
    static void HideAll();

    // "IconWait" under `canvas` at `position`: "Icon" with "TxtCode", and "PanelLeave" with
    // "Leave". Hidden unless a room is waiting. The code goes under the icon, or beside it in a
    // strip too low for both (a smaller icon, the code to its right).
    static IconWait& Create(Engine::GameObject& canvas, Engine::Vec3 position, bool codeBeside = false);

protected:
    void Awake() override;
    void Start() override;

private:
    Puzzle::ScopedSubscription<> waitOver;
};

}  // namespace Online
