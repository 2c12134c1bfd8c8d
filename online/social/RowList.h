// A clipped, scrolling column of rows laid from the top down, each as tall as its own
// element (chat bubbles differ in height; leaderboard rows do not). The content's top edge
// stays at the view's top whatever its height, so rows added later keep the scroll origin.
#pragma once
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "services/framework/MonoBase.h"

#include <string>

namespace Engine {
class GameObject;
class ScrollView;
}  // namespace Engine

namespace Online {

class RowList : public Tavri::MonoBase {
public:
    Engine::Ref<Engine::ScrollView> Scroll;
    Engine::Ref<Engine::GameObject> Content;
    float Spacing = 10.f;

    // Stacks the active rows and sizes the content to hold them.
    void Relayout();
    // Scrolls by a fraction of the scrollable height (positive toward the end).
    void ScrollTowardEnd(float fraction);
    int RowCount() const;
    void Clear();

    // "name" under `parent`: the clipped view of `size` holding "Content".
    static RowList& Create(Engine::GameObject& parent, const std::string& name, Engine::Vec2 size, Engine::Vec3 position);
};

}  // namespace Online
