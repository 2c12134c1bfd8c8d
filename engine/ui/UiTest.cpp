/*
 * Plays user input into a running app by injecting events and stepping frames, so that the normal
 * dispatch handles them. Names are resolved by Find, turned into a point by Centre, and checked by
 * IsClickable with the same HitTest that real presses use. The actions built on these return
 * false, without injecting anything, when their target fails the check.
 */
#include "engine/ui/UiTest.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Label.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UIElement.h"

namespace Engine {

// Tries the narrowest meaning first, and the active scene before the persistent one, so a
// duplicate name resolves to the active scene's object unless app.Find already matched.
GameObject* UiTest::Find(App& app, std::string_view pathOrName) {
    if (GameObject* go = app.Find(pathOrName)) return go;
    if (GameObject* go = app.ActiveScene().FindDeep(pathOrName)) return go;
    if (GameObject* go = app.PersistentScene().FindDeep(pathOrName)) return go;
    // "Popup/Yes": the first segment anywhere, the rest as a path below it.
    const size_t slash = pathOrName.find('/');
    // A plain name has had all its lookups by now, and a leading slash leaves no first segment to
    // search for.
    if (slash == std::string_view::npos || slash == 0) return nullptr;
    const std::string_view first = pathOrName.substr(0, slash), rest = pathOrName.substr(slash + 1);
    for (Scene* scene : {&app.ActiveScene(), &app.PersistentScene()})
        if (GameObject* top = scene->FindDeep(first))
            if (GameObject* go = top->Find(rest)) return go;
    return nullptr;
}

// Empty when the object is missing, inactive through itself or a parent, or has no UIElement.
std::optional<Vec2> UiTest::Centre(App& app, std::string_view pathOrName) {
    GameObject* go = Find(app, pathOrName);
    if (!go || !go->ActiveInHierarchy()) return std::nullopt;
    auto* el = go->Get<UIElement>();
    if (!el) return std::nullopt;
    const Rect r = el->UiRect();
    return Vec2{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
}

// A button whose label is on top passes, since the climb from the label reaches the button. The
// label passes as well, because its handler may sit on a parent.
bool UiTest::IsClickable(App& app, std::string_view pathOrName) {
    GameObject* go = Find(app, pathOrName);
    auto c = Centre(app, pathOrName);
    if (!go || !c) return false;
    const UiHit hit = UISystem::HitTest(app, *c);
    if (!hit.Element || !hit.Handler) return false;
    // The hit must be the object itself or inside it.
    for (GameObject* g = &hit.Element->GetGameObject(); g; g = g->Parent())
        if (g == go) return true;
    return false;
}

namespace {
// Mouse and touch get separate ids, so a press with one must be moved and released with the same
// touch value.
int IdFor(bool touch) { return touch ? 1 : 0; }
}  // namespace

void UiTest::PointerDown(App& app, Vec2 at, bool touch) {
    Input::InjectPointer({PointerPhase::Down, IdFor(touch), at, touch, {}});
    app.Step(FrameTime);
}
void UiTest::PointerMove(App& app, Vec2 at, bool touch) {
    Input::InjectPointer({PointerPhase::Move, IdFor(touch), at, touch, {}});
    app.Step(FrameTime);
}
void UiTest::PointerUp(App& app, Vec2 at, bool touch) {
    Input::InjectPointer({PointerPhase::Up, IdFor(touch), at, touch, {}});
    app.Step(FrameTime);
}

bool UiTest::PressDown(App& app, std::string_view pathOrName, bool touch) {
    if (!IsClickable(app, pathOrName)) return false;
    // Centre can be dereferenced because IsClickable has just found it non-empty.
    PointerDown(app, *Centre(app, pathOrName), touch);
    return true;
}

// Only needs a centre, not a clickable object: the event goes to whatever was pressed, so a drag
// can end over something covered.
bool UiTest::Release(App& app, std::string_view pathOrName, bool touch) {
    auto c = Centre(app, pathOrName);
    if (!c) return false;
    PointerUp(app, *c, touch);
    return true;
}

bool UiTest::Click(App& app, std::string_view pathOrName, bool touch) {
    if (!IsClickable(app, pathOrName)) return false;
    // Taken once, before the press, so the release lands on the same point even if the press moves
    // or hides the object.
    const Vec2 c = *Centre(app, pathOrName);
    PointerDown(app, c, touch);
    PointerUp(app, c, touch);
    return true;
}

// The click comes first to give the field the focus; without it the text has no chosen target.
bool UiTest::Type(App& app, std::string_view pathOrName, std::string_view utf8) {
    if (!Click(app, pathOrName)) return false;
    Input::InjectText(utf8);
    app.Step(FrameTime);
    return true;
}

void UiTest::PressKey(App& app, Key key) {
    Input::InjectKey(key, true);
    // The step between the two events gives the app one frame with the key held.
    app.Step(FrameTime);
    Input::InjectKey(key, false);
    app.Step(FrameTime);
}

// Unlike Centre, does not require the object to be active or to have a UIElement. Empty means no
// object or no Label, which differs from a Label with empty text.
std::optional<std::string> UiTest::LabelText(App& app, std::string_view pathOrName) {
    GameObject* go = Find(app, pathOrName);
    if (!go) return std::nullopt;
    if (auto* l = go->GetInChildren<Label>(true)) return l->GetText();
    return std::nullopt;
}

}  // namespace Engine
