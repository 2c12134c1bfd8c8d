// What the renderer draws and how a scene's hierarchy is turned into an ordered draw list.
// World drawables are sorted by SortingOrder (hierarchy order breaks ties); a Canvas makes its
// subtree screen-space UI (in UI units), drawn after the world in hierarchy order, canvases by
// their own SortingOrder. A CanvasGroup fades (and can block) its whole subtree; a RectClip
// clips its children to its rectangle (scroll views).
#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <vector>

namespace Engine {

class App;
class GameObject;
class Renderer;

struct DrawContext {
    float Alpha = 1.f;          // product of the CanvasGroups above
    bool Interactable = true;   // false under a non-interactable CanvasGroup
    bool BlocksRaycasts = true;
    bool Clipped = false;
    Rect Clip;                  // UI units, when Clipped
};

class Drawable : public Component {
public:
    int SortingOrder = 0;  // world drawables only
    virtual void Draw(Renderer& renderer, const DrawContext& context) = 0;
};

class Canvas : public Component {
public:
    int SortingOrder = 0;
};

class CanvasGroup : public Component {
public:
    float Alpha = 1.f;
    bool Interactable = true;
    bool BlocksRaycasts = true;
};

// A rectangle in UI units around the object's position (Pivot 0..1 from the bottom-left).
class RectClip : public Component {
public:
    Vec2 Size{100.f, 100.f};
    Vec2 Pivot{0.5f, 0.5f};
    Rect UiRect() const;
};

struct DrawItem {
    Drawable* Item = nullptr;
    DrawContext Context;
};

struct DrawList {
    std::vector<DrawItem> World;   // in drawing order
    std::vector<DrawItem> Screen;  // in drawing order
    void Clear() {
        World.clear();
        Screen.clear();
    }
};

// Collects the active drawables of the app's scenes (active scene, then persistent). A
// StaticLayer stands for its whole subtree.
// `liveSubtrees`: what is under a scaled snapshot is listed instead of it (for hit tests).
void CollectDrawList(App& app, DrawList& out, bool liveSubtrees = false);
// The world drawables under `root` (root's own included), sorted; static layers inside are
// flattened. Static layers use it to bake.
void CollectSubtree(GameObject& root, std::vector<DrawItem>& out);
// The UI drawables under `root` in drawing order, as the canvas would draw them; `self` (a
// snapshot standing for the subtree) is not among them.
class UiSnapshot;
void CollectUiSubtree(GameObject& root, std::vector<DrawItem>& out, const UiSnapshot* self);

}  // namespace Engine
