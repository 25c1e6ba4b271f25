/*
 * Tests the runner from both sides: the real game binary started as a child process, and the
 * option and input script parsers called directly. The RunnerBinary fixture writes a tiny scene
 * into a scratch folder, runs the binary on it and judges the exit status, the JSON report and the
 * messages. RunGame is enough where the report or the status matters, RunShell adds redirections
 * and limits and keeps standard error, and the signal test forks the binary itself to have its
 * process id. The parser tests need no child process and check which inputs are refused and what
 * the message says.
 */
#include <gtest/gtest.h>

#include "GameBinary.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/runner/InputScript.h"
#include "platform/runner/Options.h"

using namespace fr;
using Result = test::GameResult;
namespace fs = std::filesystem;

namespace {

Result RunGame(const std::vector<std::string>& args) { return test::RunGame(args); }

// Gives each test a scratch folder with a small scene in it. The folder name depends on the
// process alone, so tests in one process use the same path one after another and rely on TearDown
// to empty it.
class RunnerBinary : public testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("fr_runner_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        scene = (dir / "tiny.json").string();
        // The box has no rigid body, so nothing moves it and its height can be compared with
        // exactly 1.0 after a run.
        std::ofstream(scene) << R"({"format": 1, "objects": [{"name": "Box", "position": [0, 1, 0]}]})";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string scene;
};

// Two seconds give 120 frames and 100 steps, so without --fps the run draws 60 frames a second
// while physics advances 50 times a second, 0.02 s a step. The two counts differ on purpose: a
// step tied to the frame would give 120 for both.
TEST_F(RunnerBinary, TwoSecondsHeadlessIsAHundredStepsAndRepeatable) {
    std::vector<std::string> args = {"--headless",
                                     "--scene-file",
                                     scene,
                                     "--seconds",
                                     "2",
                                     "--watch",
                                     "@steps",
                                     "--watch",
                                     "Box:Transform.position.y",
                                     "--report",
                                     "-"};
    Result a = RunGame(args);
    ASSERT_EQ(a.status, 0) << a.out;
    // The whole output is parsed, so with the report sent to standard output any other line
    // printed there makes the parse throw and the test fail.
    auto j = nlohmann::json::parse(a.out);
    EXPECT_EQ(j["steps"], 100);
    EXPECT_EQ(j["frames"], 120);
    EXPECT_EQ(j["watch"]["@steps"], 100);
    EXPECT_EQ(j["watch"]["Box:Transform.position.y"], 1.0);
    EXPECT_EQ(j["scene"], "tiny");
    for (const char* key : {"time", "trace", "store", "log", "errors"}) EXPECT_TRUE(j.contains(key)) << key;
    Result b = RunGame(args);
    // The texts are compared byte for byte, so nothing that differs between runs, such as the time
    // of day or a measured duration, may enter the report.
    EXPECT_EQ(a.out, b.out) << "the same run twice gives the same report";
}

// A watch that is well formed but finds no object, component or tag reads as null and the run
// still succeeds. A malformed watch is a usage error instead, as the "@nope" row of ExitStatuses
// shows.
TEST_F(RunnerBinary, StoreValuesAndTraceAndMissingThingsReadAsNull) {
    Result r = RunGame({"--headless",
                        "--scene-file",
                        scene,
                        "--frames",
                        "30",
                        "--set",
                        "TotalCash=500",
                        "--set-string",
                        "LEVEL_FAILED_REASON=Fuel Ended",
                        "--watch",
                        "store:TotalCash",
                        "--watch",
                        "Ghost:Transform.position",
                        "--watch",
                        "Box:Nothing.field",
                        "--watch",
                        "#Player:GameObject.active",
                        "--trace",
                        "0.25",
                        "--report",
                        "-"});
    ASSERT_EQ(r.status, 0) << r.out;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["watch"]["store:TotalCash"], 500);
    EXPECT_EQ(j["store"]["LEVEL_FAILED_REASON"], "Fuel Ended");
    EXPECT_TRUE(j["watch"]["Ghost:Transform.position"].is_null());
    EXPECT_TRUE(j["watch"]["Box:Nothing.field"].is_null());
    EXPECT_TRUE(j["watch"]["#Player:GameObject.active"].is_null());
    // 30 frames at 60 a second last 0.5 s, so sampling every 0.25 s gives three entries only if
    // both the start and the very end are sampled.
    EXPECT_EQ(j["trace"].size(), 3u) << "samples at 0, 0.25 and 0.5 s";
}

