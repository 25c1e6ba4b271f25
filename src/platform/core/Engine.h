#pragma once
// The engine: owns the objects of the running scene and runs the frame loop.
//
// One frame, in this order:
//   0. systems' BeginFrame (input is read)
//   1. Start for every enabled component that has not started yet
//   2. physics steps: accumulated game time consumed in steps of fixedDeltaTime (none while the time
//      scale is 0); each step: every FixedUpdate, the systems' PhysicsStep (simulation, then trigger and
//      collision callbacks), then routines waiting for a step resume
//   3. every Update; routines waiting for a frame or for time resume; due delayed and repeating calls run
//   4. every LateUpdate; end-of-frame destruction; systems' EndFrame (drawing); a pending scene switch
// Callbacks run in a stable order (scene order, then creation order).
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Routine.h"

namespace fr {

using Json = nlohmann::json;

struct Time {
    float deltaTime = 0;         ///< game seconds of this frame (scaled, capped); 0 while the time scale is 0
    float unscaledDeltaTime = 0; ///< real seconds of this frame
    double time = 0;             ///< game seconds since start; during a physics step, the step's time
    double unscaledTime = 0;     ///< real seconds since start
    float fixedDeltaTime = 0.02f;         ///< physics step length in game seconds; may change at run time
    float timeScale = 1;                  ///< >= 0
    float maximumDeltaTime = 1.0f / 3.0f; ///< cap on one frame's game time
    int64_t frameCount = 0;               ///< frames completed
    int64_t stepCount = 0;                ///< physics steps completed
    bool inFixedStep = false;             ///< inside the physics-step phase
};

/// A service the frame loop drives besides the components (input, physics, drawing, sound).
class EngineSystem {
  public:
    virtual ~EngineSystem() = default;
    virtual int order() const { return 0; } ///< lower runs first in each phase
    virtual void BeginFrame() {}
    virtual void PhysicsStep(float /*dt*/) {}
    virtual void EndFrame() {}
    /// The scene is about to be unloaded (its objects are gone right after).
    virtual void SceneUnloading() {}
    /// A new scene has been loaded and awoken.
    virtual void SceneLoaded() {}
    /// The engine is closing and every system still lives: let go of the others here (the
    /// renderer's window detaches input). Systems are then destroyed newest first.
    virtual void Shutdown() {}
};

class TemplateData;
struct SceneFile;

class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    /// The engine the game code runs in (the most recently created one still alive).
    static Engine& Current();
    static bool HasCurrent();

    Time time;
    Random random;

    // ---- objects
    GameObject* CreateObject(std::string name, Transform* parent = nullptr);
    /// Copies a live object tree (references inside it point into the copy).
    GameObject* Instantiate(GameObject& original, Vec3 position, const Quat& rotation,
                            Transform* parent = nullptr);
    GameObject* Instantiate(GameObject& original, Transform* parent = nullptr);
    /// Builds a template's tree; null (with the error logged) if the template cannot be built.
    GameObject* Instantiate(const TemplateData& tmpl, Vec3 position, const Quat& rotation,
                            Transform* parent = nullptr);
    /// Deferred to the end of the frame, or after `delay` seconds of game time.
    void Destroy(GameObject* obj, float delay = 0);
    void Destroy(Component* c, float delay = 0);
    /// Destroys at once, children and components too (for tools and tests).
    void DestroyImmediate(GameObject* obj);
    void DontDestroyOnLoad(GameObject* obj);

