/*
 * Attaches components to a game object and carries changes of its active state through the tree
 * below it. Whether an object is active in the hierarchy is cached against a version counter in
 * the engine, so one increment makes every cached answer stale. SetActive compares that state
 * before and after the switch, and callbacks run only if it really changed. Staged objects get
 * their components registered but not activated.
 */
#include "platform/core/GameObject.h"

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"

namespace fr {

GameObject::GameObject(Engine& e, std::string n)
    : name(std::move(n)), engine_(&e), hierarchyVersion_(&e.hierarchyVersion_) {}

GameObject::~GameObject() = default;

bool GameObject::IsGone(const Component& c) { return c.destroying_; }

void GameObject::NoteShapeChange() {
    ++shapeVersion_;
    ++engine_->shapeChanges_;
}

// The object counts as active if no object from itself up to the root is switched off. Only this
// object stores the answer, not the ancestors passed on the way.
bool GameObject::WorkOutActive() const {
    // The walk up stops at a parent that knows.
    const uint64_t version = *hierarchyVersion_;
    bool on = true;
    for (const Transform* t = &transform_; t; t = t->parent()) {
        const GameObject& o = t->gameObject();
        if (o.activeVersion_ == version) {
            on = o.activeCached_;
            break;
        }
        if (!o.activeSelf_) {
            on = false;
            break;
        }
    }
    activeVersion_ = version;
    activeCached_ = on;
    return on;
}

// Owner and type are set before registering and activating, since activation may run the
// component's own code. `ref` stays valid after the move because only the owning pointer changes
// hands. An unregistered type gets index 0.
void GameObject::Attach(std::unique_ptr<Component> c) {
    Component& ref = *c;
    ref.owner_ = this;
    ref.type_ = TypeRegistry::Get().Find(std::type_index(typeid(ref)));
    ref.typeIndex_ = ref.type_ ? ref.type_->index : 0;
    if (components_.capacity() == 0) components_.reserve(kComponentRoom); // grows once for most objects
    components_.push_back(std::move(c));
    NoteShapeChange();
    engine_->RegisterComponent(ref);
    if (!staged_) engine_->ActivateComponent(ref);
}

Component* GameObject::AddComponent(std::string_view typeName) {
    const TypeInfo* t = TypeRegistry::Get().Find(typeName);
    if (!t) return nullptr;
    auto c = t->create();
    Component* raw = c.get();
    Attach(std::move(c));
    return raw;
}

void GameObject::SetActive(bool on) {
    if (on == activeSelf_) return;
    // Must be read before the flag and the version change. A child switched on under an inactive
    // parent has false before and after, so nothing is called.
    bool was = activeInHierarchy();
    activeSelf_ = on;
    ++engine_->hierarchyVersion_;
    NoteShapeChange();
    if (Transform* p = transform_.parent()) p->gameObject().NoteShapeChange(); // its list of active children
    PropagateActive(was);
}

void GameObject::ActivateTree() {
    if (!activeSelf_) return;
    // Indexing with a fresh size() each round tolerates callbacks that add components and make the
    // vector reallocate.
    for (size_t i = 0; i < components_.size(); ++i) engine_->ActivateComponent(*components_[i]);
    for (size_t i = 0; i < transform_.children().size(); ++i)
        transform_.children()[i]->gameObject().ActivateTree();
}

void GameObject::DeactivateTree() {
    engine_->StopRoutines(*this);
    for (size_t i = 0; i < components_.size(); ++i) {
        Component& c = *components_[i];
        if (c.enabledCalled_) {
            // Cleared before the call, so a nested deactivation from inside OnDisable cannot call
            // it a second time.
            c.enabledCalled_ = false;
            if (!(c.skip_ & Component::kOnDisable)) c.OnDisable();
        }
    }
    for (size_t i = 0; i < transform_.children().size(); ++i) {
        GameObject& ch = transform_.children()[i]->gameObject();
        // A child switched off itself was already inactive, so its subtree needs no callbacks.
        if (ch.activeSelf_) ch.DeactivateTree();
    }
}

void GameObject::PropagateActive(bool wasActive) {
    if (staged_) return;
    bool now = activeInHierarchy();
    if (now == wasActive) return;
    if (now)
        ActivateTree();
    else
        DeactivateTree();
}

} // namespace fr