// Status 2 means the command line was wrong and 3 means a file it named could not be loaded.
// Scripts that start the game can tell the two apart, so a new failure has to be put in the right
// group.
TEST_F(RunnerBinary, ExitStatuses) {
    struct Row {
        std::vector<std::string> args;
        int status;
        const char* why;
    } rows[] = {
        {{"--help"}, 0, "help"},
        {{"--version"}, 0, "version"},
        {{"--bogus"}, 2, "unknown flag"},
        {{"--fps", "0"}, 2, "bad value"},
        {{"--fps"}, 2, "missing value"},
        {{"--set", "TotalCash=lots"}, 2, "non-integer --set"},
        {{"--headless", "--scene-file", "/nonexistent/scene.json", "--frames", "1"},
         3,
         "scene that cannot load"},
        {{"--headless", "--watch", "@nope"}, 2, "bad watch"},
    };
    for (auto& r : rows) EXPECT_EQ(RunGame(r.args).status, r.status) << r.why;
    EXPECT_NE(RunGame({"--help"}).out.find("--headless"), std::string::npos)
        << "help goes to standard output";
}

// The marker starts at 100 m and falls freely. One second of falling takes about 4.9 m, so after a
// restart at 1 s it ends a little above 95 m, and the limit of 94 leaves about a metre of slack
// while still ruling out a run that never restarted.
TEST_F(RunnerBinary, RestartInASceneFileRunReloadsThatFile) {
#ifdef FR_ENGINE_ONLY
    GTEST_SKIP() << "the \"Restart\" button is the game's world settings' to answer, which an engine-only "
                    "build lacks";
#endif
    // Named like one of the game's own scenes, which has no "Marker": a restart must read this file.
    const std::string mine = (dir / "PhysicsSandbox.json").string();
    std::ofstream(mine) << R"({"format": 1, "objects": [
        {"name": "World", "components": [{"type": "GlobalControl"}]},
        {"name": "Marker", "position": [0, 100, 0], "components": [{"type": "BoxCollider"}, {"type": "RigidBody"}]}]})";
    const std::string script = (dir / "restart.json").string();
    // The button goes down at 1 s and up at 1.1 s, a single press, so the scene restarts once in
    // the two seconds.
    std::ofstream(script) << R"({"events": [{"time": 1, "button": "Restart", "down": true},
                                            {"time": 1.1, "button": "Restart", "down": false}]})";
    Result r = RunGame({"--headless", "--scene-file", mine, "--input", script, "--seconds", "2", "--watch",
                        "Marker:Transform.position.y", "--report", "-"});
    ASSERT_EQ(r.status, 0) << r.out;
    auto j = nlohmann::json::parse(r.out);
    // Checked before the value is read as a number: had the game's own scene of that name been
    // loaded, there would be no marker, the watch would be null and get would throw.
    ASSERT_TRUE(j["watch"]["Marker:Transform.position.y"].is_number()) << "the file's own scene came back";
    // 2 s of falling would leave it near 80 m; after the restart at 1 s it has fallen for under 1 s.
    EXPECT_GT(j["watch"]["Marker:Transform.position.y"].get<double>(), 94.0);
    EXPECT_EQ(j["scene"], "PhysicsSandbox");
}

/// Runs the game through sh with `prefix` before it (a ulimit, a redirection); the exit status and
/// what it wrote to standard error.
test::GameResult RunShell(const std::string& prefix, const std::vector<std::string>& args,
                          const std::string& suffix = "") {
    // The order of the redirections matters: standard error is first pointed at the captured pipe
    // and only then is standard output thrown away. Swapped, both would be lost. The parentheses
    // make a subshell, so a ulimit in the prefix binds the game but not the echo, and a
    // redirection in the suffix applies to the game alone and wins over the outer one.
    test::GameResult r = test::RunCommand("(" + prefix + " " + test::GameCommand(args) + " " + suffix +
                                          ") 2>&1 >/dev/null; echo \"status=$?\"");
    // Stays at -1, which no row expects, when the shell never got as far as printing the status
    // line.
    r.status = -1;
    // Searched from the end, because the game's own messages come first and might contain the same
    // word. The 7 below skips the length of "status=".
    const size_t at = r.out.rfind("status=");
    if (at != std::string::npos) r.status = std::atoi(r.out.c_str() + at + 7);
    return r;
}

