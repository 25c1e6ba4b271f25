// What happens when something drives into a cash pickup or the experience trigger.
#include <gtest/gtest.h>

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Text.h"
#include "progress/PrefKeys.h"
#include "race/VehicleMenu.h"
#include "track/ExperienceCounter.h"
#include "track/translatee.h"

namespace fr::test {
namespace {

// Components inside the engine may use the stored values, so the scoped preferences are declared
// before it: members are built in order and torn down in reverse, which keeps the store alive for
// the engine's whole life.
struct TriggerRig {
    ScopedPrefs prefs;
    Engine e;
    // Gives back the collider rather than the object, because that is what OnTriggerEnter takes.
    // The tests hand it over directly, so no physics contact has to happen and the part's position
    // is irrelevant.
    Collider* Part(const char* name, const char* tag) {
        GameObject* o = e.CreateObject(name);
        o->tag = tag;
        return o->AddComponent<BoxCollider>();
    }
};

// Payment and removal must go together, and both depend on two tags at once: the pickup's own tag
// and that of the part touching it. The last row keeps the right nose but changes the pickup's
// tag.
TEST(CashPickup, PaysOnlyTheNose) {
    struct Row {
        const char* pickupTag;
        const char* partTag;
        int cash; // stored "TotalCash" after the touch
        bool gone;
        const char* why;
    } rows[] = {
        {"CashPickUp", "FrontCollide", 500, true, "the player's nose takes it"},
        {"CashPickUp", "Underside", 0, false, "another part of the car does not"},
        {"CashPickUp", "AI", 0, false, "nor an AI car"},
        {"FuelPickUp", "FrontCollide", 0, false, "the component on another kind of pickup pays nothing"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        TriggerRig rig;
        // A stored zero makes the expected 500 exactly one payment, and shows an unpaid touch as
        // an unchanged 0.
        rig.prefs.Store().SetInt(kTotalCash, 0);
        GameObject* cash = rig.e.CreateObject("Cash");
        cash->tag = r.pickupTag;
        auto* t = cash->AddComponent<translatee>();
        // The raw pointer must not be used once the object may have been destroyed; the handle can
        // still be asked and then gives null.
        Handle<GameObject> h(cash);
        t->OnTriggerEnter(*rig.Part("Part", r.partTag));
        // The handle is checked only after a frame, so the removal need not be complete when
        // OnTriggerEnter returns.
        rig.e.Frame(0.02);
        EXPECT_EQ(Prefs().GetInt(kTotalCash, 0), r.cash);
        EXPECT_EQ(h.get() == nullptr, r.gone);
    }
}

// Starting from a total that is not zero shows that a payment adds to the store instead of
// replacing it: 1200 + 500 + 500 = 2200. The same nose collider serves both times, so a collider
// that has already collected once must still be paid.
TEST(CashPickup, TwoInARowPayTwice) {
    TriggerRig rig;
    rig.prefs.Store().SetInt(kTotalCash, 1200);
    Collider* nose = rig.Part("Nose", "FrontCollide");
    for (int i = 0; i < 2; ++i) {
        // Each round needs its own pickup, since a collected one is removed.
        GameObject* cash = rig.e.CreateObject("Cash");
        cash->tag = "CashPickUp";
        cash->AddComponent<translatee>()->OnTriggerEnter(*nose);
        rig.e.Frame(0.02);
    }
    EXPECT_EQ(Prefs().GetInt(kTotalCash, 0), 2200) << "straight into the stored total, 500 each";
}

TEST(ExperienceCounter, EachAiContactAddsExactlyOne) {
    TriggerRig rig;
    auto* xp = rig.e.CreateObject("Experience")->AddComponent<ExperienceCounter>();
    // Lets the counter go through its start before the first contact.
    rig.e.Frame(0.02);
    Collider* ai = rig.Part("AI Car", "AI");
    Collider* player = rig.Part("Player Car", "Player");
    struct Row {
        Collider* who;
        int total; // "TotalExp" after it entered
        const char* why;
    } rows[] = {
        {ai, 1, "an AI car adds 1"},
        {ai, 2, "and again on every entry"},
        {player, 2, "the player's car adds nothing"},
    };
    // The rows share one counter and one store, so their order matters: the totals run 1, 2, 2,
    // and the player's row expects the 2 left by the AI rows.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        xp->OnTriggerEnter(*r.who);
        EXPECT_EQ(Prefs().GetInt(kTotalExp, 0), r.total);
    }
}

// The field c is the latch behind the chime: a cash pickup sets it to 1 and an AI car puts it back
// to 0. It is checked after every entry, so a wrong step in the middle cannot hide behind a right
// final value.
TEST(ExperienceCounter, CashRunsChimeOnce) {
    struct Row {
        std::vector<const char*> entering;
        std::vector<int> latch; // c after each entry
        const char* why;
    } rows[] = {
        {{"CashPickUp", "CashPickUp"}, {1, 1}, "two cash pickups back to back: the second stays quiet"},
        {{"CashPickUp", "AI", "CashPickUp"}, {1, 0, 1}, "an AI car in between re-arms the chime"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // A new rig for each row keeps the latch of one sequence from leaking into the next.
        TriggerRig rig;
        auto* xp = rig.e.CreateObject("Experience")->AddComponent<ExperienceCounter>();
        for (size_t i = 0; i < r.entering.size(); ++i) {
            // Every entry comes from a newly made collider, so the second cash pickup counts as a
            // repeat by its tag and not by being the same object.
            xp->OnTriggerEnter(*rig.Part("Thing", r.entering[i]));
            EXPECT_EQ(xp->c, r.latch[i]) << i;
        }
    }
}

TEST(ExperienceCounter, ShowsTheExperienceAndChimesThroughTheRaceController) {
    // The default settings are static and shared with other tests, so they are copied here and put
    // back at the end. The change has to come before the rig, whose engine is built under it, and
    // the inner block destroys that engine before the old settings return.
    AudioSettings saved = AudioSystem::defaultSettings;
    AudioSystem::defaultSettings.backend = AudioBackend::Off;
    {
        TriggerRig rig;
        GameObject* canvas = rig.e.CreateObject("Canvas");
        canvas->tag = "Canvas";
        auto* menu = canvas->AddComponent<VehicleMenu>();
        menu->SetEnabled(false); // its race start is not under test
        auto* text = rig.e.CreateObject("Stunt Text")->AddComponent<Text>();
        auto* sound = rig.e.CreateObject("Race Sound")->AddComponent<AudioSource>();
        menu->stuntText = text;
        menu->audioSource = sound;
        menu->pickupSnd = Synth::Tone({.frequency = 880, .seconds = 0.2f});
        auto* xp = rig.e.CreateObject("Experience")->AddComponent<ExperienceCounter>();
        rig.e.Frame(0.02);
        // Nothing in the test assigns vehicleMenu; the counter has to have found the menu itself
        // by the end of the frame.
        ASSERT_EQ(xp->vehicleMenu.get(), menu);
        Collider* ai = rig.Part("AI Car", "AI");
        xp->OnTriggerEnter(*ai);
        EXPECT_EQ(text->text, "1 XP Experience");
        EXPECT_EQ(menu->experience, 0) << "the scratch value is spent at once";
        EXPECT_EQ(Prefs().GetInt(kTotalExp, 0), 1);
        struct Row {
            const char* tag;
            bool chimes;
            const char* why;
        } rows[] = {
            {"CashPickUp", true, "the first cash pickup of a run chimes"},
            {"CashPickUp", false, "the next one back to back does not"},
            {"AI", false, "an AI car in between is silent here"},
            {"CashPickUp", true, "and re-arms the chime"},
        };
        // One counter handles all four rows in order. The AI contact above leaves the latch at 0,
        // and it then goes 1, 1, 0, 1; a chime is due only where it rises from 0 to 1, in the
        // first and last rows.
        for (const Row& r : rows) {
            SCOPED_TRACE(r.why);
            // Without the stop, a tone still playing from an earlier row would be taken for a new
            // chime.
            sound->Stop();
            xp->OnTriggerEnter(*rig.Part("Thing", r.tag));
            EXPECT_EQ(sound->isPlaying(), r.chimes);
        }
    }
    AudioSystem::defaultSettings = saved;
}

} // namespace
} // namespace fr::test
