/*
 * Builds the two nested objects of a popup and hands their tweens to the PopupBase, which plays
 * them when it opens. Both tweens are set to factor 0, so the first opening starts from invisible
 * and 0.6 size.
 */
#include "screens/popup/PopupFrame.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Tween.h"
#include "engine/ui/UiImage.h"
#include "screens/popup/PopupBase.h"

namespace Screens {

using namespace Engine;

GameObject& BuildPopupFrame(GameObject& root, PopupBase& base, Vec2 size, const std::string& panelSprite) {
    GameObject& dim = root.CreateChild("Dim");
    auto& shade = dim.Add<Panel>();
    shade.Size = {4000.f, 4000.f};  // covers the screen and keeps presses off what lies below
    shade.Color = {0.f, 0.f, 0.f, 0.6f};
    auto& fade = dim.Add<TweenAlpha>();
    fade.From = 0.f;
    fade.To = 1.f;
    fade.Duration = 0.25f;
    fade.SetFactor(0.f);
    base.TweenAlpha = &fade;

    // Being a child of the dim layer, the panel is switched off together with it.
    GameObject& box = dim.CreateChild("Box");
    auto& frame = box.Add<UiImage>();
    frame.SetSprite(panelSprite);
    frame.Size = size;
    auto& grow = box.Add<TweenScale>();
    grow.From = {0.6f, 0.6f, 1.f};
    grow.To = Vec3::One();
    grow.Duration = 0.3f;
    grow.Easing = Ease::BackOut;
    grow.SetFactor(0.f);
    base.TweenScale = &grow;
    dim.SetActive(false);
    return box;
}

}  // namespace Screens
