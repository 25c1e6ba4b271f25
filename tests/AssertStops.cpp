// Every test binary stops at the first broken invariant instead of logging it and going on.
#include "platform/core/Assert.h"

namespace {
const bool kAssertsStop = (fr::SetAssertHandler(fr::StopOnAssert), true);
} // namespace
