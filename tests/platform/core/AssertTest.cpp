// The assert path: one replaceable handler; the game's logs and goes on, the tests' stops.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Assert.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace fr {
namespace {

// What the last failed assertion passed to Record, plus the number of calls since the last reset.
// The texts are copied into strings, so they don't depend on the caller's pointers.
struct Seen {
    int calls = 0;
    std::string condition, what, file;
    int line = 0;
};
Seen gSeen;

void Record(const char* condition, const char* what, const char* file, int line) {
    // The count goes up first and is then fed back in, because the assignment below replaces the
    // whole struct.
    ++gSeen.calls;
    gSeen = {gSeen.calls, condition, what, file, line};
}

/// Installs a handler for one test and puts the previous one back.
struct ScopedHandler {
    AssertHandler previous;
    // The handler is installed in the initialiser list, as that same call returns the one to
    // restore later. Clearing gSeen makes each test count from zero.
    explicit ScopedHandler(AssertHandler h) : previous(SetAssertHandler(h)) { gSeen = {}; }
    ~ScopedHandler() { SetAssertHandler(previous); }
};

TEST(Assert, AHeldConditionCallsNothingAndABrokenOneCallsTheHandlerOnce) {
    ScopedHandler handler(Record);
    const int two = 2;
    FR_ASSERT(two == 2, "arithmetic");
    EXPECT_EQ(gSeen.calls, 0);
    FR_ASSERT(two == 3, "two is three");
    EXPECT_EQ(gSeen.calls, 1);
    EXPECT_EQ(gSeen.condition, "two == 3");
    EXPECT_EQ(gSeen.what, "two is three");
    EXPECT_EQ(gSeen.file, "AssertTest.cpp") << "the file's name, not its path";
    EXPECT_GT(gSeen.line, 0);
}

TEST(Assert, TheGameHandlerLogsAnErrorAndGoesOn) {
    ScopedHandler handler(LogAssert);
    // With older lines gone, the last line read below can only come from after this point.
    log::Clear();
    FR_ASSERT(1 + 1 == 3, "sums are off");
    ASSERT_FALSE(log::Lines().empty());
    const LogLine& l = log::Lines().back();
    EXPECT_EQ(l.level, LogLevel::Error);
    EXPECT_EQ(l.tag, "assert");
    EXPECT_NE(l.value.find("AssertTest.cpp:"), std::string::npos) << l.value;
    EXPECT_NE(l.value.find("sums are off (1 + 1 == 3 failed)"), std::string::npos) << l.value;
}

TEST(Assert, NoHandlerMeansTheGameHandler) {
    ScopedHandler handler(nullptr);
    // SetAssertHandler returns the handler it replaces, which shows what installing null led to.
    // Record is then in place only until the scope ends.
    EXPECT_EQ(SetAssertHandler(Record), LogAssert);
}

// The death test runs the statement in a child process and matches the text against its error
// output.
TEST(AssertDeathTest, TestsStopAtTheFirstOne) { EXPECT_DEATH(FR_ASSERT(false, "stop here"), "stop here"); }

TEST(AssertDeathTest, TheEngineOutsideARunningOneStops) {
    ASSERT_FALSE(Engine::HasCurrent());
    EXPECT_DEATH(Engine::Current(), "no engine is running");
}

} // namespace
} // namespace fr
