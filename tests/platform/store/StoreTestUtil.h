#pragma once
// Scratch folders and file helpers for the store tests.
#include "platform/core/Log.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fr::test {

/// A fresh folder under the system temp dir, removed with everything in it afterwards.
class TempDir {
  public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fr-store-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline int CountLog(LogLevel level, const std::string& tag) {
    int n = 0;
    for (const auto& l : log::Lines()) n += l.level == level && l.tag == tag;
    return n;
}

/// Files in `dir` whose name starts with `prefix`, sorted.
inline std::vector<std::string> FilesStartingWith(const std::filesystem::path& dir,
                                                  const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

constexpr uid_t kNobody = 65534;

/// Runs `fn` in a forked child (as an unprivileged user when `dropRoot`, since root ignores file modes)
/// and returns what it reported: empty for success, else the first failed check.
inline std::string InChild(const std::function<std::string()>& fn, bool dropRoot = false) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string result;
        if (dropRoot && ::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            result = "cannot drop root";
        } else {
            result = fn();
        }
        if (!result.empty() && ::write(fds[1], result.data(), result.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += " (child did not exit cleanly)";
    return out;
}

#define CHILD_CHECK(cond)                                                                                    \
    do {                                                                                                     \
        if (!(cond)) return std::string("failed: " #cond);                                                   \
    } while (0)

/// A test with a fresh folder for a store file, and the developer log cleared.
class StoreFolder : public ::testing::Test {
  protected:
    void SetUp() override { log::Clear(); }
    std::string Path() const { return dir.File("progress.db"); }
    /// The damaged store files set aside so far.
    std::vector<std::string> Aside() const { return FilesStartingWith(dir.path(), "progress.db.damaged-"); }
    TempDir dir;
};

} // namespace fr::test
