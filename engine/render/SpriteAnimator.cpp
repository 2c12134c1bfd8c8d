/*
 * Turns accumulated game time into a frame index and hands that frame's sprite name to the
 * SpriteRenderer. Play resets the clock and resolves the clip, Update advances it, and Show pushes
 * the name. The clip pointer is looked up again when the collection's generation moves.
 */
#include "engine/render/SpriteAnimator.h"

#include "engine/core/GameObject.h"
#include "engine/render/SpriteCollection.h"
#include "engine/render/SpriteRenderer.h"

#include <cmath>

namespace Engine {

const SpriteClip* SpriteAnimator::Clip() {
    if (clipName.empty()) return nullptr;
    if (clipGeneration != SpriteCollection::Generation() || !clip) {
        clip = SpriteCollection::FindClip(clipName);
        clipGeneration = SpriteCollection::Generation();
    }
    return clip;
}

bool SpriteAnimator::Play(std::string_view name) {
    if (name == clipName && playing) return true;
    clipName = std::string(name);
    clip = nullptr;
    time = 0.f;
    frame = 0;
    playing = Clip() != nullptr;
    if (playing) Show();
    return playing;
}

void SpriteAnimator::Start() {
    if (clipName.empty() && !DefaultClip.empty()) Play(DefaultClip);
}

void SpriteAnimator::Update(const FrameTime& t) {
    if (!playing) return;
    const SpriteClip* c = Clip();
    if (!c || c->Frames.empty()) return;
    time += t.DeltaTime * Speed;
    const int count = static_cast<int>(c->Frames.size());
    // With 4 frames at 10 fps, time 0.55 gives f = 5: a looping clip shows frame 1, any other
    // holds frame 3 and stops.
    int f = static_cast<int>(std::floor(time * c->Fps));
    if (c->Loop) {
        f %= count;
        // A negative Speed makes the remainder negative; -1 of 4 becomes 3.
        if (f < 0) f += count;
    } else if (f >= count) {
        f = count - 1;
        playing = false;
    }
    if (f != frame || !playing) {
        frame = f;
        Show();
    }
    // Raised last, so a handler may call Play without its new state being overwritten here.
    if (!playing) Finished.Raise();
}

void SpriteAnimator::Show() {
    const SpriteClip* c = Clip();
    if (!c || c->Frames.empty()) return;
    if (auto* sr = GetComponent<SpriteRenderer>()) sr->SetSprite(c->Frames[static_cast<size_t>(frame) % c->Frames.size()]);
}

}  // namespace Engine
