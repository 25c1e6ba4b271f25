#include "platform/core/Engine.h"

#include "platform/core/BlockPool.h"

#include <algorithm>
#include <fstream>
#include <limits>

#include "platform/core/Assert.h"
#include "platform/core/Assets.h"
#include "platform/core/Log.h"
#include "platform/core/ProjectSettings.h"
#include "platform/core/Reflection.h"
#include "platform/core/SceneLoader.h"
#include "platform/core/TemplateData.h"

namespace fr {

namespace {
Engine* gCurrent = nullptr;
constexpr double kStepEpsilon = 1e-9; // absorbs rounding so 0.02 s steps fit a 1/60 s frame rate exactly
constexpr double kNever = std::numeric_limits<double>::infinity(); ///< the due time of a finished call
constexpr size_t kInvokesGoneBeforeCompaction = 64;
} // namespace

struct Engine::RoutineSlot : pool::Pooled {
    RoutineId id;
    Handle<Component> owner;
    Handle<GameObject> object;
    Routine::Handle h;
    bool stopped = false;
    bool running = false;
    ~RoutineSlot() {
        if (h) h.destroy();
    }
};

struct Engine::InvokeSlot {
    Handle<Component> owner;
    std::string name;
    double due;
    float rate;
    std::function<void()> fn;
    bool cancelled = false;
};

Engine::Engine() {
    previous_ = gCurrent;
    gCurrent = this;
    routines_.reserve(64);     // a scene's worth of routines running at once, without growing
    destroyQueue_.reserve(64); // a crash knocking parts off queues a few at once, from a contact handler
    pool::Reserve(1024, 8);
    // The physics step and the scene list come from the project's settings (read once).
    time.fixedDeltaTime = ProjectPhysicsSettings().fixedTimestep;
    buildScenes_ = ProjectBuildSettings().scenes;
}

Engine::~Engine() {
    Engine* saved = gCurrent;
    gCurrent = this;
    routines_.clear();
    invokes_.clear();
    invokeDues_.clear();
    // Components' OnDisable and OnDestroy may still call into the systems: objects go first.
    std::vector<GameObject*> roots = Roots();
    for (GameObject* r : roots) DestroyNow(r);
    systemCache_.clear();
    cacheSystems_ = false;
    ShutDownSystems();
    gCurrent = saved == this ? previous_ : saved;
}

Engine& Engine::Current() {
    FR_ASSERT(gCurrent != nullptr, "no engine is running");
    return *gCurrent;
}
bool Engine::HasCurrent() { return gCurrent != nullptr; }

// ---- objects ------------------------------------------------------------------------------------

GameObject* Engine::CreateObject(std::string name, Transform* parent) {
    auto* o = new GameObject(*this, std::move(name));
    o->sceneOrder_ = nextOrder_++;
    o->engineIndex_ = objects_.size();
    objects_.push_back(o);
    if (parent) o->transform().SetParent(parent, false);
    return o;
}

void Engine::RegisterComponent(Component& c) {
    c.order_ = nextOrder_++;
    // The other passes take it once it has started.
    c.hookSlot_[kStartList] = uint32_t(hooks_[kStartList].size());
    hooks_[kStartList].push_back(&c);
    startPending_ = true;
}

void Engine::ActivateComponent(Component& c) {
    if (c.gameObject().activeInHierarchy()) WakeComponent(c);
}

void Engine::WakeComponent(Component& c) {
    GameObject& o = c.gameObject();
    if (o.staged_ || c.destroying_) return;
    startPending_ = true; // awake, enabled or switched on: it may start at the next frame
    if (!c.awoken_) {
        c.awoken_ = true;
        if (!(c.skip_ & Component::kAwake)) c.Awake();
    }
    if (c.enabled_ && !c.enabledCalled_ && !c.destroying_) {
        c.enabledCalled_ = true;
        if (!(c.skip_ & Component::kOnEnable)) c.OnEnable();
    }
}

void Engine::Commit(const std::vector<GameObject*>& staged) {
    for (GameObject* o : staged) o->staged_ = false;
    startPending_ = true;
    // Whether an object is active is kept per object until the hierarchy changes, so a deep chain
    // is not walked once a component; a callback that switches, moves or destroys objects makes
    // the next answer fresh.
    for (GameObject* o : staged)
        for (size_t i = 0; i < o->components_.size(); ++i)
            if (o->activeInHierarchy()) WakeComponent(*o->components_[i]);
}

void Engine::Destroy(GameObject* obj, float delay) {
    if (!obj) return;
    if (delay <= 0 && !obj->destroying_) {
        obj->destroying_ = true;
        obj->NoteShapeChange();
    }
    destroyQueue_.push_back({Handle<GameObject>(obj), {}, delay <= 0 ? -1.0 : time.time + delay});
}

void Engine::Destroy(Component* c, float delay) {
    if (!c) return;
    destroyQueue_.push_back({{}, Handle<Component>(c), delay <= 0 ? -1.0 : time.time + delay});
}

void Engine::DestroyImmediate(GameObject* obj) {
    if (!obj) return;
    DestroyNow(obj);
    CompactObjects(); // the hook lists are compacted at the frame's end: a pass may be walking them
}

void Engine::CompactObjects() {
    if (!objectsHaveGaps_) return;
    objectsHaveGaps_ = false;
    std::erase(objects_, nullptr);
    for (size_t i = 0; i < objects_.size(); ++i) objects_[i]->engineIndex_ = i;
}

void Engine::CompactHooks() {
    if (!hooksHaveGaps_ || walkingHooks_ > 0) return; // a scene loaded from inside a pass
    hooksHaveGaps_ = false;
    for (int l = 0; l < kHookLists; ++l) {
        std::vector<Component*>& list = hooks_[l];
        size_t kept = 0;
        for (Component* c : list)
            if (c && !(l == kStartList && c->started_)) {
                c->hookSlot_[l] = uint32_t(kept);
                list[kept++] = c;
            }
        list.resize(kept);
    }
}

void Engine::Unlist(Component* c) {
    for (int l = 0; l < kHookLists; ++l) {
        std::vector<Component*>& list = hooks_[l];
        if (c->hookSlot_[l] < list.size() && list[c->hookSlot_[l]] == c) list[c->hookSlot_[l]] = nullptr;
    }
    hooksHaveGaps_ = true;
}

void Engine::DontDestroyOnLoad(GameObject* obj) {
    if (obj) obj->transform().root().gameObject().survivesLoads_ = true;
}

void Engine::DestroyComponentNow(Component* c) {
    if (c->destroying_ && !c->owner_) return;
    c->destroying_ = true;
    ++destructions_;
    c->owner_->NoteShapeChange();
    if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        if (!(c->skip_ & Component::kOnDisable)) c->OnDisable();
    }
    if (c->awoken_ && !(c->skip_ & Component::kOnDestroy)) c->OnDestroy();
    StopRoutines(*c);
    CancelInvokes(*c);
    Unlist(c);
    auto& list = c->owner_->components_;
    for (auto lit = list.begin(); lit != list.end(); ++lit)
        if (lit->get() == c) {
            list.erase(lit); // deletes c
            break;
        }
}

