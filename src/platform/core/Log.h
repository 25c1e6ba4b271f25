#pragma once
// Developer log: short tagged lines that carry no behaviour. Kept in memory (tests and the
// headless report read them) and echoed to stderr only when verbose is switched on.
#include <charconv>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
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
/// False when an info line would go nowhere (the store is full and the echo is off), so its text
/// need not be made.
bool TakesInfo();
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

namespace log {
template <typename T>
inline constexpr bool kIsNumber =
    std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, int> ||
    std::is_same_v<T, long> || std::is_same_v<T, long long> || std::is_same_v<T, unsigned> ||
    std::is_same_v<T, unsigned long> || std::is_same_v<T, unsigned long long>;

/// A number as a stream writes it (six significant digits for a float), into `buf`, without a
/// stream or a string: some components log every physics step. Returns the text's length.
template <typename T>
size_t FormatNumber(char (&buf)[32], T v) {
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
        return size_t(std::to_chars(buf, buf + sizeof buf, double(v), std::chars_format::general, 6).ptr -
                      buf);
    else
        return size_t(std::to_chars(buf, buf + sizeof buf, v).ptr - buf);
}
} // namespace log

template <typename T>
std::string ToLogText(const T& v) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(v));
    } else if constexpr (log::kIsNumber<T>) {
        char buf[32];
        return std::string(buf, log::FormatNumber(buf, v));
    } else {
        std::ostringstream os;
        os << v;
        return os.str();
    }
}

/// A developer log line: a tag followed by a value, e.g. Log("vIndex", 3).
template <typename T>
void Log(std::string_view tag, const T& value) {
    if (!log::TakesInfo()) return;
    if constexpr (log::kIsNumber<T>) {
        char buf[32];
        log::Write(LogLevel::Info, tag, std::string_view(buf, log::FormatNumber(buf, value)));
    } else {
        log::Write(LogLevel::Info, tag, ToLogText(value));
    }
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
