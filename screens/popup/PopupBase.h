// The open and close animation every popup shares: fade in (and slide or grow the panel),
// fade out, and switch the objects off 0.3 s after a close. The close timer runs on real time
// and is not cancelled by a later Show, so a popup re-opened inside those 0.3 s still ends up
// closed, as the game has always done.
#pragma once
#include "engine/core/Ref.h"
#include "engine/ui/Tween.h"
#include "services/framework/MonoBase.h"

namespace Screens {

class PopupBase : public Tavri::MonoBase {
public:
    static constexpr float CloseDelay = 0.3f;

    Engine::Ref<Engine::TweenAlpha> TweenAlpha;        // required
    Engine::Ref<Engine::TweenPosition> TweenPosition;  // optional
    Engine::Ref<Engine::TweenScale> TweenScale;        // optional; used only without a position tween

    void Show();
    void Hide();
    bool IsOpen() const;
};

}  // namespace Screens
