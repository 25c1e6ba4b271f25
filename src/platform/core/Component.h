#pragma once
// Base of every game component. The engine calls the virtual hooks at fixed moments of the frame
// (see Engine.h); a hook a component does not override is skipped after its first call.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Handle.h"
#include "platform/core/Routine.h"

namespace fr {

class Collider;
struct Collision;
struct TypeInfo;

class Component : public Tracked {
  public:
    Component() = default;
    ~Component() override;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const { return owner_->transform(); }
    Engine& engine() const { return owner_->engine(); }
    const std::string& name() const { return owner_->name; }

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    /// Enabled and its object active in the hierarchy.
    bool isActiveAndEnabled() const;
    bool started() const { return started_; }
    /// Creation order among the engine's components (an object's components are in this order).
    uint64_t creationOrder() const { return order_; }
    /// Destroy() has taken effect or is under way.
    bool destroying() const { return destroying_; }
    /// The registered type, or null for a type that was never registered.
    const TypeInfo* type() const { return type_; }
    /// The registered type's index (TypeInfo::index), 0 for a type that was never registered.
    uint32_t typeIndex() const { return typeIndex_; }

    // ---- lifecycle hooks
    virtual void Awake() { skip_ |= kAwake; }
    virtual void OnEnable() { skip_ |= kOnEnable; }
    virtual void Start() { skip_ |= kStart; }
    virtual void FixedUpdate() { skip_ |= kFixedUpdate; }
    virtual void Update() { skip_ |= kUpdate; }
    virtual void LateUpdate() { skip_ |= kLateUpdate; }
    virtual void OnDisable() { skip_ |= kOnDisable; }
    virtual void OnDestroy() { skip_ |= kOnDestroy; }

    // ---- contact hooks (sent by the physics layer after each simulation step)
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}

    // ---- timed routines (stopped when the object is destroyed or deactivated)
    RoutineId StartRoutine(Routine r);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

    // ---- delayed and repeating calls in game time (cancelled with the component)
    void Invoke(std::string_view callName, float delay, std::function<void()> fn);
    /// First call after `delay`, then every `rate` seconds; rate <= 0 calls once.
    void InvokeRepeating(std::string_view callName, float delay, float rate, std::function<void()> fn);
    void CancelInvoke(std::string_view callName);
    void CancelInvoke();
    bool IsInvoking(std::string_view callName) const;

    // ---- lookups on the own object
    template <typename T>
    T* GetComponent() const {
        return owner_->GetComponent<T>();
    }
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        return owner_->GetComponentInChildren<T>(includeInactive);
    }
    template <typename T>
    T* GetComponentInParent() const {
        return owner_->GetComponentInParent<T>();
    }

    enum Hook : uint16_t {
        kAwake = 1,
        kOnEnable = 2,
        kStart = 4,
        kFixedUpdate = 8,
        kUpdate = 16,
        kLateUpdate = 32,
        kOnDisable = 64,
        kOnDestroy = 128,
    };

  private:
    friend class GameObject;
    friend class Engine;
    GameObject* owner_ = nullptr;
    const TypeInfo* type_ = nullptr;
    uint32_t typeIndex_ = 0;
    uint64_t order_ = 0;        ///< creation order, for the stable callback order
    uint32_t hookSlot_[4] = {}; ///< where it sits in each of the engine's hook lists (see Engine)
    uint16_t skip_ = 0;         ///< hooks found not overridden
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false; ///< OnEnable ran without a matching OnDisable yet
    bool destroying_ = false;
};

/// The component as a T, or null: dynamic_cast's answer, worked out once per registered type and
/// remembered (lookups by type walk every component of every object, and a failed dynamic_cast
/// compares type names). The answers sit in a fixed table, so a first lookup in a race allocates
/// nothing; types beyond it (there are a few hundred at most) ask dynamic_cast each time.
template <typename T>
T* ComponentCast(Component* c) {
    if constexpr (std::is_base_of_v<Component, T>) {
        constexpr uint32_t kKnownTypes = 1024;
        if (const uint32_t k = c->typeIndex(); k && k < kKnownTypes) {
            static int8_t known[kKnownTypes] = {}; // by type index: 0 not asked yet, 1 a T, -1 not
            int8_t& answer = known[k];
            if (answer == 0) answer = dynamic_cast<T*>(c) ? 1 : -1;
            return answer > 0 ? static_cast<T*>(c) : nullptr;
        }
    }
    return dynamic_cast<T*>(c);
}

} // namespace fr
