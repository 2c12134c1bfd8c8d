// The UI's controls. Each sits on an object whose UIElement (usually a UiImage) takes the
// pointer; any pointer presses them, the mouse or a finger.
//   Button      press, release and click (released over it); a disabled button ignores
//               pointers and shows its disabled colour
//   Toggle      a button that flips IsOn and shows or hides its check mark
//   InputField  focused by a press, takes typed text (SDL text input), Backspace and Return
//   ScrollView  drags or wheels its Content inside its clipped viewport
//   GridLayout  places its active children in rows of cells, again whenever they change
#pragma once
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/ui/UIElement.h"

#include <string>
#include <string_view>

namespace Engine {

class GameObject;
class Label;
class UiImage;

class Button : public PointerHandler {
public:
    Event<> OnClick;
    Event<> OnPress;
    Event<> OnRelease;
    // The picture tinted by state; the UiImage on the same object when not set.
    Ref<UiImage> TargetGraphic;
    Engine::Color NormalColor = Engine::Color::White();
    Engine::Color PressedColor{0.78f, 0.78f, 0.78f, 1.f};
    Engine::Color DisabledColor{0.55f, 0.55f, 0.55f, 0.6f};

    bool IsPressed() const { return pressed; }
    void SetInteractable(bool value);

    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e, bool inside) override;
    void OnPointerCancel() override;

protected:
    void Start() override { ApplyTint(); }
    void OnDisable() override;
    void ApplyTint();
    virtual void Clicked() { OnClick.Raise(); }

private:
    bool pressed = false;
    int pointerId = -1;
};

class Toggle : public Button {
public:
    Ref<GameObject> Checkmark;
    Event<bool> OnValueChanged;

    bool IsOn() const { return isOn; }
    void SetIsOn(bool value, bool notify = true);

protected:
    void Start() override;
    void Clicked() override;

private:
    bool isOn = false;
};

class InputField : public PointerHandler {
public:
    Ref<Label> TextLabel;         // shows the text
    Ref<Label> PlaceholderLabel;  // shown while the text is empty
    int CharacterLimit = 0;       // code points; 0: no limit
    Event<const std::string&> OnValueChanged;
    Event<const std::string&> OnEndEdit;  // Return, or focus lost

    const std::string& GetText() const { return text; }
    void SetText(std::string_view utf8);
    bool IsFocused() const { return focused; }
    void Focus();
    void Unfocus();

    void OnPointerDown(const PointerEvent& e) override;
    bool YieldsDragToScroll() const override { return false; }

    // The focused field, if any (a press elsewhere takes the focus away).
    static InputField* Focused();

protected:
    void Start() override;
    void Update(const FrameTime& t) override;
    void OnDisable() override { Unfocus(); }

private:
    void Refresh();
    std::string text;
    bool focused = false;
};

class ScrollView : public PointerHandler {
public:
    Ref<GameObject> Content;  // moved inside this object's rectangle; its UIElement gives its size
    bool Vertical = true;
    bool Horizontal = false;
    float WheelStep = 60.f;   // UI units per wheel notch

    // 0..1 along each axis: (0, 1) is the top-left of the content.
    Vec2 NormalizedPosition() const;
    void SetNormalizedPosition(Vec2 position);
    void ScrollBy(Vec2 delta);

    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerMove(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e, bool inside) override;
    void OnScroll(Vec2 amount) override;
    // Starts a drag handed over by a control inside the view.
    void BeginDrag(Vec2 at);

private:
    Vec2 Overflow() const;  // how far the content can move on each axis
    void Clamp();
    bool dragging = false;
    Vec2 last;
    Vec2 origin;  // content position at scroll (0, 1)
    bool originSet = false;
    void EnsureOrigin();
};

class GridLayout : public Component {
public:
    Vec2 CellSize{160.f, 80.f};
    Vec2 Spacing{16.f, 16.f};
    int Columns = 0;  // 0: a single row of every active child

    // Places the active children now, centred on this object.
    void Relayout();

protected:
    void Start() override { Relayout(); }
    void LateUpdate(const FrameTime&) override;

private:
    size_t Signature() const;
    size_t lastSignature = 0;
};

}  // namespace Engine
