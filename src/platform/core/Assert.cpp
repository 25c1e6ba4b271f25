/*
 * Turns a failed check into one line of text and reports it through whichever handler gHandler
 * holds, at first StopOnAssert where FR_ASSERTS_STOP is defined and LogAssert elsewhere.
 */
#include "platform/core/Assert.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/Log.h"

namespace fr {

namespace {
#ifdef FR_ASSERTS_STOP
AssertHandler gHandler = StopOnAssert;
#else
AssertHandler gHandler = LogAssert;
#endif

std::string Describe(const char* condition, const char* what, const char* file, int line) {
    return std::string(file) + ":" + std::to_string(line) + ": " + what + " (" + condition + " failed)";
}
} // namespace

AssertHandler SetAssertHandler(AssertHandler handler) {
    AssertHandler previous = gHandler;
    // Null selects the logging handler, even in builds that start with StopOnAssert, so
    // AssertFailed can call gHandler without a test.
    gHandler = handler ? handler : LogAssert;
    return previous;
}

void LogAssert(const char* condition, const char* what, const char* file, int line) {
    LogError("assert", Describe(condition, what, file, line));
}

void StopOnAssert(const char* condition, const char* what, const char* file, int line) {
    std::fprintf(stderr, "assert: %s\n", Describe(condition, what, file, line).c_str());
    // abort need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

void AssertFailed(const char* condition, const char* what, const char* file, int line) {
    gHandler(condition, what, file, line);
}

} // namespace fr
