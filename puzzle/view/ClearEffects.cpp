/*
 * Turns a cleared batch into short-lived sprites and labels, then animates and destroys them.
 * Awake prepares the shared spark sprite and subscribes to the cleared event; OnCleared creates
 * the objects and stores one record for each in effects; Update ages the records, poses each
 * object by its kind and removes both when the life is over. That list is the only route from
 * creation to removal, so an object spawned without a record would stay on screen. The records
 * hold raw pointers that are used every frame, so nothing else may destroy an object before its
 * record ends.
 */
#include "puzzle/view/ClearEffects.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteCollection.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Label.h"
#include "puzzle/LayoutGrid.h"
#include "puzzle/view/GameTileDisplay.h"
#include "puzzle/view/PresentedGameScene.h"

#include <algorithm>
#include <cmath>

namespace PuzzleView {

namespace {

// A soft round spark, white for tinting; made once.
void EnsureSpark() {
    // Sprites are registered globally by name, so a later Awake finds this one and skips the
    // drawing.
    if (Engine::SpriteCollection::Find("fx_spark")) return;
    constexpr int N = 32;
    Engine::Bitmap b(N, N, {255, 255, 255, 0});
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const float dx = (x + 0.5f) / N * 2.f - 1.f, dy = (y + 0.5f) / N * 2.f - 1.f;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float a = std::clamp(1.f - d, 0.f, 1.f);
            // Only alpha is written, as the fill is already white. The factor 2.2 keeps the core
            // opaque out to d = 1 - 1 / 2.2, about 0.55, and the rest fades to nothing at d = 1: d
            // = 0.75 gives a = 0.25 and an alpha of 140.
            b.Rgba[static_cast<size_t>(y * N + x) * 4 + 3] = static_cast<uint8_t>(255.f * std::min(1.f, a * 2.2f));
        }
    Engine::SpriteCollection::Register("fx_spark", std::move(b), {0.5f, 0.5f}, static_cast<float>(N));
}

// A hash of the batch and the cell, not the game's random source: effects never change the game.
float Jitter(unsigned seed) {
    // Unsigned arithmetic wraps by definition, so one seed gives the same value on every run, from
    // 0 to 0.9999 in steps of 0.0001.
    seed ^= seed >> 16;
    seed *= 0x7feb352du;
    seed ^= seed >> 15;
    seed *= 0x846ca68bu;
    seed ^= seed >> 16;
    return static_cast<float>(seed % 10000u) / 10000.f;
}

}  // namespace

// An unknown colour gives white, which leaves the spark untinted.
Engine::Color EffectColour(std::string_view colour) {
    if (colour == "red") return {1.f, 0.33f, 0.36f, 1.f};
    if (colour == "blue") return {0.36f, 0.62f, 1.f, 1.f};
    if (colour == "yellow") return {1.f, 0.86f, 0.3f, 1.f};
    return {1.f, 1.f, 1.f, 1.f};
}

void ClearEffects::Awake() {
    MonoBase::Awake();
    EnsureSpark();
    cleared = Puzzle::ScopedSubscription<const Puzzle::ClearedBatch&>(
        Puzzle::PuzzleEvents::Cleared(), [this](const Puzzle::ClearedBatch& b) { OnCleared(b); });
}

Engine::GameObject& ClearEffects::spawnSprite(const char* name, const std::string& sprite, Engine::Vec3 at, Engine::Color colour,
                                              int order) {
    Engine::GameObject& go = GetGameObject().CreateChild(name);
    go.transform.SetPosition(at);
    auto& sr = go.Add<Engine::SpriteRenderer>();
    sr.SetSprite(sprite);
    sr.Color = colour;
    sr.SortingOrder = order;
    return go;
}

Engine::Label& ClearEffects::spawnLabel(const std::string& text, Engine::Vec2 ui, float size, Engine::Color colour) {
    // The position is in canvas units, hence local; without a canvas the label hangs under this
    // object.
    Engine::GameObject& go = (Canvas ? *Canvas : GetGameObject()).CreateChild("Reward");
    go.transform.LocalPosition = {ui.x, ui.y, 0.f};
    auto& label = go.Add<Engine::Label>();
    label.SetText(text);
    label.Size = {420.f, size * 1.4f};
    label.FontSize = size;
    label.Bold = true;
    label.Color = colour;
    return label;
}

