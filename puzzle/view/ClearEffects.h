// The rewards of a clear, on game time: a burst of particles in the cleared colour and a short
// flash on every cleared cell, viruses popping with a squash, the batch's points rising from
// its cells, and a call-out for cascades ("x2", "x3" ...). It only listens: the rules never
// wait for it, so pausing and the headless mode stay exact.
#pragma once
#include "engine/core/Ref.h"
#include "puzzle/PuzzleEvents.h"
#include "services/framework/MonoBase.h"

#include <vector>

namespace Engine {
class GameObject;
class Label;
class SpriteRenderer;
}  // namespace Engine

namespace Puzzle {
class LayoutGrid;
}

namespace PuzzleView {

class ClearEffects : public Tavri::MonoBase {
public:
    static constexpr int ParticlesPerCell = 6;
    static constexpr float ParticleSeconds = 0.55f, FlashSeconds = 0.16f, SquashSeconds = 0.22f;
    static constexpr float PointsSeconds = 0.9f, CallOutSeconds = 1.0f;

    Puzzle::LayoutGrid* Grid = nullptr;
    Engine::GameObject* Canvas = nullptr;  // the UI canvas that holds the points and call-outs

    // What is on screen now, for tests.
    int LiveParticles() const;
    int LiveLabels() const;
    const Engine::Label* LastCallOut() const { return lastCallOut; }

    void OnCleared(const Puzzle::ClearedBatch& batch);

protected:
    void Awake() override;
    void Update(const Engine::FrameTime& t) override;

private:
    enum class Kind { Particle, Flash, Squash, Points, CallOut };
    struct Effect {
        Kind What;
        Engine::GameObject* Object;
        Engine::Vec2 Velocity;
        float Age = 0.f, Life = 1.f;
        Engine::Vec3 BaseScale;
    };
    Engine::GameObject& spawnSprite(const char* name, const std::string& sprite, Engine::Vec3 at, Engine::Color colour, int order);
    Engine::Label& spawnLabel(const std::string& text, Engine::Vec2 ui, float size, Engine::Color colour);
    std::vector<Effect> effects;
    const Engine::Label* lastCallOut = nullptr;
    Puzzle::ScopedSubscription<const Puzzle::ClearedBatch&> cleared;
};

// The colour of a tile colour's effects.
Engine::Color EffectColour(std::string_view colour);

}  // namespace PuzzleView