    // ---- scene-wide lookups (active objects only)
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    /// A root object by name, or a '/'-separated path from a root.
    GameObject* Find(std::string_view nameOrPath) const;
    template <typename T>
    T* FindObjectOfType() const {
        for (GameObject* o : objects_)
            if (!o->destroying() && o->activeInHierarchy())
                if (T* p = o->GetComponent<T>()) return p;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> FindObjectsOfType() const {
        std::vector<T*> out;
        for (GameObject* o : objects_)
            if (!o->destroying() && o->activeInHierarchy()) o->GetComponents(out);
        return out;
    }
    /// Every live object in creation order (roots and children).
    const std::vector<GameObject*>& objects() const { return objects_; }
    std::vector<GameObject*> Roots() const;
    /// Counts the changes of any object's shape (GameObject::shapeVersion).
    uint64_t shapeChanges() const { return shapeChanges_; }
    /// Counts objects and components destroyed: pointers kept to them may be stale when it moved.
    uint64_t destructions() const { return destructions_; }

    // ---- scenes
    /// Scene names by build index, from assets/settings/build.json.
    const std::vector<std::string>& buildScenes() const { return buildScenes_; }
    int BuildIndexOf(std::string_view sceneName) const;
    const std::string& activeSceneName() const { return sceneName_; }
    int activeSceneBuildIndex() const { return sceneIndex_; }
    /// Starts loading a scene (by name, from assets/scenes/) or a scene file (by path); the switch
    /// happens between frames. A scene that cannot be loaded leaves the current one running and
    /// marks the operation done with `failed` set. The running scene's own name reloads the file it
    /// came from (a restart of a scene loaded from a file anywhere reads that file again).
    std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
    std::shared_ptr<AsyncOperation> LoadSceneFileAsync(std::string path);
    /// Loads now, replacing the running scene; false (and the old scene kept) on a bad file.
    bool LoadSceneNow(std::string_view nameOrPath, std::string* error = nullptr);
    bool loadFailed() const { return lastLoadFailed_; }
    const std::string& lastLoadError() const { return lastLoadError_; }

    // ---- the loop
    /// Runs one frame of `unscaledDt` real seconds.
    void Frame(double unscaledDt);

    // ---- systems
    template <typename S>
    S& GetSystem() {
        if (S* p = FindSystem<S>()) return *p;
        auto owned = std::make_unique<S>(*this);
        S& ref = *owned;
        AddSystem(std::move(owned));
        return ref;
    }
    template <typename S>
    S* FindSystem() const {
        // Looked up every step by many components: answers are kept per type (a failing
        // dynamic_cast compares type names) until the set of systems changes.
        const std::type_info* key = &typeid(S);
        for (const SystemCacheEntry& c : systemCache_)
            if (c.type == key) return static_cast<S*>(c.system);
        S* found = nullptr;
        for (auto& s : systems_)
            if ((found = dynamic_cast<S*>(s.get()))) break;
        if (cacheSystems_) systemCache_.push_back({key, found});
        return found;
    }
    void AddSystem(std::unique_ptr<EngineSystem> s);

    // ---- used by Component
    RoutineId StartRoutine(Component& owner, Routine r);
    void StopRoutine(RoutineId id);
    void StopRoutines(const Component& owner);
    void StopRoutines(const GameObject& owner);
    void AddInvoke(Component& owner, std::string_view name, double due, float rate, std::function<void()> fn);
    void CancelInvokes(const Component& owner, std::string_view name);
    void CancelInvokes(const Component& owner);
    bool HasInvoke(const Component& owner, std::string_view name) const;
    size_t routineCount() const { return routines_.size(); }

    // ---- used by GameObject and the scene loader
    void RegisterComponent(Component& c);
    void ActivateComponent(Component& c);                ///< Awake/OnEnable as the object's state asks
    void Commit(const std::vector<GameObject*>& staged); ///< a loaded file's objects come alive

  private:
    friend class GameObject; // these note hierarchy and component changes
    friend class Transform;
    struct RoutineSlot;
    struct InvokeSlot;
    struct PendingDestroy {
        Handle<GameObject> obj;
        Handle<Component> comp;
        double due;
    };

    void RunStart();
    void RunFixedStep(float dt);
    void ResumeRoutines(WaitKind kindA, WaitKind kindB);
    void RunInvokes();
    void EndOfFrameDestroy();
    void DestroyNow(GameObject* obj);
    void DestroyComponentNow(Component* c);
    void WakeComponent(Component& c); ///< ActivateComponent for an object known to be active
    void Unlist(Component* c);        ///< its slots in the hook lists read null until the next compaction
    void CompactObjects();            ///< drops the null slots, keeping every object's index
    void SwitchScene();
    void ShutDownSystems();
    void UnloadScene();
    /// The file a scene name loads: the running scene's own file, or the game's scene of that name.
    std::string ScenePathOf(std::string_view name) const;
    bool LoadSceneFile(const std::string& path, const std::string& name, std::string* error,
                       AsyncOperation* op, const Json* preRead = nullptr);
    template <typename F>
    void ForEachComponent(int list, uint16_t hook, F&& f);
    void CompactHooks(); ///< drops the null slots (and the started components from the start list)

    std::vector<GameObject*> objects_; ///< creation order; owned (deleted in DestroyNow)
    /// The components each of the frame's passes walks, in creation order: the start list holds
    /// those not started yet; the others, the started ones until their hook turns out not to be
    /// overridden. A destroyed component's slots read null until the next compaction.
    enum HookList { kStartList, kFixedList, kUpdateList, kLateList, kHookLists };
    std::vector<Component*> hooks_[kHookLists];
    bool startPending_ = false; ///< a component may have become ready to start since the last pass
    std::vector<Component*> fresh_, merged_; ///< RunStart's buffers, kept for their capacity
    bool hooksHaveGaps_ = false;             ///< a component left the lists since the last compaction
    int walkingHooks_ = 0; ///< passes under way over the hook lists (no compaction meanwhile)
    bool objectsHaveGaps_ = false;
    uint64_t nextOrder_ = 1;
    std::vector<std::unique_ptr<RoutineSlot>> routines_;
    RoutineId nextRoutine_ = 1;
    std::vector<std::unique_ptr<InvokeSlot>> invokes_;
    std::vector<double> invokeDues_; ///< each waiting call's due time, by its place in invokes_
    std::vector<std::unique_ptr<InvokeSlot>> freeInvokes_; ///< finished slots, reused by AddInvoke
    bool invokesGone_ = false; ///< a delayed call was cancelled or ran out: RunInvokes drops it
    std::vector<PendingDestroy> destroyQueue_;
    std::vector<PendingDestroy> destroyDue_; ///< EndOfFrameDestroy's buffer, kept for its capacity
    std::vector<GameObject*> destroyTree_;   ///< DestroyNow's buffer, kept for its capacity
    std::vector<std::unique_ptr<EngineSystem>> systems_; ///< sorted by order()
    std::vector<EngineSystem*> created_;                 ///< the same systems, oldest first
    struct SystemCacheEntry {
        const std::type_info* type;
        void* system; ///< the S* found for that type, or null
    };
    mutable std::vector<SystemCacheEntry> systemCache_; ///< FindSystem's answers; cleared by AddSystem
    bool cacheSystems_ = true;                          ///< off while the systems are torn down
    std::vector<std::string> buildScenes_;
    std::string sceneName_;
    std::string scenePath_; ///< the file the running scene was loaded from
    int sceneIndex_ = -1;
    double accumulator_ = 0;
    /// Counts objects switched on or off, moved in the hierarchy or destroyed: what Commit knows of
    /// which objects are active holds while it stays the same.
    uint64_t hierarchyVersion_ = 0;
    uint64_t shapeChanges_ = 0;
    uint64_t destructions_ = 0;

    struct PendingLoad {
        std::string path;
        std::string name;
        std::shared_ptr<AsyncOperation> op;
        bool read = false; ///< the file has been read (one frame end), the switch comes at the next
        std::shared_ptr<Json> doc;
    };
    std::vector<PendingLoad> pendingLoads_;
    bool lastLoadFailed_ = false;
    std::string lastLoadError_;
    Engine* previous_ = nullptr;
};

/// Shorthands for the current engine.
inline Time& GameTime() { return Engine::Current().time; }

} // namespace fr