void ClearEffects::OnCleared(const Puzzle::ClearedBatch& batch) {
    // An empty batch must stop here, because the centre is divided by the cell count below.
    if (!Grid || batch.Cells.empty()) return;
    Engine::Vec3 centre{};
    // The seed keeps growing through the loops, so sparks differ from cell to cell, yet a batch
    // with the same points, chain and number of cells repeats its pattern.
    unsigned seed = static_cast<unsigned>(batch.Points) * 2654435761u + static_cast<unsigned>(batch.Chain);
    for (const auto& cell : batch.Cells) {
        const Engine::Vec3 at = Grid->CellToWorld({cell.X, cell.Y, 0});
        centre = centre + at;
        const Engine::Color c = EffectColour(cell.Colour);
        // The flash: a bright cell that fades at once.
        Engine::GameObject& flash = spawnSprite("Flash", "fx_spark", at, {1.f, 1.f, 0.95f, 0.9f}, EffectOrder + 2);
        flash.transform.LocalScale = {1.6f, 1.6f, 1.f};
        effects.push_back({Kind::Flash, &flash, {}, 0.f, FlashSeconds, flash.transform.LocalScale});
        // The burst: sparks fly out and fall.
        for (int i = 0; i < ParticlesPerCell; ++i) {
            // Each spark gets its own sixth of the circle and the jitter places it inside that
            // slice: i = 2 with a jitter of 0.5 flies at 150 degrees. This keeps a burst from
            // bunching to one side.
            const float a = 6.2831853f * (static_cast<float>(i) + Jitter(seed += 977u)) / ParticlesPerCell;
            const float speed = 3.f + 3.f * Jitter(seed += 131u);
            Engine::GameObject& spark = spawnSprite("Spark", "fx_spark", at, c, EffectOrder + 1);
            const float s = 0.28f + 0.22f * Jitter(seed += 71u);
            spark.transform.LocalScale = {s, s, 1.f};
            // The extra 2 upward makes even a sideways spark rise for about 0.14 s before the pull
            // of 14 in Update turns it down. Lives vary between 70 and 100 percent of
            // ParticleSeconds, so a burst thins out gradually.
            effects.push_back({Kind::Particle, &spark, {std::cos(a) * speed, std::sin(a) * speed + 2.f}, 0.f,
                               ParticleSeconds * (0.7f + 0.3f * Jitter(seed += 53u)), spark.transform.LocalScale});
        }
        // A virus pops: squashed flat, then gone.
        if (cell.Virus)
            if (const Engine::SpriteClip* clip = Engine::SpriteCollection::FindClip(EnemyClipName(cell.Colour));
                clip && !clip->Frames.empty()) {
                Engine::GameObject& squash = spawnSprite("Squash", clip->Frames.front(), at, {1.f, 1.f, 1.f, 1.f}, EffectOrder + 3);
                effects.push_back({Kind::Squash, &squash, {}, 0.f, SquashSeconds, {1.2f, 1.2f, 1.f}});
            }
    }
    centre = centre * (1.f / static_cast<float>(batch.Cells.size()));
    // Without a current renderer to convert the point, 64 UI units per world unit are used.
    Engine::Vec2 ui{centre.x * 64.f, centre.y * 64.f};
    if (auto* r = Engine::Renderer::Current()) ui = r->WorldToUi(centre.xy());
    // The batch's points rise from its cells.
    Engine::Label& points = spawnLabel("+" + std::to_string(batch.Points), ui, 44.f, {1.f, 0.97f, 0.86f, 1.f});
    // At 90 units a second for 0.9 s the label climbs about 81 units.
    effects.push_back({Kind::Points, &points.GetGameObject(), {0.f, 90.f}, 0.f, PointsSeconds, Engine::Vec3::One()});
    // A cascade is called out over the bottle, bigger for every step.
    if (batch.Chain >= 2) {
        Engine::Vec2 mid{0.f, 120.f};
        if (auto* r = Engine::Renderer::Current(); r && Grid)
            mid = r->WorldToUi(Grid->CellToWorld({4, 12, 0}).xy()) + Engine::Vec2{30.f, 0.f};
        // Chain 2 gives 84, chain 3 gives 98, and from chain 7 on the cap of 150 holds.
        const float size = std::min(150.f, 84.f + 14.f * static_cast<float>(batch.Chain - 2));
        Engine::Label& shadow = spawnLabel("x" + std::to_string(batch.Chain), mid + Engine::Vec2{5.f, -6.f}, size, {0.18f, 0.06f, 0.2f, 0.8f});
        effects.push_back({Kind::CallOut, &shadow.GetGameObject(), {}, 0.f, CallOutSeconds, Engine::Vec3::One()});
        Engine::Label& callOut = spawnLabel("x" + std::to_string(batch.Chain), mid, size, {1.f, 0.84f, 0.3f, 1.f});
        effects.push_back({Kind::CallOut, &callOut.GetGameObject(), {}, 0.f, CallOutSeconds, Engine::Vec3::One()});
        lastCallOut = &callOut;
    }
}

