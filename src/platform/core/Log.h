#pragma once
// Developer log: short tagged lines that carry no behaviour. Kept in memory (tests and the
// headless report read them) and echoed to stderr only when verbose is switched on.
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fr {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level = LogLevel::Info;
    std::string tag;   ///< short label, e.g. "vIndex"
    std::string value; ///< the value as text
};

namespace log {

/// Appends a line; warnings and errors always go to stderr too, info lines only when verbose.
void Write(LogLevel level, std::string_view tag, std::string_view value);
const std::vector<LogLine>& Lines();
void Clear();
void SetVerbose(bool on);
bool Verbose();

/// Verbose echo of info lines: a tag that comes back within a second of its last echo is held, and
/// once the second is over its latest line is echoed with how many came meanwhile ("rot 0.93 (59
/// more in the last second)"), so a line logged every step shows once a second. Warnings and errors
/// are never held. The main loop calls this every frame; `all` echoes whatever is held (at the end).
void FlushEcho(bool all = false);
/// The clock the echo counts seconds by (the steady clock unless a test sets one); null restores it.
void SetEchoClock(double (*now)());

} // namespace log

template <typename T>
std::string ToLogText(const T& v) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(v));
    } else {
        std::ostringstream os;
        os << v;
        return os.str();
    }
}

/// A developer log line: a tag followed by a value, e.g. Log("vIndex", 3).
template <typename T>
void Log(std::string_view tag, const T& value) {
    log::Write(LogLevel::Info, tag, ToLogText(value));
}
template <typename T>
void LogWarning(std::string_view tag, const T& value) {
    log::Write(LogLevel::Warning, tag, ToLogText(value));
}
template <typename T>
void LogError(std::string_view tag, const T& value) {
    log::Write(LogLevel::Error, tag, ToLogText(value));
}

} // namespace fr