TEST_F(RunnerBinary, FailuresAreReportedAsFailuresWithOneLine) {
    const std::string store = (dir / "progress.db").string();
    const std::string badScript = (dir / "bad-input.json").string();
    // Both bad files are valid JSON with wrong contents, so they have to be caught by the checks
    // on fields and types and not by the JSON parser.
    std::ofstream(badScript) << R"({"events": [{"at": "soon"}]})";
    const std::string badScene = (dir / "bad-scene.json").string();
    std::ofstream(badScene) << R"({"format": 1, "objects": [{"name": 7}]})";
    const std::string report = (dir / "report.json").string();
    struct Row {
        // Shell text put before the game. The ulimit row caps written files at one block, and its
        // 120 frames traced every 0.02 s make about 100 samples over 2 s, enough to push the
        // report past that cap.
        std::string prefix;
        std::vector<std::string> args;
        // Shell text put after the game, here a redirection of its standard output. Each write to
        // /dev/full fails as on a full disk, and ">&-" starts the game with the stream closed.
        std::string suffix;
        int status;
        const char* says; ///< a piece of the last line on standard error
        const char* why;
    } rows[] = {
        {"",
         {"--headless", "--scene-file", scene, "--frames", "2", "--report", report},
         "",
         0,
         "",
         "all done"},
        {"",
         {"--headless", "--scene-file", badScene, "--frames", "1"},
         "",
         3,
         "bad-scene.json",
         "a bad scene file"},
        {"",
         {"--headless", "--scene-file", scene, "--input", badScript},
         "",
         3,
         "bad-input.json",
         "a bad input script exits as a bad scene file does"},
        {"",
         {"--headless", "--scene-file", scene, "--frames", "2", "--report", "-"},
         ">/dev/full",
         4,
         "standard output",
         "a report to a full disk"},
        {"",
         {"--headless", "--scene-file", scene, "--frames", "2", "--report", "-"},
         ">&-",
         4,
         "standard output",
         "a report to a closed standard output"},
        {"",
         {"--headless", "--scene-file", scene, "--frames", "2", "--report",
          (dir / "none" / "r.json").string()},
         "",
         4,
         "report not written",
         "a report into a folder that is not there"},
        {"ulimit -f 1;",
         {"--headless", "--scene-file", scene, "--frames", "120", "--watch", "@steps", "--trace", "0.02",
          "--report", report},
         "",
         4,
         "disk is full",
         "a file size limit: the disk-full message, not SIGXFSZ"},
        {"",
         {"--headless", "--scene-file", scene, "--frames", "2", "--screenshot", "/dev/null"},
         "",
         4,
         "screenshot not written",
         "a screenshot that cannot be written"},
        {"",
         {"--headless", "--scene-file", scene, "--frames", "2", "--store", store, "--report", store + "-wal"},
         "",
         2,
         "names the progress store",
         "a report over the store's journal"},
        {"",
         {"--headless", "--scene-file", scene, "--frames", "2", "--store", store, "--screenshot", store},
         "",
         2,
         "names the progress store",
         "a screenshot over the store"},
        {"",
         {"--headless", "--scene-file", scene, "--frames", "2", "--store", (dir / "not-ours.txt").string(),
          "--set", "TotalCash=5"},
         "",
         4,
         "could not be saved",
         "a value that could not be saved"},
    };
    // Has to exist before the rows run: the last one names it as the store, and a text file is no
    // database, so the value given with --set cannot be saved.
    std::ofstream(dir / "not-ours.txt") << "someone's notes\n";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const test::GameResult g = RunShell(r.prefix, r.args, r.suffix);
        EXPECT_EQ(g.status, r.status) << g.out;
        // Cuts off the status line that RunShell added, leaving only what the game itself wrote.
        const std::string err = g.out.substr(0, g.out.rfind("status="));
        if (r.status == 0 || r.status == 2) continue;
        EXPECT_NE(err.find(r.says), std::string::npos) << "a line says what failed: " << err;
    }
    EXPECT_NE(std::string(UsageText()).find("Exit status"), std::string::npos) << "--help documents them";
}