void Engine::DestroyNow(GameObject* obj) {
    ++hierarchyVersion_;
    ++destructions_;
    // Collect the subtree, deepest last, then tear down in two passes so every OnDisable
    // runs before any OnDestroy, as it does when a scene is unloaded.
    // The list is borrowed from the engine, so a pickup taken mid-race allocates nothing for it (a
    // destroy from inside a callback below gets a new one).
    std::vector<GameObject*> tree;
    tree.swap(destroyTree_);
    tree.clear();
    tree.push_back(obj);
    for (size_t i = 0; i < tree.size(); ++i)
        for (Transform* ch : tree[i]->transform().children()) tree.push_back(&ch->gameObject());
    for (GameObject* o : tree) {
        o->destroying_ = true;
        StopRoutines(*o);
        for (auto& c : o->components_) {
            c->destroying_ = true;
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                if (!(c->skip_ & Component::kOnDisable)) c->OnDisable();
            }
        }
    }
    for (GameObject* o : tree)
        for (auto& c : o->components_) {
            if (c->awoken_ && !(c->skip_ & Component::kOnDestroy)) c->OnDestroy();
            CancelInvokes(*c);
            StopRoutines(*c);
        }
    obj->transform().DetachFromParent();
    ++hierarchyVersion_;
    for (GameObject* o : tree) {
        for (auto& c : o->components_) Unlist(c.get());
        if (o->engineIndex_ < objects_.size() && objects_[o->engineIndex_] == o) {
            objects_[o->engineIndex_] = nullptr;
            objectsHaveGaps_ = true;
        }
    }
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        (*it)->transform().children_.clear();
        (*it)->transform().parent_ = nullptr;
        delete *it;
    }
    tree.clear();
    if (tree.capacity() > destroyTree_.capacity()) destroyTree_.swap(tree);
}

