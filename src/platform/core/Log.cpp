#include "platform/core/Log.h"

#include <chrono>
#include <cstdio>
#include <unordered_map>

namespace fr::log {
namespace {
constexpr size_t kMaxLines = 100000; // a runaway logger must not eat the phone's memory
std::vector<LogLine>& Store() {
    // Room for them all at once: a game logging every step never moves the list (the pages are
    // only taken as lines fill them).
    static std::vector<LogLine> lines = [] {
        std::vector<LogLine> v;
        v.reserve(kMaxLines);
        return v;
    }();
    return lines;
}
bool gVerbose = false;
constexpr double kEchoSeconds = 1; // a tag's lines reach the terminal at most once a second

double SteadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double (*gNow)() = SteadyNow;

/// One tag's echo: when it was last echoed, and what came since.
struct Echo {
    double at = 0;
    int held = 0;
    std::string last;
};
std::unordered_map<std::string, Echo>& Echoes() {
    static std::unordered_map<std::string, Echo> echoes;
    return echoes;
}

void Print(const char* prefix, std::string_view tag, std::string_view value) {
    std::fprintf(stderr, "%s%.*s %.*s\n", prefix, int(tag.size()), tag.data(), int(value.size()),
                 value.data());
}

void PrintHeld(const std::string& tag, Echo& e, double now) {
    if (e.held == 1)
        Print("", tag, e.last);
    else
        std::fprintf(stderr, "%s %s (%d more in the last second)\n", tag.c_str(), e.last.c_str(), e.held - 1);
    e.held = 0;
    e.last.clear();
    e.at = now;
}
} // namespace

void Write(LogLevel level, std::string_view tag, std::string_view value) {
    auto& lines = Store();
    if (lines.size() < kMaxLines) lines.push_back({level, std::string(tag), std::string(value)});
    if (level != LogLevel::Info) return Print(level == LogLevel::Error ? "error: " : "warning: ", tag, value);
    if (!gVerbose) return;
    const double now = gNow();
    auto [it, fresh] = Echoes().try_emplace(std::string(tag));
    Echo& e = it->second;
    if (!fresh && now - e.at < kEchoSeconds) {
        ++e.held;
        e.last = value;
        return;
    }
    if (e.held > 0) PrintHeld(it->first, e, now); // the second ended with no frame to say so
    Print("", tag, value);
    e.at = now;
}

bool TakesInfo() { return gVerbose || Store().size() < kMaxLines; }

void FlushEcho(bool all) {
    const double now = gNow();
    for (auto& [tag, e] : Echoes())
        if (e.held > 0 && (all || now - e.at >= kEchoSeconds)) PrintHeld(tag, e, now);
}

void SetEchoClock(double (*now)()) { gNow = now ? now : SteadyNow; }

const std::vector<LogLine>& Lines() { return Store(); }
void Clear() {
    Store().clear();
    Echoes().clear();
}
void SetVerbose(bool on) { gVerbose = on; }
bool Verbose() { return gVerbose; }

} // namespace fr::log
