#pragma once
// A scene object: name, tag, physics layer, active flag, a transform and its components.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Handle.h"
#include "platform/core/Transform.h"

namespace fr {

class Component;
class Engine;
template <typename T>
T* ComponentCast(Component* c); // Component.h

class GameObject : public Tracked {
  public:
    std::string name;
    std::string tag = "Untagged";
    int layer = 0; ///< physics layer 0..31

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Engine& engine() const { return *engine_; }

    bool activeSelf() const { return activeSelf_; }
    /// It and all its parents are active. Asked several times a frame for every object: the answer
    /// is kept until an object is switched on or off, moved in the hierarchy or destroyed.
    bool activeInHierarchy() const {
        return activeVersion_ == *hierarchyVersion_ ? activeCached_ : WorkOutActive();
    }
    void SetActive(bool on);
    bool CompareTag(std::string_view t) const { return tag == t; }
    /// Destroy() was called and the object goes at the end of the frame.
    bool destroying() const { return destroying_; }
    /// Being built from a file: no callbacks until the whole file is in (loader use).
    bool staged() const { return staged_; }
    void SetStaged(bool on) { staged_ = on; }
    /// Creation order among the engine's objects: the order scene-wide lookups walk them in.
    uint64_t sceneOrder() const { return sceneOrder_; }
    /// Changes when it is switched on or off or marked for destruction, a child comes, goes or is
    /// switched on or off, or a component is added, removed, enabled or disabled.
    uint64_t shapeVersion() const { return shapeVersion_; }
    /// Notes a change of the shape (the engine's, a component's and a transform's own use).
    void NoteShapeChange();

    // ---- components
    template <typename T, typename... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    /// Adds a component by its registered type name; null for an unknown name.
    Component* AddComponent(std::string_view typeName);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    template <typename T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* p = ComponentCast<T>(c.get()); p && !IsGone(*c)) return p;
        return nullptr;
    }
    template <typename T>
    void GetComponents(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (auto* p = ComponentCast<T>(c.get()); p && !IsGone(*c)) out.push_back(p);
    }
    /// Depth first, itself first; inactive children are skipped unless includeInactive.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (T* p = GetComponent<T>()) return p;
        for (Transform* ch : transform_.children())
            if (T* p = ch->gameObject().GetComponentInChildren<T>(includeInactive)) return p;
        return nullptr;
    }
    template <typename T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return;
        GetComponents(out);
        for (Transform* ch : transform_.children())
            ch->gameObject().GetComponentsInChildren(out, includeInactive);
    }
    /// Itself first, then each parent up to the root.
    template <typename T>
    T* GetComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->parent())
            if (T* p = t->gameObject().GetComponent<T>()) return p;
        return nullptr;
    }
    /// The component of the topmost ancestor (the root), or null.
    template <typename T>
    T* GetComponentOnRoot() const {
        return const_cast<Transform&>(transform_).root().gameObject().template GetComponent<T>();
    }
    /// The topmost object, itself included, that carries a T; null if none does.
    template <typename T>
    T* GetTopmostComponentInParent() const {
        T* found = nullptr;
        for (const Transform* t = &transform_; t; t = t->parent())
            if (T* p = t->gameObject().GetComponent<T>()) found = p;
        return found;
    }

    ~GameObject() override;

  private:
    friend class Engine;
    friend class Transform;
    GameObject(Engine& e, std::string n);
    void Attach(std::unique_ptr<Component> c);
    static bool IsGone(const Component& c);
    void PropagateActive(bool wasActive);
    bool WorkOutActive() const;
    void ActivateTree();
    void DeactivateTree();

    Engine* engine_;
    const uint64_t* hierarchyVersion_; ///< the engine's count of hierarchy changes
    Transform transform_{*this};
    static constexpr size_t kComponentRoom = 4; ///< room made for the first component
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool destroying_ = false;
    bool survivesLoads_ = false;
    bool staged_ = false; ///< being loaded: no callbacks until the whole file is in
    uint64_t sceneOrder_ = 0;
    uint64_t shapeVersion_ = 0;
    size_t engineIndex_ = 0; ///< where it sits in the engine's list, so removing it needs no search
    /// activeInHierarchy's last answer, good while the engine's hierarchy version stays the same.
    mutable uint64_t activeVersion_ = ~uint64_t(0);
    mutable bool activeCached_ = false;
};

} // namespace fr
