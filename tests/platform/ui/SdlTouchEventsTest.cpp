#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "UiTestUtil.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiSdl.h"

namespace fr {
namespace {

using fr::test::UiFixture;

/// Touches as a phone delivers them: SDL events through SDL's own queue, then the window's pump.
struct SdlQueue {
    SdlQueue() { SDL_InitSubSystem(SDL_INIT_EVENTS); }
    ~SdlQueue() { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

    static void Finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x; // 0..1 of the window
        e.tfinger.y = y;
        e.tfinger.pressure = 1;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    static void MouseFromTouch(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.which = SDL_TOUCH_MOUSEID;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    /// Drains the queue into the interface, as the window's pump does; how many were pointer events.
    static int Pump(UiSystem& ui) {
        int pointers = 0;
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (HandleUiEvent(ui, e, 1280, 720, 1.0f)) ++pointers;
        return pointers;
    }
};

TEST(SdlTouchEvents, FingersFromSdlsQueueHoldAndReleaseThePedals) {
    SdlQueue sdl;
    UiFixture f;
    // Accelerator on the right, brake on the left, as the race lays them out.
    GameObject* accel = f.MakeButton("Accel", {400, -200}, {200, 200});
    GameObject* brake = f.MakeButton("Brake", {-400, -200}, {200, 200});
    const float accelX = (640 + 400) / 1280.0f, brakeX = (640 - 400) / 1280.0f, pedalY = (360 + 200) / 720.0f;

    struct Row {
        std::vector<std::tuple<Uint32, SDL_FingerID, float>> fingers; ///< type, finger, x
        bool accelHeld, brakeHeld;
        const char* why;
    };
    const Row rows[] = {
        {{{SDL_FINGERDOWN, 7, accelX}}, true, false, "a finger on the accelerator holds it"},
        {{{SDL_FINGERDOWN, 9, brakeX}}, true, true, "a second finger holds the brake too"},
        {{{SDL_FINGERUP, 7, accelX}}, false, true, "lifting the first lets go of the accelerator only"},
        {{{SDL_FINGERMOTION, 9, accelX}}, false, true, "a finger slid off the brake keeps its own press"},
        {{{SDL_FINGERUP, 9, accelX}}, false, false, "and lifting it anywhere lets go"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        for (auto [type, id, x] : r.fingers) SdlQueue::Finger(type, id, x, pedalY);
        EXPECT_EQ(SdlQueue::Pump(f.ui), int(r.fingers.size()));
        f.Frame();
        EXPECT_EQ(accel->GetComponent<Button>()->isPressed(), r.accelHeld);
        EXPECT_EQ(brake->GetComponent<Button>()->isPressed(), r.brakeHeld);
    }

    // SDL also makes mouse events from touches; they are dropped, so one finger is one pointer.
    SdlQueue::MouseFromTouch(SDL_MOUSEBUTTONDOWN, 640 + 400, 360 + 200);
    SdlQueue::Pump(f.ui);
    f.Frame();
    EXPECT_FALSE(accel->GetComponent<Button>()->isPressed())
        << "a touch-made mouse press is not a second press";
    EXPECT_EQ(f.ui.pointersDown(), 0);
}

} // namespace
} // namespace fr
