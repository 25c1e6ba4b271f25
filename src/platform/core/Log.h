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