void Engine::EndOfFrameDestroy() {
    // A destroy may queue more destroys (OnDestroy spawning debris): loop until settled.
    for (int pass = 0; pass < 8 && !destroyQueue_.empty(); ++pass) {
        // Both lists keep their room: a pickup taken mid-race must not allocate.
        std::vector<PendingDestroy>& due = destroyDue_;
        due.clear();
        std::erase_if(destroyQueue_, [&](const PendingDestroy& p) {
            if (p.due > time.time) return false;
            due.push_back(p);
            return true;
        });
        if (due.empty()) break;
        for (auto& p : due) {
            if (GameObject* o = p.obj.get())
                DestroyNow(o);
            else if (Component* c = p.comp.get())
                DestroyComponentNow(c);
        }
    }
    CompactObjects();
    CompactHooks();
}

std::vector<GameObject*> Engine::Roots() const {
    std::vector<GameObject*> out;
    for (GameObject* o : objects_)
        if (o && !o->transform().parent()) out.push_back(o);
    return out;
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
    for (GameObject* o : objects_)
        if (o && !o->destroying_ && o->tag == tag && o->activeInHierarchy()) return o;
    return nullptr;
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (GameObject* o : objects_)
        if (o && !o->destroying_ && o->tag == tag && o->activeInHierarchy()) out.push_back(o);
    return out;
}

GameObject* Engine::Find(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (GameObject* o : objects_) {
        if (!o || o->destroying_ || o->transform().parent() || o->name != first || !o->activeInHierarchy())
            continue;
        if (slash == std::string_view::npos) return o;
        if (Transform* t = o->transform().Find(path.substr(slash + 1))) return &t->gameObject();
    }
    return nullptr;
}

// ---- systems ------------------------------------------------------------------------------------

void Engine::AddSystem(std::unique_ptr<EngineSystem> s) {
    systemCache_.clear(); // a new system may answer a lookup first, or one that found none
    created_.push_back(s.get());
    systems_.push_back(std::move(s));
    std::stable_sort(systems_.begin(), systems_.end(),
                     [](const auto& a, const auto& b) { return a->order() < b->order(); });
}

void Engine::ShutDownSystems() {
    // A system may hold one made before it (the renderer's window feeds input), never the other way:
    // each lets go of its peers while all of them live, then the newest goes first. A system leaves
    // the list before its destructor runs, so lookups from there find only the living.
    for (size_t i = created_.size(); i-- > 0;) created_[i]->Shutdown();
    while (!created_.empty()) {
        EngineSystem* last = created_.back();
        created_.pop_back();
        auto at =
            std::find_if(systems_.begin(), systems_.end(), [last](const auto& s) { return s.get() == last; });
        if (at == systems_.end()) continue;
        std::unique_ptr<EngineSystem> dying = std::move(*at);
        systems_.erase(at);
        dying.reset();
    }
    systems_.clear();
}

// ---- routines and invokes -------------------------------------------------------------------------

RoutineId Engine::StartRoutine(Component& owner, Routine r) {
    auto h = r.release();
    if (!h) return 0;
    if (!owner.gameObject().activeInHierarchy() || owner.destroying_) {
        h.destroy();
        return 0;
    }
    auto slot = std::make_unique<RoutineSlot>();
    slot->id = nextRoutine_++;
    slot->owner = Handle<Component>(&owner);
    slot->object = Handle<GameObject>(&owner.gameObject());
    slot->h = h;
    RoutineSlot* raw = slot.get();
    routines_.push_back(std::move(slot));
    // Runs at once up to its first wait.
    raw->running = true;
    h.resume();
    raw->running = false;
    RoutineId id = raw->id;
    if (h.done() || raw->stopped) {
        std::erase_if(routines_, [raw](const auto& s) { return s.get() == raw; });
        return id;
    }
    return id;
}

