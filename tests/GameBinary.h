#pragma once
// Runs the built game binary for end-to-end tests, through a shell with quoted arguments: test-made
// arguments hold no quotes.
#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fr::test {

struct GameResult {
    int status = -1;
    std::string out; ///< standard output (and standard error when asked for)
};

inline std::string GameBinary() { return std::string(FR_TEST_BIN_DIR) + "/fuelrush"; }

/// The game binary and `args`, each quoted for the shell.
inline std::string GameCommand(const std::vector<std::string>& args) {
    std::string cmd = "'";
    cmd += GameBinary();
    cmd += '\'';
    for (auto& a : args) cmd += " '" + a + "'";
    return cmd;
}

/// Runs `cmd` through the shell: what it wrote to standard output, and its exit status (-1 when it
/// did not exit by itself).
inline GameResult RunCommand(const std::string& cmd) {
    GameResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

/// `env` goes before the command (e.g. "env -u DISPLAY"); standard error is kept or thrown away.
inline GameResult RunGame(const std::vector<std::string>& args, const std::string& env = "",
                          bool keepStderr = false) {
    std::string cmd = env;
    cmd += ' ';
    cmd += GameCommand(args);
    cmd += keepStderr ? " 2>&1" : " 2>/dev/null";
    return RunCommand(cmd);
}

} // namespace fr::test
