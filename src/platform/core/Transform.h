#pragma once
// Position, rotation and scale of an object relative to its parent. World values are derived
// lazily: a local change marks the subtree dirty and the world pose is rebuilt when next read.
#include <string_view>
#include <vector>

#include "platform/core/Math.h"

namespace fr {

class GameObject;

enum class Space { World, Self };

class Transform {
  public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return *owner_; }

    // ---- hierarchy
    Transform* parent() const { return parent_; }
    /// Re-parents; with worldPositionStays the world pose is kept, otherwise the local one.
    void SetParent(Transform* newParent, bool worldPositionStays = true);
    Transform& root();
    int childCount() const { return int(children_.size()); }
    Transform* GetChild(int i) const { return children_[size_t(i)]; }
    const std::vector<Transform*>& children() const { return children_; }
    /// Direct child by name, or a '/'-separated path of names below this one.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& other) const;
    int GetSiblingIndex() const;

    // ---- local values
    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    Vec3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void SetLocalPosition(Vec3 p);
    /// The zero quaternion is taken as identity; others are normalised.
    void SetLocalRotation(const Quat& q);
    void SetLocalScale(Vec3 s);
    void SetLocalEulerAngles(Vec3 e) { SetLocalRotation(Euler(e)); }

    // ---- world values
    Vec3 position() const {
        if (dirty_) UpdateWorld();
        return worldPosition_;
    }
    Quat rotation() const {
        if (dirty_) UpdateWorld();
        return worldRotation_;
    }
    Vec3 lossyScale() const {
        if (dirty_) UpdateWorld();
        return worldScale_;
    }
    Vec3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetPosition(Vec3 p);
    void SetRotation(const Quat& q);
    void SetPositionAndRotation(Vec3 p, const Quat& q);
    void SetEulerAngles(Vec3 e) { SetRotation(Euler(e)); }

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }
    /// Turns the object so its forward axis is `forward` (world), up towards `up`.
    void SetForward(Vec3 forward) { SetRotation(LookRotation(forward, Vec3::up())); }
    void LookAt(Vec3 worldPoint, Vec3 up = Vec3::up());

    Vec3 TransformPoint(Vec3 p) const;
    Vec3 InverseTransformPoint(Vec3 p) const;
    Vec3 TransformDirection(Vec3 d) const { return rotation() * d; }
    Vec3 InverseTransformDirection(Vec3 d) const { return rotation().inverse() * d; }
    Vec3 TransformVector(Vec3 v) const { return rotation() * Scale(lossyScale(), v); }
    Vec3 InverseTransformVector(Vec3 v) const;

    /// About its own axes (Space::Self): rotation = rotation * Euler(e); about world axes: Euler(e) *
    /// rotation.
    void Rotate(Vec3 eulerDegrees, Space space = Space::Self);
    void Rotate(Vec3 axis, float degrees, Space space = Space::Self);
    /// In its own axes (Space::Self) adds rotation * d to the position.
    void Translate(Vec3 d, Space space = Space::Self);

    Mat4 localToWorldMatrix() const;
    Mat4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

    /// Changes with every change of this transform's world pose (own or inherited): the latest
    /// stamp along its chain of parents. Systems that mirror the pose (physics bodies) compare it
    /// to notice moves made by game code; reading it works out no pose.
    uint64_t version() const {
        uint64_t v = stamp_;
        for (const Transform* t = parent_; t; t = t->parent_) v = t->stamp_ > v ? t->stamp_ : v;
        return v;
    }

  private:
    friend class GameObject;
    friend class Engine;
    void MarkDirty();
    void UpdateWorld() const;
    void UpdateFromParent() const; ///< the world pose from a clean parent's
    void DetachFromParent();

    GameObject* owner_;
    Transform* parent_ = nullptr;
    static constexpr size_t kChildRoom = 4; ///< room made for the first child
    std::vector<Transform*> children_;
    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_{1, 1, 1};

    mutable bool dirty_ = false;
    mutable Vec3 worldPosition_{};
    mutable Quat worldRotation_{};
    mutable Vec3 worldScale_{1, 1, 1};
    uint64_t stamp_ = 0; ///< when its own pose or parent last changed (one clock for all transforms)
};

} // namespace fr