// Each row starts with a valid --set and adds something that must be refused. The store file must
// not appear, which holds only if the whole command line and the input script are checked before
// the store is opened.
TEST_F(RunnerBinary, AUsageErrorChangesNothingAndSetsApplyInOrder) {
    const std::string store = (dir / "progress.db").string();
    struct Row {
        std::vector<std::string> args;
        const char* why;
    } rows[] = {
        {{"--set", "TotalCash=9", "--watch", "@nope"}, "a bad watch after --set"},
        {{"--set", "TotalCash=9", "--input", (dir / "missing.json").string()}, "a missing input script"},
        {{"--set", "TotalCash=9", "--trace", "0.001"}, "a trace faster than the frame rate"},
        {{"--set", "TotalCash=9", "--frames", "99999999999"}, "more frames than a run may take"},
        {{"--set", "TotalCash=9", "--report", store}, "a report over the store"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // Removed for each row, so a store created by one bad row cannot make the next one fail as
        // well.
        fs::remove(store);
        std::vector<std::string> args = {"--headless", "--scene-file", scene, "--frames",
                                         "1",          "--store",      store};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const test::GameResult g = RunShell("", args);
        EXPECT_NE(g.status, 0) << g.out;
        EXPECT_FALSE(fs::exists(store)) << "the store was not even opened";
    }
    // The same key is set first as text and then as a number. The number can win only if both
    // kinds of flag are applied in the order given, not all of one kind before the other.
    const test::GameResult g =
        RunShell("", {"--headless", "--scene-file", scene, "--frames", "1", "--store", store, "--set-string",
                      "K=text", "--set", "K=3", "--report", (dir / "r.json").string()});
    ASSERT_EQ(g.status, 0) << g.out;
    std::ifstream in(dir / "r.json");
    EXPECT_EQ(nlohmann::json::parse(in)["store"]["K"], 3) << "the later flag wins, whichever kind it is";
}

TEST_F(RunnerBinary, AStopSignalEndsTheRunCleanlyWithTheReportWritten) {
    const std::string store = (dir / "progress.db").string();
    const std::string report = (dir / "r.json").string();
    // For each signal the parent waits up to 20 s (2000 polls of 10 ms) for the store to appear,
    // then another 0.2 s so that some frames are done before the signal arrives. The run is asked
    // for a million seconds so that it does not end by itself first.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        fs::remove(report);
        fs::remove(store); // its file appearing is the sign that this run has started
        // Forked and executed directly, not through a shell, so that pid is the game itself: the
        // signal reaches it and waitpid reports its own status.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // After a failed exec the child must leave through _exit. Returning would carry on
            // with the tests in a second process, and exit would flush the parent's buffered
            // output again.
            const std::string bin = test::GameBinary();
            ::execl(bin.c_str(), bin.c_str(), "--headless", "--scene-file", scene.c_str(), "--seconds",
                    "1000000", "--store", store.c_str(), "--set", "TotalCash=7", "--report", report.c_str(),
                    nullptr);
            ::_exit(127);
        }
        // Stopped once it is running: the store is open (its file exists).
        for (int i = 0; i < 2000 && !fs::exists(store); ++i) ::usleep(10000);
        ::usleep(200000);
        ::kill(pid, sig);
        int status = 0;
        int waited = 0;
        // Polls for up to 30 s, 3000 times 10 ms. With WNOHANG waitpid returns 0 while the child
        // still runs, so any other result ends the loop with waited below 3000.
        for (; waited < 3000 && ::waitpid(pid, &status, WNOHANG) == 0; ++waited) ::usleep(10000);
        if (waited == 3000) { // a hang: fail, not wait for ever
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // The child has been killed and reaped by now, so the loop can go on to the next
            // signal without leaving a process behind.
            ADD_FAILURE() << "the run did not stop";
            continue;
        }
        // True only when the process ended through exit. A signal left to its default action would
        // end it without a report.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal instead of stopping";
        // Follows the shell's convention for a command ended by a signal: SIGINT, number 2, gives
        // 130 and SIGTERM, number 15, gives 143.
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
        std::ifstream in(report);
        ASSERT_TRUE(in) << "the report was written";
        const auto j = nlohmann::json::parse(in);
        EXPECT_GT(j["frames"].get<int>(), 0) << "with what happened so far";
        EXPECT_EQ(j["stoppedBySignal"], sig);
        // The write-ahead log is deleted when the last connection to the database closes in order,
        // so a leftover one means the run ended with the store still open.
        EXPECT_FALSE(fs::exists(store + "-wal")) << "the store was closed";
    }
}

