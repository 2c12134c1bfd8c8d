/*
 * Builds screen pieces as trees of game objects: a child is created under the given parent, placed
 * relative to it, then given its image or label. Picture and Text are the base, and both kinds of
 * button and the popup's title are made from them. Callers get a reference to adjust further, not
 * an object to own.
 */
#include "screens/flow/ScreenWidgets.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/Drawable.h"
#include "engine/ui/ButtonCaption.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Label.h"
#include "engine/ui/Tween.h"
#include "engine/ui/UiImage.h"
#include "screens/popup/PopupBase.h"
#include "screens/popup/PopupFrame.h"
#include <algorithm>

namespace Screens::ScreenWidgets {

using namespace Engine;

const Color Ink{0.36f, 0.2f, 0.1f, 1.f};
const Color Cream{1.f, 0.97f, 0.9f, 1.f};
const Color Gold{1.f, 0.84f, 0.3f, 1.f};
const Color ButtonInk{0.2f, 0.1f, 0.05f, 1.f};

GameObject& Canvas(Scene& scene, bool backdrop, int sortingOrder) {
    GameObject& canvas = scene.Spawn("Canvas");
    // The Engine:: prefix is needed because this function's own name hides the component type.
    canvas.Add<Engine::Canvas>().SortingOrder = sortingOrder;
    if (backdrop) {
        GameObject& bg = canvas.CreateChild("Background");
        auto& image = bg.Add<UiImage>();
        image.SetSprite("bg_menu");
        image.Size = {720.f, 1280.f};
        image.RaycastTarget = false;
        image.CoverScreen = true;
    }
    return canvas;
}

GameObject& Picture(GameObject& parent, const std::string& name, const std::string& sprite, Vec2 size, Vec3 position,
                    bool preserveAspect) {
    GameObject& go = parent.CreateChild(name);
    go.transform.LocalPosition = position;
    auto& image = go.Add<UiImage>();
    image.SetSprite(sprite);
    image.Size = size;
    image.PreserveAspect = preserveAspect;
    return go;
}

// Returns the label rather than its object, so a caller can go on to set Wrap, for instance, and
// still reach the object through GetGameObject.
Label& Text(GameObject& parent, const std::string& name, const std::string& text, Vec2 size, Vec3 position,
            float fontSize, bool bold, Color color) {
    GameObject& go = parent.CreateChild(name);
    go.transform.LocalPosition = position;
    auto& label = go.Add<Label>();
    label.SetText(text);
    label.Size = size;
    label.FontSize = fontSize;
    label.Bold = bold;
    label.Color = color;
    return label;
}

// The face takes the size given without keeping the sprite's aspect. A 300 by 100 button gets a
// caption box 240 wide (300 - 60) with font size 40, raised by 4; a 100 by 100 one gets 50, as the
// box is at least half the width. An empty caption makes no "Text" child.
GameObject& Button(GameObject& parent, const std::string& name, const std::string& sprite, Vec2 size, Vec3 position,
                   std::function<void()> onClick, const std::string& caption) {
    GameObject& b = Picture(parent, name, sprite, size, position, false);
    b.Add<Engine::Button>().OnClick.Subscribe(std::move(onClick));
    if (!caption.empty())
        // Kept off the rounded ends: the caption shrinks before it reaches them.
        Text(b, "Text", caption, {std::max(size.x * 0.5f, size.x - size.y * 0.6f), size.y}, {0.f, size.y * 0.04f, 0.f},
             size.y * 0.4f, true, Engine::CaptionColourOn(sprite, Cream, ButtonInk, CaptionContrast));
    return b;
}

GameObject& IconButton(GameObject& parent, const std::string& name, const std::string& icon, float size, Vec3 position,
                       std::function<void()> onClick, const std::string& background) {
    GameObject& b = Picture(parent, name, background, {size, size}, position, true);
    b.Add<Engine::Button>().OnClick.Subscribe(std::move(onClick));
    auto& iconObject = Picture(b, "Icon", icon, {size * 0.56f, size * 0.56f}, {0.f, size * 0.03f, 0.f});
    // The icon lies over the face, so it must not take the click meant for the Button component on
    // its parent.
    iconObject.Get<UiImage>()->RaycastTarget = false;
    return b;
}

GameObject& PopupFrame(GameObject& root, PopupBase& base, Vec2 size, const std::string& title) {
    GameObject& box = BuildPopupFrame(root, base, size);
    // A 600 by 800 box gets a title 420 wide, centred 290 above its middle; the box must be wider
    // than 180 to leave the title any room.
    Text(box, "Title", title, {size.x - 180.f, 70.f}, {0.f, size.y * 0.5f - 110.f, 0.f}, 46.f, true, Ink);
    return box;
}

}  // namespace Screens::ScreenWidgets
