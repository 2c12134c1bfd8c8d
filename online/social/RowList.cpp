/*
 * Keeps a vertical column of rows inside a clipped scroll view. Create builds the view and its
 * empty content object and wires the references that the other methods read; each of those does
 * nothing, or counts zero, when its reference is gone. Adding or removing rows moves nothing by
 * itself, so Relayout has to run afterwards.
 */
#include "online/social/RowList.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"

#include <algorithm>
#include "engine/render/Drawable.h"
#include "engine/ui/Controls.h"
#include "engine/ui/UIElement.h"

namespace Online {

// Rows are placed by their centres. With Spacing 10, heights 40 and 60 give y = -20 and -80, and a
// content height of 110.
void RowList::Relayout() {
    auto* content = Content.Get();
    if (!content) return;
    float y = 0.f;
    for (const auto& row : content->Children()) {
        // Skipped rows take neither height nor gap.
        if (!row->ActiveSelf() || row->IsPendingDestroy()) continue;
        const auto* element = row->Get<Engine::UIElement>();
        const float h = element ? element->Size.y : 0.f;
        row->transform.LocalPosition.y = -(y + h * 0.5f);
        y += h + Spacing;
    }
    // The loop leaves one gap too many; with no rows that would give -10, hence the floor at 0.
    if (auto* element = content->Get<Engine::UIElement>()) element->Size.y = std::max(0.f, y - Spacing);
    if (auto* s = Scroll.Get()) s->ScrollBy({0.f, 0.f});  // clamp to the new height
}

void RowList::ScrollTowardEnd(float fraction) {
    auto* s = Scroll.Get();
    if (!s) return;
    const Engine::Vec2 at = s->NormalizedPosition();
    // Normalized y is 1 at the top, so moving toward the end subtracts.
    s->SetNormalizedPosition({at.x, at.y - fraction});
}

int RowList::RowCount() const {
    auto* content = Content.Get();
    int n = 0;
    if (content)
        for (const auto& row : content->Children()) n += row->IsPendingDestroy() ? 0 : 1;
    return n;
}

void RowList::Clear() {
    if (auto* content = Content.Get())
        for (const auto& row : content->Children()) GetGameObject().GetApp().Destroy(row.get());
}

RowList& RowList::Create(Engine::GameObject& parent, const std::string& name, Engine::Vec2 size, Engine::Vec3 position) {
    Engine::GameObject& view = parent.CreateChild(name);
    view.transform.LocalPosition = position;
    view.Add<Engine::UIElement>().Size = size;
    view.Add<Engine::RectClip>().Size = size;
    auto& list = view.Add<RowList>();
    auto& scroll = view.Add<Engine::ScrollView>();
    Engine::GameObject& content = view.CreateChild("Content");
    auto& element = content.Add<Engine::UIElement>();
    element.Size = {size.x, 0.f};
    element.Pivot = {0.5f, 1.f};
    element.RaycastTarget = false;
    scroll.Content = &content;
    scroll.SetNormalizedPosition({0.f, 1.f});
    list.Scroll = &scroll;
    list.Content = &content;
    return list;
}

}  // namespace Online
