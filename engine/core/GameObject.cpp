/*
 * Keeps the object tree and derives world transforms and active state from it. A placed object
 * sits in one owning list, its parent's children or its scene's roots, and the reparenting and
 * sibling methods move that ownership between or within such lists. World position, scale and
 * rotation are computed on demand by climbing the parents, while the active flag is cached per
 * object and pushed down on change. An object needs its scene before components are added or
 * activity changes, because both go through the scene's App.
 */
#include "engine/core/GameObject.h"

#include "engine/core/App.h"
#include "engine/core/Scene.h"

#include <algorithm>
#include <cassert>

namespace Engine {

Transform* Transform::Parent() const {
    return owner && owner->Parent() ? &owner->Parent()->transform : nullptr;
}

// The local offset is scaled, then turned, then moved by the parent; SetPosition undoes these
// steps in reverse order. With an unrotated parent at x 10 and scale 2, local x 3 gives 3 * 2 + 10
// = 16.
Vec3 Transform::Position() const {
    const Transform* p = Parent();
    if (!p) return LocalPosition;
    const Vec3 ps = p->LossyScale();
    const Vec2 scaled{LocalPosition.x * ps.x, LocalPosition.y * ps.y};
    const Vec2 rotated = RotateDegrees(scaled, p->WorldRotationZ());
    const Vec3 pp = p->Position();
    return {pp.x + rotated.x, pp.y + rotated.y, pp.z + LocalPosition.z * ps.z};
}

void Transform::SetPosition(Vec3 world) {
    const Transform* p = Parent();
    if (!p) {
        LocalPosition = world;
        return;
    }
    const Vec3 pp = p->Position();
    const Vec3 ps = p->LossyScale();
    const Vec2 unrotated = RotateDegrees({world.x - pp.x, world.y - pp.y}, -p->WorldRotationZ());
    // A parent axis scaled to zero cannot be divided out, so the local value there becomes 0.
    LocalPosition = {ps.x != 0.f ? unrotated.x / ps.x : 0.f, ps.y != 0.f ? unrotated.y / ps.y : 0.f,
                     ps.z != 0.f ? (world.z - pp.z) / ps.z : 0.f};
}

Vec3 Transform::LossyScale() const {
    const Transform* p = Parent();
    if (!p) return LocalScale;
    const Vec3 ps = p->LossyScale();
    return {LocalScale.x * ps.x, LocalScale.y * ps.y, LocalScale.z * ps.z};
}

float Transform::WorldRotationZ() const {
    const Transform* p = Parent();
    return LocalEulerAngles.z + (p ? p->WorldRotationZ() : 0.f);
}

GameObject::GameObject(std::string name) : Name(std::move(name)) { transform.owner = this; }

GameObject::~GameObject() {
    // Children go first so that no child outlives the parent it points at.
    while (!children.empty()) children.pop_back();
    while (!components.empty()) components.pop_back();
}

App& GameObject::GetApp() const { return scene->GetApp(); }

void GameObject::AddComponent(std::unique_ptr<Component> c) {
    assert(scene && "objects are made through a scene");
    c->owner = this;
    Component* raw = c.get();
    components.push_back(std::move(c));
    scene->GetApp().Register(raw);
}

void GameObject::SetActive(bool value) {
    if (activeSelf == value) return;
    activeSelf = value;
    UpdateActiveInHierarchy(parent ? parent->activeInHierarchy : true);
    GetApp().FlushIfIdle();
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
    const bool now = parentActive && activeSelf;
    // Children depend on this object only through this flag, so when it is unchanged the whole
    // subtree can be skipped.
    if (now == activeInHierarchy) return;
    activeInHierarchy = now;
    App& app = GetApp();
    if (now) app.ActivateComponents(*this);
    else app.DeactivateComponents(*this);
    for (size_t i = 0; i < children.size(); ++i) children[i]->UpdateActiveInHierarchy(now);
}

void GameObject::SetSceneRecursive(Scene* s) {
    scene = s;
    for (auto& c : children) c->SetSceneRecursive(s);
}

void GameObject::MarkPendingDestroy() {
    pendingDestroy = true;
    for (auto& c : components) c->pendingDestroy = true;
    for (auto& ch : children) ch->MarkPendingDestroy();
}

void GameObject::SetParent(GameObject* newParent, bool keepWorldPosition) {
    if (newParent == parent) return;
    for (auto* p = newParent; p; p = p->parent)
        if (p == this) return;  // would make a cycle
    // Read before parent changes, since the world position is derived through the old parent
    // chain.
    const Vec3 world = transform.Position();
    // Take ownership out of the old place.
    std::unique_ptr<GameObject> self;
    auto& oldList = parent ? parent->children : scene->roots;
    for (auto it = oldList.begin(); it != oldList.end(); ++it) {
        if (it->get() == this) {
            // self keeps the object alive between the lists; erasing the entry while it still
            // owned the object would delete it.
            self = std::move(*it);
            oldList.erase(it);
            break;
        }
    }
    assert(self);
    parent = newParent;
    if (newParent) {
        if (newParent->scene != scene) SetSceneRecursive(newParent->scene);
        newParent->children.push_back(std::move(self));
    } else {
        scene->roots.push_back(std::move(self));
    }
    // Only the position is restored; rotation and scale now combine with the new parent's.
    if (keepWorldPosition) transform.SetPosition(world);
    UpdateActiveInHierarchy(parent ? parent->activeInHierarchy : true);
}

GameObject& GameObject::CreateChild(std::string name) {
    return scene->Spawn(std::move(name), {.parent = this});
}

int GameObject::SiblingIndex() const {
    const auto& list = parent ? parent->children : scene->roots;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return -1;
}

void GameObject::SetAsLastSibling() {
    auto& list = parent ? parent->children : scene->roots;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == this; });
    if (it == list.end()) return;
    auto self = std::move(*it);
    list.erase(it);
    list.push_back(std::move(self));
}

// The index counts places after this object is taken out: in A B C D, moving A to 2 gives B C A D.
// Negative values become 0 and large ones append.
void GameObject::SetSiblingIndex(int index) {
    auto& list = parent ? parent->children : scene->roots;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == this; });
    if (it == list.end()) return;
    auto self = std::move(*it);
    list.erase(it);
    const size_t at = std::min(static_cast<size_t>(std::max(index, 0)), list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(self));
}

GameObject* GameObject::Find(std::string_view path) const {
    const GameObject* at = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view seg = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty segments are skipped, so "A//B" equals "A/B" and an empty path returns this
        // object.
        if (seg.empty()) continue;
        const GameObject* next = nullptr;
        for (auto& c : at->children)
            if (!c->pendingDestroy && c->Name == seg) {
                next = c.get();
                break;
            }
        // There is no backtracking: a later sibling of the same name is not tried when the first
        // match lacks the rest.
        if (!next) return nullptr;
        at = next;
    }
    return const_cast<GameObject*>(at);
}

// The direct children are all tested before one is entered, so a direct child wins over a deeper
// match under an earlier sibling.
GameObject* GameObject::FindDeep(std::string_view name) const {
    for (auto& c : children)
        if (!c->pendingDestroy && c->Name == name) return c.get();
    for (auto& c : children)
        if (auto* f = c->FindDeep(name)) return f;
    return nullptr;
}

std::string GameObject::Path() const { return parent ? parent->Path() + "/" + Name : Name; }

}  // namespace Engine