void Engine::StopRoutine(RoutineId id) {
    for (auto& s : routines_)
        if (s->id == id) s->stopped = true;
}

void Engine::StopRoutines(const Component& owner) {
    for (auto& s : routines_)
        if (s->owner.get() == &owner) s->stopped = true;
}

void Engine::StopRoutines(const GameObject& owner) {
    for (auto& s : routines_)
        if (s->object.get() == &owner) s->stopped = true;
}

void Engine::ResumeRoutines(WaitKind a, WaitKind b) {
    size_t n = routines_.size();
    for (size_t i = 0; i < n && i < routines_.size(); ++i) {
        RoutineSlot* s = routines_[i].get();
        if (s->stopped || !s->owner) {
            s->stopped = true;
            continue;
        }
        auto& p = s->h.promise();
        if (p.kind != a && p.kind != b) continue;
        bool ready = false;
        switch (p.kind) {
        case WaitKind::Frame:
        case WaitKind::Step:
            ready = true;
            break;
        case WaitKind::GameTime:
            ready = time.time + kStepEpsilon >= p.until;
            break;
        case WaitKind::UnscaledTime:
            ready = time.unscaledTime + kStepEpsilon >= p.until;
            break;
        case WaitKind::Operation:
            ready = !p.op || p.op->isDone;
            break;
        case WaitKind::None:
            ready = true;
            break;
        }
        if (!ready) continue;
        p.kind = WaitKind::None;
        s->running = true;
        s->h.resume();
        s->running = false;
        if (s->h.done()) s->stopped = true;
    }
    std::erase_if(routines_, [](const auto& s) { return s->stopped && !s->running; });
}

void Engine::AddInvoke(Component& owner, std::string_view name, double due, float rate,
                       std::function<void()> fn) {
    // Slots are kept for reuse: a race schedules a call every physics step, and a step allocates nothing.
    std::unique_ptr<InvokeSlot> s;
    if (freeInvokes_.empty()) {
        s = std::make_unique<InvokeSlot>();
        s->name.reserve(32); // room for any call's name, so a reused slot never grows it
    } else {
        s = std::move(freeInvokes_.back());
        freeInvokes_.pop_back();
        s->cancelled = false;
    }
    s->owner = Handle<Component>(&owner);
    s->name.assign(name);
    s->due = due;
    s->rate = rate;
    s->fn = std::move(fn);
    invokes_.push_back(std::move(s));
    invokeDues_.push_back(due);
}

void Engine::CancelInvokes(const Component& owner, std::string_view name) {
    for (size_t i = 0; i < invokes_.size(); ++i)
        if (InvokeSlot& s = *invokes_[i]; !s.cancelled && s.owner.get() == &owner && s.name == name) {
            s.cancelled = true;
            RetireInvoke(i);
        }
}

void Engine::CancelInvokes(const Component& owner) {
    for (size_t i = 0; i < invokes_.size(); ++i)
        if (InvokeSlot& s = *invokes_[i]; !s.cancelled && s.owner.get() == &owner) {
            s.cancelled = true;
            RetireInvoke(i);
        }
}

void Engine::RetireInvoke(size_t i) {
    if (invokeDues_[i] == kNever) return;
    invokeDues_[i] = kNever; // never due: the scan passes it by
    InvokeSlot& s = *invokes_[i];
    s.fn = nullptr; // what the call held goes now, not when the slot is reused (a running call is a copy)
    s.owner.reset();
    ++invokesGone_;
}

bool Engine::HasInvoke(const Component& owner, std::string_view name) const {
    for (auto& s : invokes_)
        if (!s->cancelled && s->owner.get() == &owner && s->name == name) return true;
    return false;
}