TEST(RunnerOptions, ParsesFlagsAndRefusesBadOnes) {
    struct Row {
        std::vector<const char*> argv;
        ParseResult result;
        const char* errorPiece;
    } rows[] = {
        {{"fuelrush", "--headless", "--fps", "30", "--seed", "7", "--scene", "ProvingGround"},
         ParseResult::Run,
         ""},
        {{"fuelrush", "--window", "800x600"}, ParseResult::Run, ""},
        {{"fuelrush", "--fps=30"}, ParseResult::Run, ""},
        {{"fuelrush", "--window", "800"}, ParseResult::UsageError, "WxH"},
        {{"fuelrush", "--scene", "../x"}, ParseResult::UsageError, "scene name"},
        {{"fuelrush", "--seconds", "nan"}, ParseResult::UsageError, "seconds"},
        {{"fuelrush", "--seconds", "1", "--frames", "2"}, ParseResult::UsageError, "cannot both"},
        {{"fuelrush", "--set", "=3"}, ParseResult::UsageError, "KEY=VALUE"},
        {{"fuelrush", "--set", "K=99999999999"}, ParseResult::UsageError, "32-bit"},
        {{"fuelrush", "--headless=yes"}, ParseResult::UsageError, "no value"},
        {{"fuelrush", "--ads", "ready"}, ParseResult::Run, ""},
        {{"fuelrush", "--ads", "Ready"}, ParseResult::UsageError, "ad mode"},
        {{"fuelrush", "--soak-restarts", "60"}, ParseResult::Run, ""},
        {{"fuelrush", "--soak-restarts", "0.01"}, ParseResult::UsageError, "seconds from 1"},
    };
    for (auto& r : rows) {
        // Fresh options for each row, so a flag accepted in one row cannot affect the next, such
        // as --seconds and --frames, which exclude each other.
        RunOptions o;
        std::string err;
        EXPECT_EQ(ParseArgs(int(r.argv.size()), r.argv.data(), o, err), r.result) << r.argv[1];
        EXPECT_NE(err.find(r.errorPiece), std::string::npos) << err;
    }
    RunOptions o;
    std::string err;
    const char* argv[] = {"fuelrush", "--headless", "--fps", "30", "--set", "Level=2", "--watch", "@time"};
    // The count includes the program's name and must be kept equal to the length of the array when
    // arguments are added.
    ASSERT_EQ(ParseArgs(8, argv, o, err), ParseResult::Run);
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.fps, 30);
    ASSERT_EQ(o.sets.size(), 1u);
    EXPECT_EQ(o.sets[0].key, "Level");
    EXPECT_EQ(o.sets[0].number, 2);
    EXPECT_EQ(o.watch.at(0), "@time");
    RunOptions restarting;
    const char* restartArgv[] = {"fuelrush", "--soak-restarts", "60"};
    ASSERT_EQ(ParseArgs(3, restartArgv, restarting, err), ParseResult::Run);
    // The second flag implies the first, so code that looks only at soak also covers runs with
    // restarts.
    EXPECT_TRUE(restarting.soak) << "a soak with restarts is a soak";
    EXPECT_EQ(restarting.soakRestarts, 60);
}

