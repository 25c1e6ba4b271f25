// The verbose echo: a line logged every step reaches the terminal once a second with a count, while
// the log itself keeps every line and warnings are never held.
#include <gtest/gtest.h>

#include "platform/core/Log.h"

namespace fr {
namespace {

// The time in seconds that the echo reads through FakeClock. Tests move it by hand, so a second
// passes without any waiting.
double gClock = 0;
double FakeClock() { return gClock; }

// Each test starts with an empty log, verbose on, the clock at 100 and a capture of stderr open.
// The log's state is reached through free functions and outlives the fixture, so TearDown puts it
// back for the next test.
class LogEcho : public testing::Test {
  protected:
    void SetUp() override {
        log::Clear();
        log::SetVerbose(true);
        log::SetEchoClock(FakeClock);
        gClock = 100;
        testing::internal::CaptureStderr();
    }
    void TearDown() override {
        testing::internal::GetCapturedStderr();
        log::SetEchoClock(nullptr);
        log::SetVerbose(false);
        log::Clear();
    }
    /// What reached the terminal since the last call.
    std::string Echoed() {
        std::string out = testing::internal::GetCapturedStderr();
        // Google Test allows one stderr capture at a time, and both the next call and TearDown
        // need one to end, so a new one opens at once.
        testing::internal::CaptureStderr();
        return out;
    }
};

TEST_F(LogEcho, AStepLineShowsOnceASecondWithACount) {
    for (int step = 0; step < 60; ++step) {
        Log("rot", step);
        log::FlushEcho();
        gClock += 1.0 / 60;
    }
    EXPECT_EQ(Echoed(), "rot 0\n") << "the first line at once, the rest held";
    // Sixty additions of 1/60 may round to just under 101, so this small push makes sure the
    // second that began at 100 is over.
    gClock += 0.01;
    log::FlushEcho();
    // Steps 1 to 59 were held: the last is printed and the 58 before it are counted.
    EXPECT_EQ(Echoed(), "rot 59 (58 more in the last second)\n")
        << "the latest value, once the second is over";
    EXPECT_EQ(log::Lines().size(), 60u) << "the log itself keeps every line";
}

TEST_F(LogEcho, OtherTagsWarningsAndTheEndAreNotHeld) {
    struct Row {
        LogLevel level;
        const char* tag;
        const char* value;
        const char* echoed;
        const char* why;
    };
    const Row rows[] = {
        {LogLevel::Info, "fullscreen", "on 1600x900", "fullscreen on 1600x900\n", "a new tag at once"},
        {LogLevel::Info, "button", "Play", "button Play\n", "another tag in the same second too"},
        {LogLevel::Info, "fullscreen", "off 640x360", "", "its tag again within the second: held"},
        {LogLevel::Warning, "audio", "no sound", "warning: audio no sound\n", "warnings never wait"},
        {LogLevel::Warning, "audio", "no sound", "warning: audio no sound\n", "nor repeat warnings"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        log::Write(row.level, row.tag, row.value);
        EXPECT_EQ(Echoed(), row.echoed);
    }
    // The clock stays at 100 in this test, so it is the true that brings the held line out before
    // its second is over.
    log::FlushEcho(true);
    EXPECT_EQ(Echoed(), "fullscreen off 640x360\n") << "a single held line comes out as it was, at the end";
}

TEST_F(LogEcho, WithoutVerboseNothingButWarningsIsEchoed) {
    log::SetVerbose(false);
    Log("rot", 1);
    LogWarning("store", "full");
    log::FlushEcho(true);
    EXPECT_EQ(Echoed(), "warning: store full\n");
}

} // namespace
} // namespace fr