void Engine::RunInvokes() {
    // Hundreds may wait (a race schedules a call every step): one not due yet costs a compare of
    // the list of due times, without a look at its slot.
    const double now = time.time + kStepEpsilon;
    size_t n = invokes_.size();
    for (size_t i = 0; i < n; ++i) {
        // The next due one, in a tight walk of the due times (a call may add slots: looked up again).
        for (const double* due = invokeDues_.data(); i < n && now < due[i];) ++i;
        if (i == n) break;
        InvokeSlot* s = invokes_[i].get();
        // A call whose component went without cancelling it is dropped when it comes due.
        // Up to a bounded number of catch-up calls for a repeat faster than the frame.
        for (int k = 0; k < 64 && time.time + kStepEpsilon >= s->due && !s->cancelled && s->owner; ++k) {
            if (s->rate > 0)
                s->due += s->rate;
            else
                s->cancelled = true;
            auto fn = s->fn; // the call may cancel itself
            fn();
        }
        if (!s->cancelled && !s->owner) s->cancelled = true;
        if (s->cancelled)
            RetireInvoke(i);
        else
            invokeDues_[i] = s->due;
        n = std::min(n, invokes_.size()); // as the calls left the list
    }
    // A race retires a call a step out of hundreds: the finished slots are dropped now and then,
    // not each frame, and pass the scan meanwhile.
    if (invokesGone_ < kInvokesGoneBeforeCompaction && invokesGone_ * 2 < invokes_.size()) return;
    invokesGone_ = 0;
    // Finished slots go to the free list; the rest keep their order (no temporary buffer).
    size_t kept = 0;
    for (size_t i = 0; i < invokes_.size(); ++i) {
        std::unique_ptr<InvokeSlot>& slot = invokes_[i];
        if (!slot->cancelled) {
            invokeDues_[kept] = invokeDues_[i];
            invokes_[kept++] = std::move(slot);
            continue;
        }
        freeInvokes_.push_back(std::move(slot));
    }
    invokes_.resize(kept);
    invokeDues_.resize(kept);
}

// ---- the loop -----------------------------------------------------------------------------------

template <typename F>
void Engine::ForEachComponent(int list, uint16_t hook, F&& f) {
    // Those found not to override the hook leave the list as it is walked (everything before
    // `kept` is already in its final place).
    std::vector<Component*>& cs = hooks_[list];
    const size_t n = cs.size();
    size_t kept = 0;
    ++walkingHooks_;
    for (size_t i = 0; i < n; ++i) {
        Component* c = cs[i];
        if (!c || (c->skip_ & hook)) continue;
        c->hookSlot_[list] = uint32_t(kept);
        cs[kept++] = c;
        if (!c->started_ || !c->enabled_ || c->destroying_) continue;
        if (!c->owner_->activeInHierarchy()) continue;
        f(*c);
    }
    --walkingHooks_;
    cs.resize(kept); // only RunStart adds to these lists
}

void Engine::RunStart() {
    // Nothing was created, woken, enabled or switched on since the last pass: nothing can start.
    if (!startPending_) return;
    startPending_ = false;
    std::vector<Component*>& cs = hooks_[kStartList];
    // Components created by a Start are started in the same pass.
    bool any = false;
    ++walkingHooks_;
    for (int pass = 0; pass < 16; ++pass) {
        any = false;
        for (size_t i = 0; i < cs.size(); ++i) {
            Component* c = cs[i];
            if (!c || c->started_ || !c->awoken_ || !c->enabled_ || c->destroying_) continue;
            if (c->owner_->staged_ || !c->owner_->activeInHierarchy()) continue;
            c->started_ = true;
            any = true;
            if (!(c->skip_ & Component::kStart)) c->Start();
        }
        if (!any) break;
    }
    --walkingHooks_;
    if (any) startPending_ = true; // the passes ran out with components still starting
    // The started move on to the other passes (the start list is in creation order, and so are
    // they); the rest wait for their object, their enabling or their Awake.
    fresh_.clear();
    size_t kept = 0;
    for (Component* c : cs) {
        if (!c) continue;
        if (c->started_) {
            fresh_.push_back(c);
            continue;
        }
        c->hookSlot_[kStartList] = uint32_t(kept);
        cs[kept++] = c;
    }
    cs.resize(kept);
    if (fresh_.empty()) return;
    const uint16_t hookOf[kHookLists] = {Component::kStart, Component::kFixedUpdate, Component::kUpdate,
                                         Component::kLateUpdate};
    for (int l = kFixedList; l < kHookLists; ++l) {
        // Both in creation order: merged, the pass keeps calling in creation order.
        std::vector<Component*>& list = hooks_[l];
        merged_.clear();
        size_t a = 0, b = 0;
        while (a < list.size() || b < fresh_.size()) {
            Component* c;
            if (a < list.size() && !list[a]) {
                ++a;
                continue;
            }
            if (b >= fresh_.size() || (a < list.size() && list[a]->order_ < fresh_[b]->order_))
                c = list[a++];
            else if ((c = fresh_[b++])->skip_ & hookOf[l])
                continue;
            c->hookSlot_[l] = uint32_t(merged_.size());
            merged_.push_back(c);
        }
        list.swap(merged_);
    }
}

