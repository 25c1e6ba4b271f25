/*
 * Drives an engine by hand, one Frame call of a chosen length at a time, and checks which
 * component hooks run, in which order and how often. Probe components write "object.hook" entries
 * into one shared list, which the tests compare as a whole, so an extra, missing or misplaced call
 * fails. Tests often clear the list after their setup, so that only the calls of interest are
 * left. The others check step counts, clocks, lookups and the active state directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Engine.h"

using namespace fr;

namespace {

// Shared by all probes, so entries from different objects keep their true order. The fixture
// empties it before each test.
std::vector<std::string> gEvents;

// Records every hook it sees, tagged with its object's name.
class Probe : public Component {
  public:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    // The note is written before the side effects, so hooks they trigger at once are listed after
    // this object's Update.
    void Update() override {
        Note("Update");
        if (spawnInUpdate) {
            // Cleared before the new object is made, so one request gives one object and later
            // frames add no more.
            spawnInUpdate = false;
            engine().CreateObject("Spawned")->AddComponent<Probe>();
        }
        // Once the target has been destroyed the handle gives null, so later Updates skip this.
        if (GameObject* o = destroyInUpdate.get()) engine().DestroyImmediate(o);
    }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void Note(const char* what) { gEvents.push_back(gameObject().name + "." + what); }
    bool spawnInUpdate = false;
    Handle<GameObject> destroyInUpdate; ///< destroyed at once from this one's Update
};

// Counts physics steps only, to check step counts with time scale and step length changes.
class StepCounter : public Component {
  public:
    void FixedUpdate() override { ++steps; }
    int steps = 0;
};

class FrameLoop : public testing::Test {
  protected:
    void SetUp() override { gEvents.clear(); }
};

TEST_F(FrameLoop, OrderOfOneFrame) {
    Engine e;
    GameObject* a = e.CreateObject("A");
    a->AddComponent<Probe>();
    GameObject* b = e.CreateObject("B");
    b->AddComponent<Probe>();
    // No frame has run yet: adding the component to an active object calls both hooks right away.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"A.Awake", "A.OnEnable", "B.Awake", "B.OnEnable"}));
    gEvents.clear();
    e.Frame(0.02);
    // Each phase goes through all objects before the next phase begins, and all Starts come before
    // the first physics step. The 0.02 s frame gives one FixedUpdate per object.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"A.Start", "B.Start", "A.FixedUpdate", "B.FixedUpdate",
                                                 "A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate"}));
}

TEST_F(FrameLoop, ObjectCreatedMidFrameStartsNextFrame) {
    Engine e;
    e.CreateObject("A")->AddComponent<Probe>()->spawnInUpdate = true;
    e.Frame(0.02);
    // Drops the first frame, in which A started and Spawned was made, so the list below shows only
    // what the new object gets one frame later.
    gEvents.clear();
    e.Frame(0.02);
    EXPECT_EQ(gEvents,
              (std::vector<std::string>{"Spawned.Start", "A.FixedUpdate", "Spawned.FixedUpdate", "A.Update",
                                        "Spawned.Update", "A.LateUpdate", "Spawned.LateUpdate"}));
}

TEST_F(FrameLoop, DestroyIsDeferredToTheEndOfTheFrame) {
    Engine e;
    GameObject* a = e.CreateObject("A");
    Probe* p = a->AddComponent<Probe>();
    e.Frame(0.02);
    // Handles turn false once their target is gone, so they can be tested after the destruction,
    // when the raw pointers a and p must no longer be used.
    Handle<GameObject> ha(a);
    Handle<Probe> hp(p);
    gEvents.clear();
    e.Destroy(a);
    EXPECT_TRUE(ha) << "still there until the end of the frame";
    e.Frame(0.02);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"A.FixedUpdate", "A.Update", "A.LateUpdate", "A.OnDisable",
                                                 "A.OnDestroy"}))
        << "the frame still runs for it, then it goes";
    EXPECT_FALSE(ha);
    EXPECT_FALSE(hp);
    gEvents.clear();
    e.Frame(0.02);
    EXPECT_TRUE(gEvents.empty());
}

TEST_F(FrameLoop, DelayedDestroyUsesGameTime) {
    Engine e;
    Handle<GameObject> h(e.CreateObject("A"));
    e.Destroy(h.get(), 0.1f);
    // Five frames of 0.02 s add up to the 0.1 s delay and the object must still be there; the
    // sixth, which brings the total to 0.12 s, takes it away.
    for (int i = 0; i < 5; ++i) e.Frame(0.02);
    EXPECT_TRUE(h);
    e.Frame(0.02);
    EXPECT_FALSE(h);
}

// The expected count is the game time divided by the step length. 120 frames of 1/60 s make 2 s,
// so 2 / 0.02 = 100 steps; at half speed it is 1 / 0.02 = 50, and with a 0.01 s step it is 200. In
// the last row three frames count 1/3 s each, 1 s in all, which gives 50 steps where the uncapped
// 3 s would give 150.
TEST_F(FrameLoop, StepsFollowTimeScaleStepLengthAndCap) {
    struct Row {
        float timeScale, step;
        double frame;
        int frames, steps;
        const char* why;
    } rows[] = {
        {1, 0.02f, 1.0 / 60, 120, 100, "2 s at 60 fps gives 100 steps of 0.02 s"},
        {0, 0.02f, 1.0 / 60, 120, 0, "no step while the time scale is 0"},
        {0.5f, 0.02f, 1.0 / 60, 120, 50, "half speed halves the steps"},
        {1, 0.01f, 1.0 / 60, 120, 200, "a shorter step runs more often"},
        {1, 0.02f, 1.0, 3, 50, "a 1 s frame counts as 1/3 s"},
    };
    for (auto& r : rows) {
        // A new engine per row keeps time left over from one row out of the next.
        Engine e;
        e.time.timeScale = r.timeScale;
        e.time.fixedDeltaTime = r.step;
        auto* c = e.CreateObject("C")->AddComponent<StepCounter>();
        for (int i = 0; i < r.frames; ++i) e.Frame(r.frame);
        EXPECT_EQ(c->steps, r.steps) << r.why;
        // The engine's own counter has to agree with the calls the component received.
        EXPECT_EQ(e.time.stepCount, r.steps) << r.why;
    }
}

TEST_F(FrameLoop, TimeScaleZeroStopsGameTimeButNotUnscaledTime) {
    Engine e;
    e.time.timeScale = 0;
    e.Frame(0.5);
    EXPECT_EQ(e.time.deltaTime, 0);
    EXPECT_EQ(e.time.time, 0);
    // The full half second is counted here, though it is longer than the 1/3 s at which the step
    // test sees a frame capped.
    EXPECT_DOUBLE_EQ(e.time.unscaledTime, 0.5);
}

TEST_F(FrameLoop, DeactivationDisablesChildrenAndReactivationEnables) {
    Engine e;
    GameObject* p = e.CreateObject("P");
    GameObject* c = e.CreateObject("C", &p->transform());
    c->AddComponent<Probe>();
    e.Frame(0.02);
    gEvents.clear();
    // Only the parent is switched; the probe sits on the child, whose own setting stays on.
    p->SetActive(false);
    EXPECT_FALSE(c->activeInHierarchy());
    e.Frame(0.02);
    p->SetActive(true);
    // The frame run while inactive adds no entries, and coming back calls OnEnable alone, without
    // a second Awake. No frame follows the reactivation, so the hook comes from SetActive itself.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"C.OnDisable", "C.OnEnable"}));
}

TEST_F(FrameLoop, InactiveObjectAwakesOnFirstActivation) {
    Engine e;
    GameObject* a = e.CreateObject("A");
    a->SetActive(false);
    a->AddComponent<Probe>();
    // Adding a component to an inactive object calls nothing; Awake is held back until the object
    // is first switched on.
    EXPECT_TRUE(gEvents.empty());
    a->SetActive(true);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"A.Awake", "A.OnEnable"}));
}

TEST_F(FrameLoop, LookupsFindByTagNameAndType) {
    Engine e;
    GameObject* root = e.CreateObject("Car");
    root->tag = "Player";
    GameObject* wheel = e.CreateObject("Wheel", &root->transform());
    Probe* p = wheel->AddComponent<Probe>();
    EXPECT_EQ(e.FindWithTag("Player"), root);
    // A slash leads from a root down to its child, which is how a nested object is reached by
    // name.
    EXPECT_EQ(e.Find("Car/Wheel"), wheel);
    EXPECT_EQ(e.Find("Wheel"), nullptr) << "a bare name finds roots only";
    EXPECT_EQ(root->GetComponentInChildren<Probe>(), p);
    EXPECT_EQ(wheel->GetComponentInParent<Probe>(), p);
    EXPECT_EQ(e.FindObjectOfType<Probe>(), p);
    // GetComponent looks at the object itself only, so the probe on the wheel is not found from
    // the root.
    EXPECT_EQ(root->GetComponent<Probe>(), nullptr);
    wheel->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Probe>(), nullptr) << "inactive children are skipped";
    // Passing true brings inactive children into the search.
    EXPECT_EQ(root->GetComponentInChildren<Probe>(true), p);
}

TEST_F(FrameLoop, CallbacksKeepCreationOrderWhateverTheStartOrder) {
    Engine e;
    GameObject* a = e.CreateObject("A");
    a->SetActive(false);
    a->AddComponent<Probe>();
    e.CreateObject("B")->AddComponent<Probe>();
    // Only B starts in this frame, as A is still inactive; that makes the start order the reverse
    // of the creation order.
    e.Frame(0.02);
    gEvents.clear();
    a->SetActive(true); // A starts a frame after B, yet was made first
    e.Frame(0.02);
    // B had its Start in the frame before, yet A comes ahead of it in every phase, so the order
    // follows creation and not the time of starting.
    EXPECT_EQ(gEvents,
              (std::vector<std::string>{"A.Awake", "A.OnEnable", "A.Start", "A.FixedUpdate", "B.FixedUpdate",
                                        "A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate"}));
}

TEST_F(FrameLoop, ComponentDestroyedAtOnceByAnotherIsNotCalledAgain) {
    Engine e;
    Probe* killer = e.CreateObject("A")->AddComponent<Probe>();
    GameObject* victim = e.CreateObject("B");
    victim->AddComponent<Probe>();
    e.CreateObject("C")->AddComponent<Probe>();
    e.Frame(0.02);
    gEvents.clear();
    killer->destroyInUpdate = victim;
    e.Frame(0.02);
    // B still gets its FixedUpdate, because that phase is over before A's Update destroys it. Its
    // two closing hooks run inside A's Update, and C, next in line, must be neither skipped nor
    // called twice.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"A.FixedUpdate", "B.FixedUpdate", "C.FixedUpdate",
                                                 "A.Update", "B.OnDisable", "B.OnDestroy", "C.Update",
                                                 "A.LateUpdate", "C.LateUpdate"}));
}

// The rows build on each other: every change starts from the state the row before left, so they
// can't be reordered or removed one by one. For instance, switching Off on reaches the leaf only
// because the row before moved Mid under it.
TEST_F(FrameLoop, ActiveInHierarchyFollowsEveryChange) {
    Engine e;
    GameObject* on = e.CreateObject("On");
    GameObject* off = e.CreateObject("Off");
    off->SetActive(false);
    GameObject* mid = e.CreateObject("Mid", &on->transform());
    GameObject* leaf = e.CreateObject("Leaf", &mid->transform());
    struct Row {
        const char* why;
        std::function<void()> change;
        bool leafActive;
    } rows[] = {
        {"under an active chain", [] {}, true},
        {"the root switched off", [&] { on->SetActive(false); }, false},
        {"the root switched on again", [&] { on->SetActive(true); }, true},
        {"its parent moved under an inactive object", [&] { mid->transform().SetParent(&off->transform()); },
         false},
        {"that object switched on", [&] { off->SetActive(true); }, true},
        {"itself switched off", [&] { leaf->SetActive(false); }, false},
        {"itself on, moved to the top",
         [&] {
             // At the top only the leaf's own setting counts, so it has to be switched on again
             // after the row before turned it off.
             leaf->SetActive(true);
             leaf->transform().SetParent(nullptr);
         },
         true},
        {"moved back under a parent switched off",
         [&] {
             // Mid is switched off while the leaf is no longer its child, so the leaf's answer
             // must change through the move alone.
             mid->SetActive(false);
             leaf->transform().SetParent(&mid->transform());
         },
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        (void)leaf->activeInHierarchy(); // an answer is held from before the change
        r.change();
        EXPECT_EQ(leaf->activeInHierarchy(), r.leafActive);
        // A second call with no change in between must give the same answer as the first.
        EXPECT_EQ(leaf->activeInHierarchy(), r.leafActive) << "asked twice";
    }
}

} // namespace
