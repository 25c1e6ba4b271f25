#pragma once
// A real desktop for the tests that need a player's window: an X server in memory (Xvfb) on a free
// display with a window manager (openbox), and the game run in the background so a test can act on
// its window (xdotool, wmctrl) while it runs. Processes are started and stopped by their own ids.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "GameBinary.h"

namespace fr::test {

/// True when `name` is an executable on PATH.
inline bool HaveTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && ::access((d + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

/// The first of `tools` not installed, or "".
inline std::string MissingTool(const std::vector<std::string>& tools) {
    for (const std::string& t : tools)
        if (!HaveTool(t)) return t;
    return {};
}

/// Waits for a child; after `seconds` it is killed and -2 returned. A signal's end reads 128 + signal.
inline int WaitChild(pid_t pid, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int st = 0;
        pid_t r = ::waitpid(pid, &st, WNOHANG);
        if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

/// Starts `/bin/sh -c "exec <command>"` in the background, its output (both streams) to `outPath`.
inline pid_t SpawnShell(const std::string& command, const std::string& outPath) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
        }
        std::string line = "exec " + command;
        ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

inline std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/// Kills a child still running when the test leaves early (a failed assertion).
class ChildGuard {
  public:
    explicit ChildGuard(pid_t pid) : pid_(pid) {}
    ~ChildGuard() {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;

  private:
    pid_t pid_;
};

class Desktop {
  public:
    Desktop() = default;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    ~Desktop() { Stop(); }

    /// The tools a desktop test needs; the first one missing, or "".
    static std::string Missing() { return MissingTool({"Xvfb", "openbox", "xdotool", "wmctrl", "xprop"}); }

    /// Starts the X server and (unless told not to) the window manager; false with `why` set when
    /// either did not come up. Each is waited for until it answers or dies, with a long deadline
    /// for a loaded machine.
    bool Start(std::string& why, int width = 1280, int height = 720, bool windowManager = true) {
        // An X server that gave up or lost its display number to another one just started (many
        // desktops come and go on a shared machine) is replaced by a new one, a few times.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (StartOnce(why, width, height, windowManager)) return true;
            Stop();
        }
        return false;
    }

    void Stop() {
        for (pid_t* p : {&wm_, &xvfb_})
            if (*p > 0) {
                ::kill(*p, SIGTERM);
                WaitChild(*p, 10);
                *p = -1;
            }
    }

    const std::string& display() const { return display_; }
    /// Runs a command on this display; its exit status.
    int Shell(const std::string& command) const {
        std::string line = "DISPLAY=" + display_ + " " + command + " >/dev/null 2>&1";
        int st = std::system(line.c_str());
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    /// Runs a command on this display; its standard output ("" when it failed).
    std::string Output(const std::string& command) const {
        GameResult r = RunCommand("DISPLAY=" + display_ + " " + command + " 2>/dev/null");
        return r.status == 0 ? r.out : std::string();
    }
    /// Asks `command` until its output holds `text` or `seconds` have passed; whether it did.
    bool WaitForOutput(const std::string& command, const std::string& text, int seconds) const {
        for (int i = 0; i < seconds * 20; ++i) {
            if (Output(command).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    /// Waits until a visible window of this title is mapped; false if none came within `seconds`.
    /// Asked again and again: a search fails outright when a window goes away while it looks.
    bool WaitForWindow(const std::string& title, int seconds) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (Shell("xdotool search --onlyvisible --name '^" + title + "$'") != 0) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

  private:
    bool StartOnce(std::string& why, int width, int height, bool windowManager) {
        constexpr int kStartMs = 120000;
        const std::string xLog = "/tmp/fr_xvfb_" + std::to_string(::getpid()) + ".txt";
        int fds[2];
        if (::pipe(fds) != 0) return why = "no pipe", false;
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        xvfb_ = ::fork();
        if (xvfb_ == 0) {
            ::close(fds[0]);
            int out = ::open(xLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes its display number once it accepts clients (end of file: it gave up).
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, kStartMs) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        display_ = ":" + number;
        // It answers on its display: that display is its own.
        const bool answers = !number.empty() && Alive(xvfb_) && Shell("xdotool getdisplaygeometry") == 0;
        const std::string xSaid = ReadText(xLog);
        std::filesystem::remove(xLog);
        if (!answers) return why = "Xvfb did not start: " + xSaid, false;
        if (!windowManager) return true;
        const std::string wmLog = "/tmp/fr_openbox_" + std::to_string(::getpid()) + "_" + number + ".txt";
        wm_ = SpawnShell("env DISPLAY=" + display_ + " openbox", wmLog);
        // The window manager is up once it answers for the desktop.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
        bool up = false;
        while (!up && std::chrono::steady_clock::now() < until && Alive(wm_)) {
            up = Shell("wmctrl -m") == 0;
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const std::string said = ReadText(wmLog);
        std::filesystem::remove(wmLog);
        return up || (why = "the window manager did not start: " + said, false);
    }

    /// Whether a child still runs; one that ended is reaped and forgotten.
    static bool Alive(pid_t& pid) {
        if (pid <= 0) return false;
        if (::waitpid(pid, nullptr, WNOHANG) == 0) return true;
        pid = -1;
        return false;
    }

    pid_t xvfb_ = -1, wm_ = -1;
    std::string display_;
};

} // namespace fr::test