void Engine::RunFixedStep(float dt) {
    time.inFixedStep = true;
    float frameDelta = time.deltaTime;
    time.deltaTime = dt;
    ForEachComponent(kFixedList, Component::kFixedUpdate, [](Component& c) { c.FixedUpdate(); });
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->PhysicsStep(dt);
    ResumeRoutines(WaitKind::Step, WaitKind::Step);
    time.deltaTime = frameDelta;
    time.inFixedStep = false;
    ++time.stepCount;
}

void Engine::Frame(double unscaledDt) {
    Engine* saved = gCurrent;
    gCurrent = this;
    if (!(unscaledDt >= 0) || !std::isfinite(unscaledDt)) unscaledDt = 0;
    time.timeScale = std::max(0.0f, time.timeScale);
    time.unscaledDeltaTime = float(unscaledDt);
    time.unscaledTime += unscaledDt;
    double scaled = std::min(unscaledDt * double(time.timeScale), double(time.maximumDeltaTime));
    time.deltaTime = float(scaled);
    time.time += scaled;

    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->BeginFrame();
    RunStart();

    if (time.timeScale > 0) {
        accumulator_ += scaled;
        // A step length that shrank to nothing would loop forever: cap the steps of one frame.
        for (int k = 0; k < 10000; ++k) {
            double step = time.fixedDeltaTime;
            if (!(step > 0) || accumulator_ + kStepEpsilon < step) break;
            RunFixedStep(float(step));
            accumulator_ -= step;
        }
    }

    ForEachComponent(kUpdateList, Component::kUpdate, [](Component& c) { c.Update(); });
    ResumeRoutines(WaitKind::Frame, WaitKind::GameTime);
    ResumeRoutines(WaitKind::UnscaledTime, WaitKind::Operation);
    RunInvokes();
    ForEachComponent(kLateList, Component::kLateUpdate, [](Component& c) { c.LateUpdate(); });
    EndOfFrameDestroy();
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->EndFrame();
    ++time.frameCount;
    SwitchScene();
    gCurrent = saved;
}

// ---- scenes -------------------------------------------------------------------------------------

int Engine::BuildIndexOf(std::string_view sceneName) const {
    for (size_t i = 0; i < buildScenes_.size(); ++i)
        if (buildScenes_[i] == sceneName) return int(i);
    return -1;
}

namespace {
bool PlainSceneName(std::string_view n) {
    return !n.empty() && n.find('/') == std::string_view::npos && n.find('\\') == std::string_view::npos &&
           n.find("..") == std::string_view::npos;
}
} // namespace

std::string Engine::ScenePathOf(std::string_view name) const {
    // A restart reloads the running scene by its name: it reads the file the scene came from.
    if (name == sceneName_ && !scenePath_.empty()) return scenePath_;
    return AssetPath("scenes/" + std::string(name) + ".json");
}

std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(std::string_view name) {
    auto op = std::make_shared<AsyncOperation>();
    if (!PlainSceneName(name)) {
        op->isDone = op->failed = true;
        op->error = "bad scene name '" + std::string(name) + "'";
        LogError("scene", op->error);
        return op;
    }
    pendingLoads_.push_back({ScenePathOf(name), std::string(name), op, false, nullptr});
    return op;
}

std::shared_ptr<AsyncOperation> Engine::LoadSceneFileAsync(std::string path) {
    auto op = std::make_shared<AsyncOperation>();
    pendingLoads_.push_back({path, SceneNameFromPath(path), op, false, nullptr});
    return op;
}

void Engine::UnloadScene() {
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->SceneUnloading();
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](const auto& s) {
                                       GameObject* o = s->object.get();
                                       return !o || !o->transform().root().gameObject().survivesLoads_;
                                   }),
                    routines_.end());
    for (GameObject* r : Roots())
        if (!r->survivesLoads_) DestroyNow(r);
    CompactObjects();
    CompactHooks();
    destroyQueue_.clear();
    accumulator_ = 0;
}

