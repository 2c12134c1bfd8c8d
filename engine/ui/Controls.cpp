/*
 * Implements input-driven UI controls and a grid that places its children. Button tracks one
 * pointer from press to release and turns a release inside into a click, which Toggle uses to flip
 * its value. InputField edits UTF-8 text while it holds the single process-wide focus. ScrollView
 * keeps its content's local position within the overflow, measured from an origin taken once, and
 * drags, wheel steps and normalized positions end in Clamp. GridLayout recomputes positions when
 * its active children change.
 */
#include "engine/ui/Controls.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"

#include <algorithm>
#include <cmath>

namespace Engine {

// ---- Button -------------------------------------------------------------------------------

void Button::SetInteractable(bool value) {
    Interactable = value;
    if (!value && pressed) OnPointerCancel();
    ApplyTint();
}

void Button::ApplyTint() {
    UiImage* g = TargetGraphic ? TargetGraphic.Get() : GetComponent<UiImage>();
    if (!g) return;
    g->Color = !Interactable ? DisabledColor : pressed ? PressedColor : NormalColor;
}

void Button::OnPointerDown(const PointerEvent& e) {
    // The first pointer owns the press; a second finger is ignored until the button is up again.
    if (!Interactable || pressed) return;
    pressed = true;
    pointerId = e.PointerId;
    ApplyTint();
    OnPress.Raise();
}

void Button::OnPointerUp(const PointerEvent& e, bool inside) {
    if (!pressed || e.PointerId != pointerId) return;
    // State is cleared before the events, so a handler that cancels again finds nothing to do.
    // Interactable is read after OnRelease, whose listeners may have disabled the button.
    pressed = false;
    pointerId = -1;
    ApplyTint();
    OnRelease.Raise();
    if (inside && Interactable) Clicked();
}

void Button::OnPointerCancel() {
    if (!pressed) return;
    pressed = false;
    pointerId = -1;
    ApplyTint();
    OnRelease.Raise();
}

void Button::OnDisable() { OnPointerCancel(); }

// ---- Toggle -------------------------------------------------------------------------------

void Toggle::Start() {
    Button::Start();
    if (Checkmark) Checkmark->SetActive(isOn);
}

void Toggle::SetIsOn(bool value, bool notify) {
    const bool changed = value != isOn;
    isOn = value;
    if (Checkmark) Checkmark->SetActive(isOn);
    if (changed && notify) OnValueChanged.Raise(isOn);
}

void Toggle::Clicked() {
    SetIsOn(!isOn, true);
    Button::Clicked();
}

// ---- InputField ---------------------------------------------------------------------------

namespace {
Ref<InputField> focusedField;

// Counts the bytes that are not continuation bytes (10xxxxxx): C3 A9 is one code point.
size_t CodePoints(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
// Drops trailing continuation bytes and then the lead byte: E2 82 AC goes in three steps, stopping
// after E2.
void PopCodePoint(std::string& s) {
    while (!s.empty()) {
        const unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}
}  // namespace

InputField* InputField::Focused() { return focusedField.Get(); }

void InputField::SetText(std::string_view utf8) {
    std::string t(utf8);
    if (CharacterLimit > 0)
        while (CodePoints(t) > static_cast<size_t>(CharacterLimit)) PopCodePoint(t);
    // Unchanged text raises no event, so a listener that sets the same text again does not loop.
    if (t == text) return;
    text = std::move(t);
    Refresh();
    OnValueChanged.Raise(text);
}

void InputField::Focus() {
    if (!Interactable || focused) return;
    // The other field's Unfocus switches text input off, so it has to run before this field
    // switches it on.
    if (auto* other = focusedField.Get(); other && other != this) other->Unfocus();
    focused = true;
    focusedField = this;
    Input::SetTextInputActive(true);
}

void InputField::Unfocus() {
    if (!focused) return;
    focused = false;
    if (focusedField.Get() == this) {
        focusedField.Reset();
        Input::SetTextInputActive(false);
    }
    OnEndEdit.Raise(text);
}

void InputField::OnPointerDown(const PointerEvent&) { Focus(); }

void InputField::Update(const FrameTime&) {
    if (!focused) return;
    // Edits are gathered in a copy and handed to SetText once, however many keys the frame
    // brought. Backspaces are applied before the typed text.
    std::string t = text;
    for (Key k : Input::KeysDownThisFrame()) {
        if (k == Key::Backspace) PopCodePoint(t);
    }
    const std::string& typed = Input::TextThisFrame();
    for (size_t i = 0; i < typed.size();) {
        // Whole code points only, and none past the limit.
        const unsigned char c = static_cast<unsigned char>(typed[i]);
        // Length from the lead byte: E2 >> 4 is 14, so three bytes. A stray byte counts as one, so
        // the loop moves on.
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (CharacterLimit > 0 && CodePoints(t) >= static_cast<size_t>(CharacterLimit)) break;
        if (c >= 0x20 && c != 0x7F) t.append(typed, i, len);
        i += len;
    }
    // Committed before Return is handled, so OnEndEdit receives the text typed in this frame.
    SetText(t);
    for (Key k : Input::KeysDownThisFrame())
        if (k == Key::Return) {
            Unfocus();
            break;
        }
}

void InputField::Start() {
    if (TextLabel) TextLabel->KeepTail = true;  // a long line shows where typing goes on
    Refresh();
}

void InputField::Refresh() {
    if (TextLabel) TextLabel->SetText(text);
    if (PlaceholderLabel) PlaceholderLabel->GetGameObject().SetActive(text.empty());
}

// ---- ScrollView ---------------------------------------------------------------------------

void ScrollView::EnsureOrigin() {
    if (originSet || !Content) return;
    // The content starts with its top-left at the view's top-left.
    const UIElement* view = GetComponent<UIElement>();
    const UIElement* content = Content->Get<UIElement>();
    const Vec2 vs = view ? view->Size : Vec2{};
    const Vec2 cs = content ? content->Size : Vec2{};
    const Vec2 cp = content ? content->Pivot : Vec2{0.5f, 0.5f};
    const Vec2 vp = view ? view->Pivot : Vec2{0.5f, 0.5f};
    // Y points up. A 400x300 view with a centred pivot has left -200 and top 150; 400x800 content
    // with pivot (0.5, 1) then gets origin (0, 150).
    const float left = -vp.x * vs.x, top = (1.f - vp.y) * vs.y;
    origin = {Horizontal ? left + cp.x * cs.x : Content->transform.LocalPosition.x,
              Vertical ? top - (1.f - cp.y) * cs.y : Content->transform.LocalPosition.y};
    originSet = true;
}

Vec2 ScrollView::Overflow() const {
    const UIElement* view = GetComponent<UIElement>();
    const UIElement* content = Content ? Content->Get<UIElement>() : nullptr;
    if (!view || !content) return {};
    return {std::max(0.f, content->Size.x - view->Size.x), std::max(0.f, content->Size.y - view->Size.y)};
}

void ScrollView::Clamp() {
    if (!Content) return;
    EnsureOrigin();
    const Vec2 over = Overflow();
    Vec3& p = Content->transform.LocalPosition;
    // Showing what lies further right moves the content left, and showing what lies lower moves it
    // up, hence the opposite ranges. With 500 of vertical overflow and an origin of 150, y stays
    // within 150 to 650.
    if (Horizontal) p.x = std::clamp(p.x, origin.x - over.x, origin.x);
    else p.x = origin.x;
    if (Vertical) p.y = std::clamp(p.y, origin.y, origin.y + over.y);
    else p.y = origin.y;
}

Vec2 ScrollView::NormalizedPosition() const {
    if (!Content || !originSet) return {0.f, 1.f};
    const Vec2 over = Overflow();
    const Vec3 p = Content->transform.LocalPosition;
    // (0, 1) is the top-left end. With that overflow, y = 275 gives 1 - 125 / 500 = 0.75; an axis
    // without overflow reports its start.
    return {over.x > 0 ? (origin.x - p.x) / over.x : 0.f, over.y > 0 ? 1.f - (p.y - origin.y) / over.y : 1.f};
}

void ScrollView::SetNormalizedPosition(Vec2 n) {
    if (!Content) return;
    EnsureOrigin();
    const Vec2 over = Overflow();
    Content->transform.LocalPosition.x = origin.x - std::clamp(n.x, 0.f, 1.f) * over.x;
    Content->transform.LocalPosition.y = origin.y + (1.f - std::clamp(n.y, 0.f, 1.f)) * over.y;
    Clamp();
}

void ScrollView::ScrollBy(Vec2 d) {
    if (!Content) return;
    EnsureOrigin();
    Content->transform.LocalPosition.x += Horizontal ? d.x : 0.f;
    Content->transform.LocalPosition.y += Vertical ? d.y : 0.f;
    Clamp();
}

void ScrollView::BeginDrag(Vec2 at) {
    dragging = true;
    last = at;
}
void ScrollView::OnPointerDown(const PointerEvent& e) { BeginDrag(e.Position); }
void ScrollView::OnPointerMove(const PointerEvent& e) {
    if (!dragging) return;
    // Local moves follow the finger; the view's own scale divides them.
    const Vec3 s = GetTransform().LossyScale();
    // At a lossy scale of 0.5 a pointer move of 10 becomes 20 local units; a zero scale divides by
    // 1 instead.
    ScrollBy({(e.Position.x - last.x) / (s.x != 0.f ? s.x : 1.f), (e.Position.y - last.y) / (s.y != 0.f ? s.y : 1.f)});
    last = e.Position;
}
void ScrollView::OnPointerUp(const PointerEvent&, bool) { dragging = false; }
void ScrollView::OnScroll(Vec2 amount) { ScrollBy({-amount.x * WheelStep, -amount.y * WheelStep}); }

// ---- GridLayout ---------------------------------------------------------------------------

size_t GridLayout::Signature() const {
    const GameObject& go = GetGameObject();
    // An order-dependent hash of the active children's addresses. Adding, hiding or reordering
    // children changes it; new cell sizes, spacing or column counts do not, and need a call to
    // Relayout.
    size_t sig = 1469598103934665603ull;
    for (size_t i = 0; i < go.ChildCount(); ++i)
        if (go.Child(i).ActiveSelf()) sig = (sig ^ reinterpret_cast<size_t>(&go.Child(i))) * 1099511628211ull;
    return sig;
}

void GridLayout::Relayout() {
    GameObject& go = GetGameObject();
    std::vector<GameObject*> items;
    for (size_t i = 0; i < go.ChildCount(); ++i)
        if (go.Child(i).ActiveSelf()) items.push_back(&go.Child(i));
    // Stored before the early return, so an empty grid is not laid out again each frame.
    lastSignature = Signature();
    if (items.empty()) return;
    const int n = static_cast<int>(items.size());
    const int cols = Columns > 0 ? std::min(Columns, n) : n;
    const int rows = (n + cols - 1) / cols;
    const float totalH = rows * CellSize.y + (rows - 1) * Spacing.y;
    for (int i = 0; i < n; ++i) {
        const int r = i / cols, c = i % cols;
        const int inRow = std::min(cols, n - r * cols);  // a short last row stays centred
        const float rowW = inRow * CellSize.x + (inRow - 1) * Spacing.x;
        // Cell centres about the grid's own origin. With cells of 100 and spacing 10 a full row of
        // three sits at -110, 0 and 110, while a single item in the last row sits at 0.
        const float x = -rowW * 0.5f + CellSize.x * 0.5f + c * (CellSize.x + Spacing.x);
        const float y = totalH * 0.5f - CellSize.y * 0.5f - r * (CellSize.y + Spacing.y);
        items[static_cast<size_t>(i)]->transform.LocalPosition.x = x;
        items[static_cast<size_t>(i)]->transform.LocalPosition.y = y;
    }
}

void GridLayout::LateUpdate(const FrameTime&) {
    if (Signature() != lastSignature) Relayout();
}

}  // namespace Engine
