/*
 * Builds a modal question from its options and runs the matching answer. The buttons' lambdas own
 * copies of the callbacks and hold the root and the field by Ref, because they run long after
 * OpenStandInDialog has returned. Its canvas is found by name in the active scene, so dialogs and
 * full-screen adverts share one.
 */
#include "screens/services/StandInDialog.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/popup/PopupBase.h"

namespace Screens {

namespace W = ScreenWidgets;

Engine::GameObject& OverlayCanvas() {
    auto& app = Engine::App::Current();
    if (auto* found = app.ActiveScene().Find("ServicesOverlay")) return *found;
    auto& canvas = W::Canvas(app.ActiveScene(), false, 500);
    canvas.Name = "ServicesOverlay";
    return canvas;
}

void OpenStandInDialog(StandInDialogOptions dialog) {
    auto& root = OverlayCanvas().CreateChild(dialog.Name);
    auto& base = root.Add<PopupBase>();
    const bool hasField = !dialog.FieldHint.empty();
    auto& box = W::PopupFrame(root, base, {620.f, hasField ? 700.f : 640.f}, dialog.Title);
    auto& message = W::Text(box, "Message", dialog.Message, {500.f, 170.f}, {0.f, 110.f, 0.f}, 30.f, false, W::Ink);
    message.Wrap = true;

    // Stays empty when there is no field; OnAccept then gets an empty text.
    Engine::Ref<Engine::InputField> field;
    if (hasField) {
        auto& fieldObject = W::Picture(box, "Field", "panel_row", {460.f, 86.f}, {0.f, -20.f, 0.f}, false);
        auto& input = fieldObject.Add<Engine::InputField>();
        input.TextLabel = &W::Text(fieldObject, "Text", "", {420.f, 70.f}, {}, 36.f, true, W::Ink);
        input.PlaceholderLabel = &W::Text(fieldObject, "Placeholder", dialog.FieldHint, {420.f, 70.f}, {}, 32.f, false,
                                          Engine::Color{0.55f, 0.45f, 0.38f, 1.f});
        input.CharacterLimit = dialog.FieldLimit;
        input.SetText(dialog.Field);
        field = &input;
    }
    Engine::Ref<Engine::GameObject> self = &root;
    auto close = [self] {
        if (auto* go = self.Get()) {
            if (auto* popup = go->Get<PopupBase>()) popup->Hide();
            // Destroyed a little after CloseDelay, so that the popup can finish closing first.
            Engine::App::Current().Destroy(go, PopupBase::CloseDelay + 0.05f);
        }
    };
    auto accept = dialog.OnAccept;
    auto cancel = dialog.OnCancel;
    // The field reaches down to about -63, so the buttons move lower to clear it: at -140 their
    // top edge is at -94.
    const float y = hasField ? -140.f : -80.f;
    // Both inside the frame's visible inside (about 490 wide in a 620 box).
    W::Button(box, "Accept", "btn_green", {220.f, 92.f}, {-118.f, y, 0.f}, [close, accept, field] {
        ScreenSounds::Click();
        const std::string text = field ? field->GetText() : std::string();
        // Asked before closing, so a refused text stays in the field for correction. With no
        // OnAccept the dialog simply closes.
        if (accept && !accept(text)) return;
        close();
    }, dialog.Accept);
    W::Button(box, "Cancel", "btn_grey", {220.f, 92.f}, {118.f, y, 0.f}, [close, cancel] {
        ScreenSounds::Click();
        // Closing comes first here, so OnCancel may open another dialog.
        close();
        if (cancel) cancel();
    }, dialog.Cancel);
    base.Show();
}

}  // namespace Screens
