/*
 * Moves a factor between 0 and 1 over time and applies its eased value to alpha, position or
 * scale. Play sets the direction and shows the current factor at once; Update then advances it
 * until it reaches the end, stops and raises Finished. Subclasses supply only Apply, which blends
 * From and To.
 */
#include "engine/ui/Tween.h"

#include "engine/core/GameObject.h"
#include "engine/render/Drawable.h"

#include <tweeny/easing.h>

#include <algorithm>

namespace Engine {

float Evaluate(Ease ease, float t) {
    t = std::clamp(t, 0.f, 1.f);
    using namespace tweeny;
    switch (ease) {
    case Ease::Linear: return easing::linear.run(t, 0.f, 1.f);
    case Ease::QuadIn: return easing::quadraticIn.run(t, 0.f, 1.f);
    case Ease::QuadOut: return easing::quadraticOut.run(t, 0.f, 1.f);
    case Ease::QuadInOut: return easing::quadraticInOut.run(t, 0.f, 1.f);
    case Ease::CubicOut: return easing::cubicOut.run(t, 0.f, 1.f);
    case Ease::SineInOut: return easing::sinusoidalInOut.run(t, 0.f, 1.f);
    case Ease::BackIn: return easing::backIn.run(t, 0.f, 1.f);
    case Ease::BackOut: return easing::backOut.run(t, 0.f, 1.f);
    case Ease::BounceOut: return easing::bounceOut.run(t, 0.f, 1.f);
    case Ease::ElasticOut: return easing::elasticOut.run(t, 0.f, 1.f);
    }
    return t;
}

void Tweener::Play(bool forward) {
    direction = forward ? 1 : -1;
    // Without a duration the tween jumps to its end and finishes inside this call.
    if (Duration <= 0.f) factor = forward ? 1.f : 0.f;
    Sample();
    if ((forward && factor >= 1.f) || (!forward && factor <= 0.f)) {
        // Cleared before Finished is raised, so a listener can call Play again without its new
        // direction being overwritten.
        direction = 0;
        Finished.Raise();
    }
}

void Tweener::SetFactor(float f) {
    factor = std::clamp(f, 0.f, 1.f);
    // Stops without raising Finished, even when the factor lands on an end.
    direction = 0;
    Sample();
}

void Tweener::Sample() {
    // Ends are exact: an overshooting curve must not leave a popup at 0.99 alpha.
    const float e = factor <= 0.f ? 0.f : factor >= 1.f ? 1.f : Evaluate(Easing, factor);
    Apply(e);
}

void Tweener::Update(const FrameTime& t) {
    if (direction == 0) return;
    const float dt = IgnoreTimeScale ? t.UnscaledDeltaTime : t.DeltaTime;
    // With a Duration of 0.3, a frame of 0.03 s moves the factor by 0.1.
    factor = std::clamp(factor + direction * dt / std::max(Duration, 1e-6f), 0.f, 1.f);
    Sample();
    if ((direction > 0 && factor >= 1.f) || (direction < 0 && factor <= 0.f)) {
        direction = 0;
        Finished.Raise();
    }
}

// Until the first Apply has found or added the group, this reads From.
float TweenAlpha::Value() const { return group ? group->Alpha : From; }

void TweenAlpha::Apply(float e) {
    if (!group) {
        group = GetComponent<CanvasGroup>();
        if (!group) group = &GetGameObject().Add<CanvasGroup>();
    }
    group->Alpha = From + (To - From) * e;
}

void TweenPosition::Apply(float e) { GetTransform().LocalPosition = From + (To - From) * e; }

void TweenScale::Apply(float e) { GetTransform().LocalScale = From + (To - From) * e; }

}  // namespace Engine
