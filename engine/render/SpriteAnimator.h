// Plays sprite-animation clips by name on the SpriteRenderer of the same object: frames at the
// clip's rate in game time, looping or holding the last frame.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/Event.h"

#include <string>
#include <string_view>

namespace Engine {

class SpriteRenderer;
struct SpriteClip;

class SpriteAnimator : public Component {
public:
    std::string DefaultClip;  // played at start when nothing else was asked for
    float Speed = 1.f;
    Event<> Finished;         // a clip that does not loop reached its last frame

    // Starts the clip from its first frame; playing the clip already playing goes on. False
    // (and one warning) for an unknown clip.
    bool Play(std::string_view clipName);
    void Stop() { playing = false; }
    bool IsPlaying() const { return playing; }
    const std::string& CurrentClip() const { return clipName; }
    int CurrentFrame() const { return frame; }

protected:
    void Start() override;
    void Update(const FrameTime& t) override;

private:
    void Show();
    const SpriteClip* Clip();
    std::string clipName;
    const SpriteClip* clip = nullptr;
    uint64_t clipGeneration = 0;
    float time = 0.f;
    int frame = 0;
    bool playing = false;
};

}  // namespace Engine
