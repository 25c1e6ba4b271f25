#include "platform/core/Log.h"

#include <cstdio>

namespace fr::log {
namespace {
std::vector<LogLine>& Store() {
    static std::vector<LogLine> lines;
    return lines;
}
bool gVerbose = false;
constexpr size_t kMaxLines = 100000; // a runaway logger must not eat the phone's memory
} // namespace

void Write(LogLevel level, std::string_view tag, std::string_view value) {
    auto& lines = Store();
    if (lines.size() < kMaxLines) lines.push_back({level, std::string(tag), std::string(value)});
    if (gVerbose || level != LogLevel::Info) {
        const char* prefix = level == LogLevel::Error     ? "error: "
                             : level == LogLevel::Warning ? "warning: "
                                                          : "";
        std::fprintf(stderr, "%s%.*s %.*s\n", prefix, int(tag.size()), tag.data(), int(value.size()),
                     value.data());
    }
}
const std::vector<LogLine>& Lines() { return Store(); }
void Clear() { Store().clear(); }
void SetVerbose(bool on) { gVerbose = on; }
bool Verbose() { return gVerbose; }

} // namespace fr::log