void Engine::SwitchScene() {
    if (pendingLoads_.empty()) return;
    // The last request wins; earlier ones are done without loading.
    while (pendingLoads_.size() > 1) {
        PendingLoad& old = pendingLoads_.front();
        old.op->isDone = old.op->failed = true;
        old.op->error = "superseded by a later load";
        pendingLoads_.erase(pendingLoads_.begin());
    }
    PendingLoad& load = pendingLoads_.back();
    std::string err;
    if (!load.read) {
        // First frame end: read the file; the scene switches at the end of the next frame.
        load.read = true;
        load.doc = std::make_shared<Json>();
        if (ReadJsonFile(load.path, *load.doc, err)) {
            load.op->progress = 0.5f;
            return;
        }
    } else if (LoadSceneFile(load.path, load.name, &err, load.op.get(), load.doc.get())) {
        pendingLoads_.clear();
        return;
    }
    load.op->isDone = load.op->failed = true;
    load.op->error = err;
    lastLoadFailed_ = true;
    lastLoadError_ = err;
    LogError("scene", err);
    pendingLoads_.clear();
}

bool Engine::LoadSceneNow(std::string_view nameOrPath, std::string* error) {
    bool isPath = nameOrPath.find('/') != std::string_view::npos || nameOrPath.ends_with(".json");
    std::string path = isPath ? std::string(nameOrPath) : ScenePathOf(nameOrPath);
    std::string name = isPath ? SceneNameFromPath(path) : std::string(nameOrPath);
    std::string err;
    bool ok = LoadSceneFile(path, name, &err, nullptr);
    if (!ok && error) *error = err;
    return ok;
}

bool Engine::LoadSceneFile(const std::string& path, const std::string& name, std::string* error,
                           AsyncOperation* op, const Json* preRead) {
    Engine* saved = gCurrent;
    gCurrent = this;
    Json doc;
    std::string err;
    bool ok = true;
    if (preRead)
        doc = *preRead;
    else
        ok = ReadJsonFile(path, doc, err);
    if (op) op->progress = 0.5f;
    std::vector<GameObject*> staged;
    if (ok) ok = BuildObjects(*this, doc, path, nullptr, staged, err);
    if (!ok) {
        lastLoadFailed_ = true;
        lastLoadError_ = err;
        if (error) *error = err;
        gCurrent = saved;
        return false;
    }
    // The new scene is complete: only now does the old one go.
    for (GameObject* o : staged) o->survivesLoads_ = true; // keep them through the unload
    UnloadScene();
    for (GameObject* o : staged) o->survivesLoads_ = false;
    sceneName_ = name;
    scenePath_ = path;
    sceneIndex_ = BuildIndexOf(name);
    lastLoadFailed_ = false;
    lastLoadError_.clear();
    Commit(staged);
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->SceneLoaded();
    if (op) {
        op->progress = 1.0f;
        op->isDone = true;
    }
    gCurrent = saved;
    return true;
}

GameObject* Engine::Instantiate(const TemplateData& tmpl, Vec3 position, const Quat& rotation,
                                Transform* parent) {
    std::vector<GameObject*> staged;
    std::string err;
    if (!BuildObjects(*this, tmpl.doc, tmpl.path, parent, staged, err)) {
        LogError("template", err);
        return nullptr;
    }
    if (staged.empty()) return nullptr;
    GameObject* root = staged.front();
    root->transform().SetPositionAndRotation(position, rotation);
    Commit(staged);
    return root;
}

GameObject* Engine::Instantiate(GameObject& original, Transform* parent) {
    return Instantiate(original, original.transform().position(), original.transform().rotation(), parent);
}

GameObject* Engine::Instantiate(GameObject& original, Vec3 position, const Quat& rotation,
                                Transform* parent) {
    Json doc = SerializeTree(original);
    std::vector<GameObject*> staged;
    std::string err;
    if (!BuildObjects(*this, doc, "copy of " + original.name, parent, staged, err, true)) {
        LogError("instantiate", err);
        return nullptr;
    }
    if (staged.empty()) return nullptr;
    GameObject* root = staged.front();
    root->name = original.name + "(Clone)";
    root->transform().SetPositionAndRotation(position, rotation);
    Commit(staged);
    return root;
}

} // namespace fr
