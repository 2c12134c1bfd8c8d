/*
 * Builds shop popup parts as child objects and returns each new object, so callers can place more
 * under it or add components. Picture and Text are the base builders: Button is a Picture with a
 * click handler and an optional Text child, and Frame puts a Text heading on the shared popup
 * frame.
 */
#include "screens/shop/ShopWidgets.h"

#include "engine/core/GameObject.h"
#include "engine/ui/ButtonCaption.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Label.h"
#include "engine/ui/Tween.h"
#include "engine/ui/UiImage.h"
#include "screens/popup/PopupBase.h"
#include "screens/popup/PopupFrame.h"

namespace Screens::ShopWidgets {

using namespace Engine;

// The header's extern declaration gives this const external linkage; without it the name would be
// private to this file.
const Color Ink{0.36f, 0.2f, 0.1f, 1.f};

GameObject& Frame(GameObject& root, PopupBase& base, Vec2 size, const std::string& title) {
    GameObject& box = BuildPopupFrame(root, base, size);
    // Placed from the box's centre: a box 1000 high gets its heading at y = 375, 125 short of the
    // edge.
    auto& heading = Text(box, "Title", title, {size.x - 180.f, 70.f}, {0.f, size.y * 0.5f - 125.f, 0.f}, 46.f, true);
    heading.Get<Label>()->Color = Ink;
    return box;
}

GameObject& Button(GameObject& parent, const std::string& name, const std::string& sprite, Vec2 size, Vec3 position,
                   std::function<void()> onClick, const std::string& caption) {
    GameObject& b = Picture(parent, name, sprite, size, position);
    b.Add<Engine::Button>().OnClick.Subscribe(std::move(onClick));
    // An empty caption creates no "Text" child. The font follows the height: a button 100 high
    // gets size 42.
    if (!caption.empty())
        Text(b, "Text", caption, size, {}, size.y * 0.42f, true).Get<Label>()->Color =
            CaptionColourOn(sprite, {1.f, 0.97f, 0.9f, 1.f}, {0.2f, 0.1f, 0.05f, 1.f});
    return b;
}

GameObject& Picture(GameObject& parent, const std::string& name, const std::string& sprite, Vec2 size, Vec3 position) {
    GameObject& go = parent.CreateChild(name);
    go.transform.LocalPosition = position;
    auto& image = go.Add<UiImage>();
    image.SetSprite(sprite);
    image.Size = size;
    image.PreserveAspect = true;
    return go;
}

GameObject& Text(GameObject& parent, const std::string& name, const std::string& text, Vec2 size, Vec3 position,
                 float fontSize, bool bold) {
    GameObject& go = parent.CreateChild(name);
    go.transform.LocalPosition = position;
    auto& label = go.Add<Label>();
    label.SetText(text);
    label.Size = size;
    label.FontSize = fontSize;
    label.Bold = bold;
    return go;
}

}  // namespace Screens::ShopWidgets
