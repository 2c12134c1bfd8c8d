/*
 * Turns the object hierarchy into ordered lists of drawables. One recursive walk serves three
 * callers: the whole app, a subtree of world drawables, and a subtree of UI; the Walker's fields
 * and the batch passed in set the mode. Alpha, input flags and clipping gather in a context handed
 * down by value. World items are then sorted by SortingOrder, while UI items keep the order of the
 * walk.
 */
#include "engine/render/Drawable.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/render/StaticLayer.h"
#include "engine/render/UiSnapshot.h"

#include <algorithm>

namespace Engine {
namespace {

// Holds one canvas's items together, so canvases can be sorted as wholes without disturbing the
// order inside them.
struct CanvasBatch {
    int Order = 0;
    size_t Sequence = 0;
    std::vector<DrawItem> Items;
};

struct Walker {
    std::vector<DrawItem>* world = nullptr;
    std::vector<CanvasBatch>* canvases = nullptr;
    bool flattenLayers = false;
    const UiSnapshot* baking = nullptr;  // the snapshot whose subtree is collected
    bool expandSnapshots = false;        // hit tests see the live subtree under a snapshot

    // A null `batch` means world drawing, otherwise items go to that canvas. `ctx` and `batch` are
    // copies, so what an object changes reaches its children but not its siblings. An inactive or
    // dying object drops its whole subtree.
    void Visit(GameObject& go, DrawContext ctx, CanvasBatch* batch) {
        if (!go.ActiveInHierarchy() || go.IsPendingDestroy()) return;
        const auto& comps = go.Components();
        if (!batch) {
            for (auto& c : comps) {
                auto* layer = dynamic_cast<StaticLayer*>(c.get());
                // Only a layer with a baked Cache stands in for its subtree; until then the walk
                // goes on and the children are listed one by one.
                if (layer && layer->Enabled() && layer->Cache && !flattenLayers) {
                    world->push_back({layer, ctx});
                    return;
                }
            }
        }
        if (batch && !expandSnapshots) {
            // A scaled subtree draws from its snapshot; unscaled, the snapshot lets its picture go.
            for (auto& c : comps) {
                auto* snap = dynamic_cast<UiSnapshot*>(c.get());
                // Passing over `baking` keeps a snapshot from being drawn into its own picture.
                if (!snap || !snap->Enabled() || snap == baking) continue;
                // `ctx` holds only what lies above this object. Its own CanvasGroup is applied
                // when CollectUiSubtree walks from it, so the fade is not counted twice.
                if (snap->Scaled()) {
                    batch->Items.push_back({snap, ctx});
                    return;
                }
                snap->Release();
            }
        }
        Rect childClip{};
        bool clipsChildren = false;
        // The context is settled before the drawables are listed, so the order of components on an
        // object does not matter to them. Alpha multiplies: 0.5 under 0.5 gives 0.25.
        for (auto& c : comps) {
            Component* comp = c.get();
            if (!comp->Enabled()) continue;
            // CollectSubtree passes no canvas list, so there a Canvas opens no batch and what is
            // below it is listed as world items.
            if (auto* canvas = dynamic_cast<Canvas*>(comp); canvas && !batch && canvases) {
                canvases->push_back({canvas->SortingOrder, canvases->size(), {}});
                batch = &canvases->back();
            } else if (auto* group = dynamic_cast<CanvasGroup*>(comp)) {
                ctx.Alpha *= group->Alpha;
                ctx.Interactable = ctx.Interactable && group->Interactable;
                ctx.BlocksRaycasts = ctx.BlocksRaycasts && group->BlocksRaycasts;
            } else if (auto* clip = dynamic_cast<RectClip*>(comp)) {
                // Held back until this object's own drawables are listed, because the clip applies
                // to its children only.
                childClip = clip->UiRect();
                clipsChildren = true;
            }
        }
        for (auto& c : comps) {
            auto* d = dynamic_cast<Drawable*>(c.get());
            if (!d || !d->Enabled()) continue;
            if (dynamic_cast<StaticLayer*>(d)) continue;  // flattened: its children draw instead
            if (dynamic_cast<UiSnapshot*>(d)) continue;   // stands in for its subtree only when scaled
            if (batch) batch->Items.push_back({d, ctx});
            else if (world) world->push_back({d, ctx});
        }
        if (clipsChildren) {
            // Nested clips intersect: 0 to 100 with 80 to 130 leaves 80 to 100. Rectangles that do
            // not meet get a size of 0 rather than a negative one.
            if (ctx.Clipped) {
                const float x0 = std::max(ctx.Clip.x, childClip.x), y0 = std::max(ctx.Clip.y, childClip.y);
                const float x1 = std::min(ctx.Clip.x + ctx.Clip.w, childClip.x + childClip.w);
                const float y1 = std::min(ctx.Clip.y + ctx.Clip.h, childClip.y + childClip.h);
                childClip = {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
            }
            ctx.Clip = childClip;
            ctx.Clipped = true;
        }
        // A batch is only made where none is open, so `batch` stays valid while the subtree is
        // walked; nested canvases join their parent's batch.
        for (size_t i = 0; i < go.ChildCount(); ++i) Visit(go.Child(i), ctx, batch);
    }
};

// The sort must be stable, since the order of the walk decides between equal values.
void SortWorld(std::vector<DrawItem>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const DrawItem& a, const DrawItem& b) { return a.Item->SortingOrder < b.Item->SortingOrder; });
}

}  // namespace

// At x 50 with width 100, scale 2 and pivot 0.5, the rectangle is 200 wide and starts at -50.
Rect RectClip::UiRect() const {
    const Vec3 p = GetTransform().Position();
    const Vec3 s = GetTransform().LossyScale();
    const float w = Size.x * std::abs(s.x), h = Size.y * std::abs(s.y);
    return {p.x - Pivot.x * w, p.y - Pivot.y * h, w, h};
}

void CollectDrawList(App& app, DrawList& out, bool liveSubtrees) {
    out.Clear();
    std::vector<CanvasBatch> canvases;
    canvases.reserve(16);
    Walker w{&out.World, &canvases, false, nullptr, liveSubtrees};
    for (Scene* scene : {&app.ActiveScene(), &app.PersistentScene()}) {
        const auto& roots = scene->Roots();
        for (size_t i = 0; i < roots.size(); ++i) {
            w.Visit(*roots[i], DrawContext{}, nullptr);
        }
    }
    SortWorld(out.World);
    // On equal orders the walk order stands, so canvases of the persistent scene draw after those
    // of the active one.
    std::stable_sort(canvases.begin(), canvases.end(), [](const CanvasBatch& a, const CanvasBatch& b) {
        return a.Order < b.Order;
    });
    for (auto& c : canvases) out.Screen.insert(out.Screen.end(), c.Items.begin(), c.Items.end());
}

void CollectSubtree(GameObject& root, std::vector<DrawItem>& out) {
    out.clear();
    // Flattening makes the walk go through cached layers, so the layer being baked yields its
    // children and not its old picture.
    Walker w{&out, nullptr, true};
    w.Visit(root, DrawContext{}, nullptr);
    SortWorld(out);
}

// Starting with an open batch makes everything below `root` UI, even though its Canvas may lie
// further up. It also means the null `world` is not used.
void CollectUiSubtree(GameObject& root, std::vector<DrawItem>& out, const UiSnapshot* self) {
    out.clear();
    CanvasBatch batch;
    Walker w{nullptr, nullptr, false, self};
    w.Visit(root, DrawContext{}, &batch);
    out = std::move(batch.Items);
}

}  // namespace Engine
