// Keeps an object a fixed distance above the window's bottom edge, however tall the window: the
// layout is a centred 720x1280 column, and on a taller window its bottom floats above the edge.
// Follows resizes (fullscreen included); without a screen size it keeps the layout's place.
#pragma once
#include "services/framework/MonoBase.h"

namespace Screens {

class BottomAnchor : public Tavri::MonoBase {
public:
    float Above = 0.f;  // UI units from the window's bottom edge to the object's centre

    // The window's bottom edge in UI units (the layout's bottom, -640, on a 9:16 window).
    static float WindowBottom();
    // Anchors `go` where it stands now in the layout, as far above the edge as it is above -640.
    static BottomAnchor& Keep(Engine::GameObject& go);

protected:
    void Start() override { place(); }
    void Update(const Engine::FrameTime&) override { place(); }

private:
    void place();
};

}  // namespace Screens
