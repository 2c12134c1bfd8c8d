/*
 * Builds the in-game HUD in code and keeps its counters in step with the HUD manager. Build
 * creates the canvas, the top bar and the control pads, connects the buttons to the manager and
 * the input handler, then adds a GameHud component to the manager's own object and hands it the
 * counters. From then on the level and virus counters follow the manager's change event, while the
 * time is compared every frame. The component holds plain pointers to all of these objects and
 * owns none of them.
 */
#include "puzzle/view/GameHud.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/Drawable.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "puzzle/GameContext.h"
#include "puzzle/HudManager.h"
#include "puzzle/MainPlayInputHandler.h"
#include "puzzle/view/QzLabelValueIndicator.h"

#include <string>

namespace PuzzleView {
namespace {

using Engine::GameObject;
using Engine::Vec2;
using Engine::Vec3;

constexpr float ControlsY = -548.f;
constexpr Engine::Color Ink{1.f, 1.f, 1.f, 1.f};
constexpr Engine::Color Caption{0.72f, 0.86f, 1.f, 1.f};
constexpr Engine::Color Shadow{0.02f, 0.03f, 0.10f, 0.75f};

// Returns the main label only. The shadow is a sibling under the same parent, found later by its
// name, and its text is not set here.
Engine::Label& AddText(GameObject& parent, const char* name, Vec3 at, Vec2 size, float fontSize, bool bold,
                       Engine::Color color) {
    // A dark copy a little lower and to the right keeps the text readable on any backdrop.
    auto& shadowGo = parent.CreateChild(std::string(name) + "Shadow");
    shadowGo.transform.LocalPosition = at + Vec3{2.f, -3.f, 0.f};
    auto& shadow = shadowGo.Add<Engine::Label>();
    shadow.Size = size;
    shadow.FontSize = fontSize;
    shadow.Bold = bold;
    shadow.Color = Shadow;
    auto& go = parent.CreateChild(name);
    go.transform.LocalPosition = at;
    auto& label = go.Add<Engine::Label>();
    label.Size = size;
    label.FontSize = fontSize;
    label.Bold = bold;
    label.Color = color;
    return label;
}

// Keeps a text's shadow saying the same as the text.
class ShadowFollower : public Engine::Component {
public:
    Engine::Label* Text = nullptr;
    Engine::Label* ShadowLabel = nullptr;

protected:
    // Comparing first means the shadow's text is set only when it differs from the main one.
    void LateUpdate(const Engine::FrameTime&) override {
        if (Text && ShadowLabel && ShadowLabel->GetText() != Text->GetText()) ShadowLabel->SetText(Text->GetText());
    }
};

Engine::Label& AddShadowedText(GameObject& parent, const char* name, Vec3 at, Vec2 size, float fontSize, bool bold,
                               Engine::Color color) {
    Engine::Label& label = AddText(parent, name, at, size, fontSize, bold, color);
    auto& follower = label.GetGameObject().Add<ShadowFollower>();
    follower.Text = &label;
    // The suffix must match the one AddText uses, and the name must be unique under this parent,
    // or the wrong shadow or none is found. Captions and values can reuse their names because each
    // counter has its own parent.
    follower.ShadowLabel = parent.Find(std::string(name) + "Shadow")->Get<Engine::Label>();
    return label;
}

// One counter of the top bar: a dark plate with a caption, an icon and a number.
QzLabelValueIndicator& AddCounter(GameObject& bar, const char* name, const char* caption, const char* icon, float x,
                                  float width, int32_t increment) {
    auto& go = bar.CreateChild(name);
    go.transform.LocalPosition = {x, 0.f, 0.f};
    auto& plate = go.Add<Engine::Panel>();
    plate.SetSprite("panel_dark");
    plate.Size = {width, 96.f};
    plate.Color = {1.f, 1.f, 1.f, 0.92f};
    // The plate is only decoration, so it must not catch touches.
    plate.RaycastTarget = false;
    auto& counter = go.Add<QzLabelValueIndicator>();
    counter.IntIncrement = increment;
    // The icon is 40 wide, so a centre 30 in from the left edge leaves a margin of 10.
    const float iconX = -width / 2.f + 30.f;
    if (icon) {
        auto& iconGo = go.CreateChild("Icon");
        iconGo.transform.LocalPosition = {iconX, -12.f, 0.f};
        auto& img = iconGo.Add<Engine::UiImage>();
        img.SetSprite(icon);
        img.Size = {40.f, 40.f};
        img.PreserveAspect = true;
        img.RaycastTarget = false;
    }
    // With an icon the text moves right to make room for it; without one it stays centred on the
    // plate.
    const float textX = icon ? 18.f : 0.f;
    // Plates narrower than 180 get smaller digits so that longer numbers still fit.
    const float valueSize = width < 180.f ? 34.f : 38.f;
    counter.LabelText = &AddShadowedText(go, "Caption", {textX, 26.f, 0.f}, {width - 20.f, 30.f}, 21.f, true, Caption);
    counter.ValueText = &AddShadowedText(go, "Value", {textX, -14.f, 0.f}, {width - 20.f, 50.f}, valueSize, true, Ink);
    counter.SetLabelDisplay(caption);
    counter.SetValue(0, true);
    return counter;
}

Engine::Button& AddRoundButton(GameObject& parent, const char* name, const char* sprite, Vec3 at, float size) {
    auto& go = parent.CreateChild(name);
    go.transform.LocalPosition = at;
    // Unlike the plates and icons, this image keeps its raycast setting, because the button needs
    // it to receive presses.
    auto& img = go.Add<Engine::UiImage>();
    img.SetSprite(sprite);
    img.Size = {size, size};
    img.PreserveAspect = true;
    return go.Add<Engine::Button>();
}

}  // namespace

// The manager and the input handler are captured by pointer in the button listeners, which are not
// unsubscribed here, so both must outlive the buttons. A null input still draws the four pads, but
// pressing them does nothing.
GameHud& GameHud::Build(Engine::Scene& scene, Puzzle::HudManager& hud, Puzzle::MainPlayInputHandler* input) {
    auto& canvasGo = scene.Spawn("HudCanvas");
    canvasGo.Add<Engine::Canvas>().SortingOrder = 10;

    // Top bar: level, viruses left, seconds, pause.
    auto& bar = canvasGo.CreateChild("TopBar");
    bar.transform.LocalPosition = {0.f, TopBarY, 0.f};
    // The counters share a parent of their own, so they can be hidden together while the pause
    // button stays.
    auto& counters = bar.CreateChild("Counters");
    // Three plates between the left end and the pause button.
    const float left = -350.f, right = PauseX - 50.f, gap = 12.f;
    // Three plates and two gaps fill the span exactly: the first starts at left and the last ends
    // at right. That end is 50 short of the pause button's centre, and the button's half width is
    // 46, which leaves 4 units between them.
    const float width = (right - left - 2 * gap) / 3.f;
    auto centre = [&](int i) { return left + width / 2.f + i * (width + gap); };
    auto& level = AddCounter(counters, "TxtLevel", "LEVEL", nullptr, centre(0), width, 0);
    auto& virus = AddCounter(counters, "TxtVirus", "VIRUS", "red_enemy", centre(1), width, -1);
    auto& time = AddCounter(counters, "TxtTime", "TIME", "icon_timer", centre(2), width, 0);
    auto& pause = AddRoundButton(bar, "BtnPause", "btn_round", {PauseX, 0.f, 0.f}, 92.f);
    auto& pauseIcon = pause.GetGameObject().CreateChild("Icon");
    auto& pauseImg = pauseIcon.Add<Engine::UiImage>();
    pauseImg.SetSprite("icon_pause");
    pauseImg.Size = {46.f, 46.f};
    pauseImg.PreserveAspect = true;
    // The icon lies over the button and would otherwise take its touches.
    pauseImg.RaycastTarget = false;
    pause.OnClick.Subscribe([h = &hud] { h->OnClickPause(); });

    // On-screen controls: each press acts at once and starts its repeat until released.
    auto& controls = canvasGo.CreateChild("Controls");
    controls.transform.LocalPosition = {0.f, ControlsY, 0.f};
    struct Pad {
        const char* Name;
        const char* Sprite;
        float X;
    };
    // The order matters: the subscriptions below pick the buttons by index, 0 left, 1 right, 2
    // down and 3 rotate.
    const Pad pads[] = {{"BtnLeft", "btn_left", -272.f},
                        {"BtnRight", "btn_right", -106.f},
                        {"BtnDown", "btn_down", 106.f},
                        {"BtnRotate", "btn_rotate", 272.f}};
    Engine::Button* buttons[4] = {};
    for (int i = 0; i < 4; ++i) buttons[i] = &AddRoundButton(controls, pads[i].Name, pads[i].Sprite, {pads[i].X, 0.f, 0.f}, 150.f);
    if (input) {
        buttons[0]->OnPress.Subscribe([input] { input->OnMoveLeft(); });
        buttons[0]->OnRelease.Subscribe([input] { input->OnMoveLeftUp(); });
        buttons[1]->OnPress.Subscribe([input] { input->OnMoveRight(); });
        buttons[1]->OnRelease.Subscribe([input] { input->OnMoveRightUp(); });
        buttons[2]->OnPress.Subscribe([input] { input->OnMoveDown(); });
        buttons[2]->OnRelease.Subscribe([input] { input->OnMoveDownUp(); });
        // Rotation has no release listener, so a press makes a single call and nothing has to be
        // stopped afterwards.
        buttons[3]->OnPress.Subscribe([input] { input->OnMoveRotate(); });
    }

    // The component sits on the manager's object, not on the canvas. Its pointers are set only
    // after Add returns, so an Awake that runs inside Add sees no Hud yet, and Start has to bind
    // again.
    auto& drawing = hud.GetGameObject().Add<GameHud>();
    drawing.Hud = &hud;
    drawing.Level = &level;
    drawing.Virus = &virus;
    drawing.Time = &time;
    drawing.Counters = &counters;
    return drawing;
}

void GameHud::Awake() {
    MonoBase::Awake();
    bind();  // the HUD manager fills its labels in its own start, which may come first
}

// Called from both Awake and Start. It does nothing until Hud is set, and the flag then keeps it
// to one subscription, which ends with this component.
void GameHud::bind() {
    if (bound || !Hud) return;
    bound = true;
    labelsChanged = Puzzle::ScopedSubscription<>(Hud->OnLabelsChanged, [this] { refresh(false); });
}

void GameHud::Start() {
    bind();
    // Only the display is switched off: the subscription made by bind stays, and later changes are
    // still written to the hidden counters.
    if (Puzzle::GameContext::IsChallenge()) {
        if (Counters) Counters->SetActive(false);  // the match panel counts instead
        return;
    }
    // The first virus count appears at once; later changes go through the listener with false and
    // count toward the new value.
    refresh(true);
}

void GameHud::refresh(bool immediate) {
    if (!Hud) return;
    if (Level) Level->SetValue(Hud->TxtLevel);
    if (Virus) Virus->SetValue(Hud->TotalVirus, immediate);
}

// The time is polled, and the comparison with the last shown value limits the label to one update
// per change. It is set at once, without counting.
void GameHud::Update(const Engine::FrameTime&) {
    if (!Hud || !Time || Hud->TotalTime == shownTime) return;
    shownTime = Hud->TotalTime;
    Time->SetValue(shownTime, true);
}

}  // namespace PuzzleView