// Entries are counted from 0: in the first row the second entry lacks its time, so the message
// names event 1. No list of names is passed to Parse here, which is why a made-up axis such as "H"
// gets as far as the check on its value.
TEST(InputScripts, ErrorsNameTheEntryAndField) {
    struct Row {
        const char* text;
        const char* piece;
    } rows[] = {
        {R"({"events": [{"time": 1, "press": "A"}, {"press": "B"}]})", "event 1: \"time\""},
        {R"({"events": [{"time": -1, "press": "A"}]})", "event 0: \"time\" must be 0 or more"},
        {R"({"events": [{"time": 0, "keyDown": "hyperspace"}]})", "unknown key 'hyperspace'"},
        {R"({"events": [{"time": 0, "axis": "Horizontal"}]})", "\"value\" is missing"},
        {R"({"events": [{"time": 0, "tilt": [0, "x", 0]}]})", "\"tilt\""},
        {R"({"events": [{"time": 0, "press": "A", "click": "B"}]})", "exactly one"},
        {R"({"events": [{"time": 0, "press": "A", "colour": 1}]})", "unknown field \"colour\""},
        {R"({"events": [{"time": 0, "axis": "H", "value": 1e300}]})", "finite"},
        {R"({"events": [{"time": 0, "window": "explode"}]})", "\"window\" must be close, focus lost"},
        {R"({"nope": []})", "expected {\"events\""},
        {R"({"events": [}})", "line 1"},
        {"2E795", "number overflow"}, // found by fuzzing: an out-of-range number escaped as an exception
    };
    for (auto& r : rows) {
        InputScript s;
        std::string err;
        EXPECT_FALSE(s.Parse(r.text, "script.json", err)) << r.text;
        EXPECT_NE(err.find(r.piece), std::string::npos) << err;
        // The name given to Parse has to come back in each message, so that the player knows which
        // file to mend.
        EXPECT_NE(err.find("script.json"), std::string::npos) << err;
    }
    InputScript ok;
    std::string err;
    // The entries are deliberately out of order. Sorted, their times are 0, 1, 1.5, 1.6, 2 and 3,
    // so index 1 is the press at 1 s, the one made with finger 1. A null tilt or axis value is
    // accepted too.
    ASSERT_TRUE(
        ok.Parse(R"({"events": [{"time": 2, "release": "Gas"}, {"time": 1, "press": "Gas", "finger": 1},
        {"time": 1.5, "tilt": [0.5, -0.8, 0]}, {"time": 1.6, "tilt": null}, {"time": 0, "axis": "H", "value": null},
        {"time": 3, "window": "focus lost"}]})",
                 "s", err))
        << err;
    EXPECT_EQ(ok.events().front().time, 0) << "sorted by time";
    EXPECT_EQ(ok.events()[1].finger, 1);
}

TEST(InputScripts, AxesAndButtonsMustBeNamedInTheInputSettings) {
    const std::vector<std::string> names = {"Horizontal", "Restart"};
    struct Row {
        const char* text;
        const char* piece; ///< of the message; null: the script is good
        const char* why;
    } rows[] = {
        {R"({"events": [{"time": 0, "axis": "Horizontal", "value": 1}]})", nullptr, "a known axis"},
        {R"({"events": [{"time": 0, "button": "Restart", "down": true}]})", nullptr, "a known button"},
        {R"({"events": [{"time": 0, "press": "Anything"}]})", nullptr, "interface objects are not axes"},
        {R"({"events": [{"time": 0, "axis": "Horizontl", "value": 1}]})",
         "event 0: \"axis\": no axis named 'Horizontl'", "a misspelt axis"},
        {R"({"events": [{"time": 0, "axis": "Horizontal", "value": 1}, {"time": 1, "button": "Reset", "down": true}]})",
         "event 1: \"button\": no button named 'Reset'", "an unknown button"},
        {R"({"events": [{"time": 0, "axis": "horizontal", "value": 1}]})", "no axis named",
         "names keep their case"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        InputScript s;
        std::string err;
        // A row without an expected message must parse and a row with one must fail, so the
        // pointer serves as the expected result as well.
        EXPECT_EQ(s.Parse(r.text, "script.json", err, &names), r.piece == nullptr) << err;
        if (r.piece) {
            EXPECT_NE(err.find(r.piece), std::string::npos) << err;
            EXPECT_NE(err.find("script.json"), std::string::npos) << err;
        }
    }
    // A script file is held to the game's own input settings.
    const fs::path file =
        fs::temp_directory_path() / ("fr_script_names_" + std::to_string(::getpid()) + ".json");
    std::ofstream(file) << R"({"events": [{"time": 0, "axis": "Steering", "value": 1}]})";
    InputScript fromFile;
    std::string err;
    // Load is given no list of names, so it has to get them from the game's settings itself,
    // unlike Parse above.
    EXPECT_FALSE(fromFile.Load(file.string(), err));
    EXPECT_NE(err.find("no axis named 'Steering'"), std::string::npos) << err;
    // Opening the stream again empties the file first. The same InputScript is reused after its
    // failed load, so a failure must not spoil a later one.
    std::ofstream(file) << R"({"events": [{"time": 0, "axis": "Horizontal", "value": 1},
                                          {"time": 1, "button": "Pause", "down": true}]})";
    EXPECT_TRUE(fromFile.Load(file.string(), err)) << "the settings' names and the bindings' own: " << err;
    fs::remove(file);
}

} // namespace
