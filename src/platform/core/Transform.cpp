#include "platform/core/Transform.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"

namespace fr {

namespace {
// Stamps every change of a local pose or parent. Increasing, so the latest stamp along a chain of
// parents changes with any change anywhere along it.
uint64_t gPoseClock = 0;
} // namespace

void Transform::MarkDirty() {
    stamp_ = ++gPoseClock;
    if (dirty_) return; // the subtree below is dirty already
    dirty_ = true;
    if (children_.empty()) return;
    // No call a level: a chain of objects may be far deeper than the stack.
    // Children already dirty are passed by before they are queued (their subtrees are dirty too),
    // and the few children a node has are queued one by one rather than copied as a range.
    thread_local std::vector<Transform*> pending;
    if (pending.capacity() < 256) pending.reserve(256); // a vehicle's subtree: a moving body never grows it
    const size_t base = pending.size();
    for (Transform* c : children_)
        if (!c->dirty_) pending.push_back(c);
    while (pending.size() > base) {
        Transform* t = pending.back();
        pending.pop_back();
        if (t->dirty_) continue; // a guard: in a tree each is queued once
        t->dirty_ = true;
        for (Transform* c : t->children_)
            if (!c->dirty_) pending.push_back(c);
    }
}

void Transform::UpdateWorld() const {
    if (!dirty_) return;
    if (parent_ && parent_->dirty_) {
        // A dirty chain above is cleaned from its top, without a call a level.
        thread_local std::vector<const Transform*> chain;
        chain.clear();
        for (const Transform* t = parent_; t && t->dirty_; t = t->parent_) chain.push_back(t);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->UpdateFromParent();
    }
    UpdateFromParent();
}

void Transform::UpdateFromParent() const {
    if (parent_) {
        worldRotation_ = (parent_->worldRotation_ * localRotation_).normalized();
        worldScale_ = Scale(parent_->worldScale_, localScale_);
        worldPosition_ =
            parent_->worldPosition_ + parent_->worldRotation_ * Scale(parent_->worldScale_, localPosition_);
    } else {
        worldPosition_ = localPosition_;
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
    }
    dirty_ = false;
}

void Transform::SetLocalPosition(Vec3 p) {
    localPosition_ = p;
    MarkDirty();
}
void Transform::SetLocalRotation(const Quat& q) {
    localRotation_ = q.normalized();
    MarkDirty();
}
void Transform::SetLocalScale(Vec3 s) {
    localScale_ = s;
    MarkDirty();
}

void Transform::SetPosition(Vec3 p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    MarkDirty();
}
void Transform::SetRotation(const Quat& q) {
    Quat n = q.normalized();
    localRotation_ = parent_ ? (parent_->rotation().inverse() * n).normalized() : n;
    MarkDirty();
}
void Transform::SetPositionAndRotation(Vec3 p, const Quat& q) {
    SetPosition(p);
    SetRotation(q);
}

void Transform::LookAt(Vec3 worldPoint, Vec3 up) {
    Vec3 d = worldPoint - position();
    if (d.sqrMagnitude() > 0) SetRotation(LookRotation(d, up));
}

Vec3 Transform::TransformPoint(Vec3 p) const {
    UpdateWorld();
    return worldPosition_ + worldRotation_ * Scale(worldScale_, p);
}

namespace {
float SafeInv(float v) { return v != 0.0f ? 1.0f / v : 0.0f; }
} // namespace

Vec3 Transform::InverseTransformPoint(Vec3 p) const {
    UpdateWorld();
    Vec3 l = worldRotation_.inverse() * (p - worldPosition_);
    return {l.x * SafeInv(worldScale_.x), l.y * SafeInv(worldScale_.y), l.z * SafeInv(worldScale_.z)};
}

Vec3 Transform::InverseTransformVector(Vec3 v) const {
    Vec3 l = rotation().inverse() * v;
    Vec3 s = lossyScale();
    return {l.x * SafeInv(s.x), l.y * SafeInv(s.y), l.z * SafeInv(s.z)};
}

void Transform::Rotate(Vec3 e, Space space) {
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * Euler(e));
    else
        SetRotation(Euler(e) * rotation());
}

void Transform::Rotate(Vec3 axis, float degrees, Space space) {
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * AngleAxis(degrees, axis));
    else
        SetRotation(AngleAxis(degrees, axis) * rotation());
}

void Transform::Translate(Vec3 d, Space space) {
    SetPosition(position() + (space == Space::Self ? rotation() * d : d));
}

Mat4 Transform::localToWorldMatrix() const {
    UpdateWorld();
    return Mat4::TRS(worldPosition_, worldRotation_, worldScale_);
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& sib = parent_->children_;
    return int(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->owner_->name == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

void Transform::DetachFromParent() {
    if (!parent_) return;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    parent_->owner_->NoteShapeChange();
    parent_ = nullptr;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    // A cycle needs a parent from this one's own subtree: a transform without children has none.
    if (newParent && !children_.empty() && newParent->IsChildOf(*this)) return;
    ++owner_->engine_->hierarchyVersion_;
    bool wasActive = owner_->activeInHierarchy();
    // Only a move that keeps the world pose reads it (reading it walks up the old parents).
    Vec3 wp, ws;
    Quat wr;
    if (worldPositionStays) {
        wp = position();
        wr = rotation();
        ws = lossyScale();
    }
    DetachFromParent();
    parent_ = newParent;
    owner_->NoteShapeChange();
    if (newParent) {
        newParent->owner_->NoteShapeChange();
        // Room for a few at once: most parents grow their list once.
        if (newParent->children_.capacity() == 0) newParent->children_.reserve(kChildRoom);
        newParent->children_.push_back(this);
    }
    ++owner_->engine_->hierarchyVersion_; // what was known of which objects are active is stale now
    if (worldPositionStays) {
        if (parent_) {
            localPosition_ = parent_->InverseTransformPoint(wp);
            localRotation_ = (parent_->rotation().inverse() * wr).normalized();
            Vec3 ps = parent_->lossyScale();
            localScale_ = {ws.x * SafeInv(ps.x), ws.y * SafeInv(ps.y), ws.z * SafeInv(ps.z)};
        } else {
            localPosition_ = wp;
            localRotation_ = wr;
            localScale_ = ws;
        }
    }
    dirty_ = false; // force MarkDirty to walk the subtree
    MarkDirty();
    owner_->PropagateActive(wasActive);
}

} // namespace fr
