// Alpha, position and scale tweens. Each runs a factor between 0 (From) and 1 (To) over
// Duration seconds with an easing curve; PlayForward heads for 1 and PlayBackward for 0 from
// wherever the factor stands, so a popup closed while opening turns back smoothly. A tween
// only moves while its object is active. By default tweens run on real time, so UI still
// animates while the game's time scale is 0.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace Engine {

class CanvasGroup;

enum class Ease { Linear, QuadIn, QuadOut, QuadInOut, CubicOut, SineInOut, BackIn, BackOut, BounceOut, ElasticOut };

// The eased value of t in 0..1 (tweeny's curves).
float Evaluate(Ease ease, float t);

class Tweener : public Component {
public:
    float Duration = 0.3f;
    Ease Easing = Ease::QuadOut;
    bool IgnoreTimeScale = true;
    Event<> Finished;  // reached the end it was heading for

    void PlayForward() { Play(true); }
    void PlayBackward() { Play(false); }
    void Play(bool forward);
    // Jumps to a factor and shows it; stops the tween.
    void SetFactor(float factor);
    float Factor() const { return factor; }
    bool IsPlaying() const { return direction != 0; }
    // +1 forward, -1 backward, 0 stopped.
    int Direction() const { return direction; }
    // Shows the current factor.
    void Sample();

protected:
    void Update(const FrameTime& t) override;
    virtual void Apply(float eased) = 0;

private:
    float factor = 0.f;
    int direction = 0;
};

// Fades its object's subtree through a CanvasGroup (added when missing).
class TweenAlpha : public Tweener {
public:
    float From = 0.f, To = 1.f;
    float Value() const;

protected:
    void Apply(float eased) override;

private:
    Ref<CanvasGroup> group;
};

class TweenPosition : public Tweener {
public:
    Vec3 From, To;  // local positions

protected:
    void Apply(float eased) override;
};

class TweenScale : public Tweener {
public:
    Vec3 From{0.7f, 0.7f, 1.f}, To = Vec3::One();

protected:
    void Apply(float eased) override;
};

}  // namespace Engine
