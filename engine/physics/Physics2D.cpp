/*
 * Answers ray and line casts from a Box2D world that mirrors the enabled colliders. Enabling a
 * collider only lists it; the next cast builds or moves its body from GetBounds before the ray is
 * run, and disabling or destroying it removes the body. Debug lines are a separate, capped list.
 * The world and both lists are shared by the whole process.
 */
#include "engine/physics/Physics2D.h"

#include "engine/core/GameObject.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace Engine {
namespace {

// One world for the process; bodies come and go with their colliders. Casts only, no stepping.
b2World& World() {
    static b2World world(b2Vec2(0.f, 0.f));
    return world;
}
std::vector<Collider2D*>& Live() {
    static std::vector<Collider2D*> live;
    return live;
}
std::vector<DebugLine>& DebugLines() {
    static std::vector<DebugLine> lines;
    return lines;
}

// Box2D reports fixtures in no order of distance, and the returned value steers it: -1 ignores the
// fixture, a fraction shortens the ray to that point. After a hit at 0.8, one at 0.3 overwrites it
// and one at 0.5 is no longer reported, so the last accepted hit is the closest.
class ClosestHit : public b2RayCastCallback {
public:
    explicit ClosestHit(int mask) : layerMask(mask) {}
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
        auto* c = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
        const int layer = c->GetGameObject().Layer;
        // Layer 3 is tested against bit value 8. The range check comes first because a shift by a
        // negative count or by 32 and more is undefined.
        if (layer < 0 || layer > 31 || !(static_cast<unsigned>(layerMask) & (1u << layer))) return -1.f;  // skip
        hit.Collider = c;
        hit.Point = {point.x, point.y};
        hit.Normal = {normal.x, normal.y};
        hit.Fraction = fraction;
        return fraction;  // clip: keep looking for something closer
    }
    RaycastHit2D hit;

private:
    int layerMask;
};

}  // namespace

// Repeats the clean-up of OnDisable, so that neither a fixture nor the live list keeps a pointer
// to a destroyed collider.
Collider2D::~Collider2D() {
    if (body) World().DestroyBody(static_cast<b2Body*>(body));
    body = nullptr;
    std::erase(Live(), this);
}

void Collider2D::OnEnable() {
    if (std::find(Live().begin(), Live().end(), this) == Live().end()) Live().push_back(this);
}

void Collider2D::OnDisable() {
    std::erase(Live(), this);
    if (body) World().DestroyBody(static_cast<b2Body*>(body));
    body = nullptr;
    builtHalfSize = {-1.f, -1.f};
}

Bounds2D BoxCollider2D::GetBounds() const {
    const auto& t = GetTransform();
    const Vec3 p = t.Position();
    const Vec3 s = t.LossyScale();
    // The offset keeps the sign of the scale, so a mirrored object moves its box to the other
    // side, while the size drops it to keep Min below Max. Scale -2, offset 1 and size 3 give a
    // centre at p.x - 2 and a half width of 3.
    const Vec2 c{p.x + Offset.x * s.x, p.y + Offset.y * s.y};
    const Vec2 half{std::fabs(Size.x * s.x) * 0.5f, std::fabs(Size.y * s.y) * 0.5f};
    return {{c.x - half.x, c.y - half.y}, {c.x + half.x, c.y + half.y}};
}

void Physics2D::SyncBodies() {
    for (Collider2D* c : Live()) {
        const Bounds2D b = c->GetBounds();
        const Vec2 half{(b.Max.x - b.Min.x) * 0.5f, (b.Max.y - b.Min.y) * 0.5f};
        const b2Vec2 center((b.Min.x + b.Max.x) * 0.5f, (b.Min.y + b.Max.y) * 0.5f);
        if (half.x <= 0.f || half.y <= 0.f) continue;  // a flat box has no area to hit
        auto* body = static_cast<b2Body*>(c->body);
        // A fixture's shape is fixed once made, so a changed size needs a new body; a mere move
        // only sets the transform. The comparison is exact, so even a tiny change rebuilds.
        if (!body || half.x != c->builtHalfSize.x || half.y != c->builtHalfSize.y) {
            if (body) World().DestroyBody(body);
            b2BodyDef def;
            def.type = b2_staticBody;
            def.position = center;
            body = World().CreateBody(&def);
            // The shape can live on the stack because CreateFixture makes its own copy.
            b2PolygonShape box;
            box.SetAsBox(half.x, half.y);
            b2FixtureDef fd;
            fd.shape = &box;
            fd.isSensor = true;
            fd.userData.pointer = reinterpret_cast<uintptr_t>(c);
            body->CreateFixture(&fd);
            c->body = body;
            c->builtHalfSize = half;
        } else if (body->GetPosition() != center) {
            body->SetTransform(center, 0.f);
        }
    }
}

RaycastHit2D Physics2D::Raycast(Vec2 origin, Vec2 direction, float distance, int layerMask) {
    const Vec2 dir = direction.Normalized();
    // Written as a negated comparison so that a NaN distance is rejected too; infinity would make
    // the end point meaningless.
    if (!(distance > 0.f) || (dir.x == 0.f && dir.y == 0.f) || !std::isfinite(distance)) return {};
    SyncBodies();
    ClosestHit cb(layerMask);
    const b2Vec2 p1(origin.x, origin.y);
    const b2Vec2 p2(origin.x + dir.x * distance, origin.y + dir.y * distance);
    World().RayCast(&cb, p1, p2);
    // `dir` has unit length, so the ray is `distance` long: fraction 0.25 of 8 is 2.
    if (cb.hit) cb.hit.Distance = cb.hit.Fraction * distance;
    return cb.hit;
}

RaycastHit2D Physics2D::Linecast(Vec2 start, Vec2 end, int layerMask) {
    const Vec2 d = end - start;
    // Equal points give a length of 0, which Raycast answers with an empty hit.
    return Raycast(start, d, d.Length(), layerMask);
}

size_t Physics2D::ColliderCount() { return Live().size(); }

namespace {
// Nobody may be drawing (headless): keep the newest lines only.
constexpr size_t MaxDebugLines = 4096;
// At 4096 lines the oldest 2048 go at once, so the cost of shifting the rest is not paid on every
// call.
void Keep(DebugLine line) {
    auto& lines = DebugLines();
    if (lines.size() >= MaxDebugLines) lines.erase(lines.begin(), lines.begin() + MaxDebugLines / 2);
    lines.push_back(line);
}
}  // namespace

void Debug::DrawLine(Vec2 from, Vec2 to, Color color) { Keep({from, to, color}); }
void Debug::DrawRay(Vec2 from, Vec2 direction, Color color) { Keep({from, from + direction, color}); }
const std::vector<DebugLine>& Debug::Lines() { return DebugLines(); }
void Debug::ClearLines() { DebugLines().clear(); }

}  // namespace Engine