void ClearEffects::Update(const Engine::FrameTime& t) {
    const float dt = t.DeltaTime;  // game time
    for (auto& e : effects) {
        e.Age += dt;
        // The share of life used, capped at 1 so a long frame cannot push the fades below zero or
        // the scales past their end.
        const float k = std::min(1.f, e.Age / e.Life);
        Engine::Transform& tr = e.Object->transform;
        switch (e.What) {
            case Kind::Particle: {
                e.Velocity.y -= 14.f * dt;
                const Engine::Vec3 p = tr.Position();
                tr.SetPosition({p.x + e.Velocity.x * dt, p.y + e.Velocity.y * dt, p.z});
                if (auto* sr = e.Object->Get<Engine::SpriteRenderer>()) sr->Color.a = 1.f - k * k;
                const float s = 1.f - 0.5f * k;
                tr.LocalScale = {e.BaseScale.x * s, e.BaseScale.y * s, 1.f};
                break;
            }
            case Kind::Flash:
                if (auto* sr = e.Object->Get<Engine::SpriteRenderer>()) sr->Color.a = 0.9f * (1.f - k);
                break;
            case Kind::Squash: {
                // Wide and flat at once, then shrinking away.
                const float sx = e.BaseScale.x * (1.f + 0.35f * (1.f - k)) * (1.f - k * k);
                // With the base of 1.2 the squash starts 1.62 wide and 0.54 high; at half its life
                // it is about 1.06 by 0.27, and both reach zero at the end.
                const float sy = e.BaseScale.y * 0.45f * (1.f - k);
                tr.LocalScale = {sx, sy, 1.f};
                break;
            }
            case Kind::Points: {
                tr.LocalPosition.y += e.Velocity.y * dt;
                // Fully opaque for the first 60 percent of its life, then a straight fade to zero.
                if (auto* l = e.Object->Get<Engine::Label>()) l->Color.a = k < 0.6f ? 1.f : 1.f - (k - 0.6f) / 0.4f;
                break;
            }
            case Kind::CallOut: {
                // Pops in past full size, settles, then fades.
                const float pop = k < 0.15f ? 0.4f + 0.8f * (k / 0.15f) : (k < 0.3f ? 1.2f - 0.2f * ((k - 0.15f) / 0.15f) : 1.f);
                // The scale runs from 0.4 to 1.2 at 15 percent of the life, and is back at 1 by 30
                // percent.
                tr.LocalScale = {pop, pop, 1.f};
                // The fade subtracts from the current alpha because the shadow starts at 0.8 and
                // the text at 1. The last 0.3 s take off up to 1.05, enough to empty both.
                if (auto* l = e.Object->Get<Engine::Label>()) l->Color.a = k < 0.7f ? l->Color.a : std::max(0.f, l->Color.a - dt * 3.5f);
                break;
            }
        }
    }
    // Destroying comes before erasing, since the object pointer is lost with the record. Both
    // steps use the same age test, so they pick the same records.
    for (auto& e : effects)
        if (e.Age >= e.Life) {
            // The pointer is cleared only when its own label dies; an older call-out or a shadow
            // that ends while a newer one shows leaves it alone.
            if (e.Object->GetInChildren<Engine::Label>(true) == lastCallOut) lastCallOut = nullptr;
            GetApp().Destroy(e.Object);
        }
    std::erase_if(effects, [](const Effect& e) { return e.Age >= e.Life; });
}

int ClearEffects::LiveParticles() const {
    return static_cast<int>(std::count_if(effects.begin(), effects.end(), [](const Effect& e) { return e.What == Kind::Particle; }));
}
// Shadows count too: a plain batch adds one label, a cascade batch three.
int ClearEffects::LiveLabels() const {
    return static_cast<int>(std::count_if(effects.begin(), effects.end(),
                                          [](const Effect& e) { return e.What == Kind::Points || e.What == Kind::CallOut; }));
}

}  // namespace PuzzleView
