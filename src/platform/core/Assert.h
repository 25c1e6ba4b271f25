#pragma once
// Broken invariants are bugs, reported through one replaceable handler. The game's handler logs the
// failure (tag "assert") and lets the game go on, so a player keeps playing; the tests and the
// sanitizer builds stop at the first one. Bad outside input is not an assert: it is refused with
// where it came from.
//
//     FR_ASSERT(body != nullptr, "a wheel without its vehicle's body");
namespace fr {

/// Called with the failed condition's text, what it means, and the file name and line.
using AssertHandler = void (*)(const char* condition, const char* what, const char* file, int line);

/// Installs `handler` and returns the one it replaces.
AssertHandler SetAssertHandler(AssertHandler handler);
/// Logs the failure as an error and returns: the handler of release builds.
void LogAssert(const char* condition, const char* what, const char* file, int line);
/// Prints the failure to standard error and aborts: the handler of tests and sanitizer builds.
[[noreturn]] void StopOnAssert(const char* condition, const char* what, const char* file, int line);
/// Hands a failure to the installed handler.
void AssertFailed(const char* condition, const char* what, const char* file, int line);

} // namespace fr

// The file's name only: no source path goes into the binary.
#define FR_ASSERT(condition, what)                                                                           \
    ((condition) ? (void)0 : ::fr::AssertFailed(#condition, what, __FILE_NAME__, __LINE__))
