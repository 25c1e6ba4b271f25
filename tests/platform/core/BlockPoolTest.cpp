// The block pool hands freed blocks out again, by size class, and leaves large blocks alone.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/BlockPool.h"
#include "platform/core/Engine.h"

namespace fr {
namespace {

TEST(BlockPool, FreedBlocksComeBackForTheirSizeClass) {
    if (!pool::Enabled()) GTEST_SKIP() << "sanitizer build: the pool is bypassed";
    struct Row {
        const char* reason;
        size_t first, second;
        bool same;
    };
    const Row rows[] = {
        {"the same size again", 200, 200, true},
        {"a smaller size of the same 64-byte class", 200, 193, true},
        {"the next class up", 200, 257, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        void* a = pool::Allocate(r.first);
        pool::Free(a, r.first);
        void* b = pool::Allocate(r.second);
        // Nothing else allocates in between on this thread.
        if (r.same) {
            EXPECT_EQ(a, b);
        } else {
            EXPECT_NE(a, b);
        }
        pool::Free(b, r.second);
    }
}

// A routine whose frame holds a buffer across its wait, so the frame is bigger than the slot the
// engine keeps for it and the two come from different size classes.
Routine Tick(int& n, const void*& where) {
    char buffer[300] = {};
    where = buffer;
    ++n;
    co_await WaitFrame{};
    n += buffer[0] + 1;
}

class Ticker : public Component {};

TEST(BlockPool, AnEndedRoutineGivesItsFrameToTheNext) {
    if (!pool::Enabled()) GTEST_SKIP() << "sanitizer build: the pool is bypassed";
    Engine e;
    Ticker* t = e.CreateObject("Ticker")->AddComponent<Ticker>();
    e.Frame(0.02);
    int n = 0;
    const void* where[3] = {};
    for (const void*& w : where) {
        t->StartRoutine(Tick(n, w));
        e.Frame(0.02);
        e.Frame(0.02);
    }
    EXPECT_EQ(n, 6) << "each routine ran to its end";
    EXPECT_EQ(e.routineCount(), 0u);
    EXPECT_EQ(where[1], where[0]);
    EXPECT_EQ(where[2], where[0]);
}

} // namespace
} // namespace fr
