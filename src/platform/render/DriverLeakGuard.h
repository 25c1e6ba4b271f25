#pragma once
// The GL driver (Mesa) and SDL keep a few allocations alive past exit, out of our reach and in
// frames the leak checker cannot name. Calls into them run under this guard, so sanitizer runs
// report only our own leaks. Compiles to nothing in normal builds.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace fr {

struct DriverLeakGuard {
#if defined(__SANITIZE_ADDRESS__)
    DriverLeakGuard() { __lsan_disable(); }
    ~DriverLeakGuard() { __lsan_enable(); }
#else
    DriverLeakGuard() {} // user-provided: a guard variable is not "unused"
    ~DriverLeakGuard() {}
#endif
    DriverLeakGuard(const DriverLeakGuard&) = delete;
    DriverLeakGuard& operator=(const DriverLeakGuard&) = delete;
};

} // namespace fr
