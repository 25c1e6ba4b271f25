/*
 * Turns the command line into RunOptions and holds the help text. ParseArgs goes through argv
 * once; its branches fetch a value with `need`, check it and report a bad one through `bad`.
 * Checks that involve two options wait until the loop is over, because options may come in any
 * order. Values are written straight into the caller's struct, so after a UsageError it may be
 * half filled and should not be used.
 */
#include "platform/runner/Options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/ads/AdServices.h"
#include "platform/core/BuildInfo.h"
#include "platform/render/RenderQuality.h"

namespace fr {

// One string literal, so the caller frees nothing. Its ranges, defaults and exit statuses are
// typed by hand: a change in ParseArgs, RunOptions or ExitStatus has to be repeated here.
const char* UsageText() {
    return R"(Usage: fuelrush [options]

Starts Fuel Rush at the main menu. With --headless it runs without a window or sound device at a
fixed frame rate, which makes runs with the same inputs and seed reproducible.

Options:
  -h, --help              print this help and exit
      --version           print the version and exit
      --headless          no window and no sound device
      --fps N             frame rate of a headless run (1..1000, default 60)
      --seed N            random seed (default 1)
      --scene NAME        start in scene NAME (from assets/scenes/)
      --scene-file PATH   start in the scene file PATH
      --store PATH        saved progress file (default: the per-user data folder);
                          ":memory:" keeps nothing
      --set KEY=INT       write an integer to the store before the scene loads (repeatable)
      --set-string KEY=TEXT
                          write a string to the store before the scene loads (repeatable)
      --input SCRIPT      timed inputs (JSON) in seconds since start
      --seconds S         run for S seconds (headless default: 10)
      --frames N          run for N frames
      --watch EXPR        report a value (repeatable): @time @timeScale @scene @frames @steps,
                          store:KEY, or OBJECT:Component.field where OBJECT is a root object's
                          name, a '/'-separated path or #Tag (e.g. '#Player:Transform.position.x')
      --trace SECONDS     sample every watched value at this interval
      --report PATH       write a JSON report (scene, time, frames, steps, watch, trace, store,
                          log, errors); '-' for standard output
      --screenshot PATH   write the last frame as a PNG (also headless)
      --fullscreen        desktop-fullscreen window
      --window WxH        window size (default 1280x720)
      --quality PRESET    drawing quality: Low, Medium or High (default: Low on a software
                          renderer, else Medium, unless the settings hold a choice)
      --autopilot         let the autopilot drive the player's vehicle
      --soak              add random pedal, steering, boost and frame-time spikes, check every
                          physics step and compare object counts and memory (report "soak")
      --soak-restarts S   a soak that restarts the scene every S seconds, as its Restart
                          button does, and compares the counts taken after each restart
      --verbose           echo developer log lines to standard error
      --ads MODE          ad services: house (the game's own ads, default in a window) or a
                          scripted mode for tests: ready, never (headless default), skip, fail

Exit status:
  0  everything asked for was done
  1  the run failed (a --soak check, or the demo lap did not finish)
  2  bad usage (nothing was changed: the store is not opened)
  3  a scene, template or input script that cannot be used
  4  an output failed: the report or screenshot was not written, or a value could not be saved
  128+N  stopped by signal N (SIGINT, SIGTERM, SIGHUP), after writing the report
)";
}

namespace {

// The whole text must be the number: for "12x" from_chars stops at the x, which is not the end, so
// it fails. Leading spaces and a plus sign are refused too. A number too big for 64 bits gives an
// error code and leaves `out` as it was.
bool ParseInt64(std::string_view s, int64_t& out) {
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Covers the full unsigned range, so 18446744073709551615 is accepted and one more is out of
// range.
bool ParseU64(std::string_view s, uint64_t& out) {
    if (s.empty() || s[0] == '-') return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// strtod needs a terminating zero, which a string_view does not promise, hence the copy. "nan",
// "inf" and an overflowing "1e400" are all turned down by isfinite. Unlike the integer readers,
// this writes `out` even when it fails.
bool ParseDouble(std::string_view s, double& out) {
    if (s.empty()) return false;
    std::string tmp(s);
    char* end = nullptr;
    out = std::strtod(tmp.c_str(), &end);
    return end == tmp.c_str() + tmp.size() && std::isfinite(out);
}

// Splits at the first x: "1280x720" gives 1280 and 720, while "1x2x3" fails because "2x3" is no
// number. The width and height are set only once both sides have passed.
bool ParseSize(std::string_view s, int& w, int& h) {
    size_t x = s.find('x');
    if (x == std::string_view::npos) return false;
    int64_t a = 0, b = 0;
    if (!ParseInt64(s.substr(0, x), a) || !ParseInt64(s.substr(x + 1), b)) return false;
    if (a < 1 || b < 1 || a > 16384 || b > 16384) return false;
    w = int(a);
    h = int(b);
    return true;
}

} // namespace

// When a single-valued option is repeated the last one wins; --set, --set-string and --watch add
// to their lists instead.
ParseResult ParseArgs(int argc, const char* const* argv, RunOptions& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        std::string_view val;
        bool hasInline = false;
        // --flag=value is accepted as well as --flag value
        if (a.starts_with("--")) {
            // Cut at the first '=', so "--set=coins=5" becomes the option "--set" with the value
            // "coins=5".
            if (size_t eq = a.find('='); eq != std::string_view::npos) {
                val = a.substr(eq + 1);
                a = a.substr(0, eq);
                hasInline = true;
            }
        }
        // Gives the inline value or else takes the next argument by moving i on, so a branch may
        // call it only once. The next argument is taken as it is, even with a leading dash:
        // "--report -" depends on that. An inline value may be empty, as in "--store=", so
        // branches that need some text test for it.
        auto need = [&](std::string_view& v) {
            if (hasInline) {
                v = val;
                return true;
            }
            if (i + 1 >= argc) {
                error = std::string(a) + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        // Returns the result as well as setting the message, so a branch can refuse a value in one
        // statement. By now `a` no longer holds an inline value.
        auto bad = [&](std::string_view v, const char* what) {
            error = std::string(a) + ": '" + std::string(v) + "' is not " + what;
            return ParseResult::UsageError;
        };
        std::string_view v;
        // Acts at once: arguments after it are not looked at, but a fault before it has already
        // ended the parse.
        if (a == "-h" || a == "--help") {
            std::fputs(UsageText(), stdout);
            return ParseResult::Exit;
        } else if (a == "--version") {
            std::printf("fuelrush %s (commit %s)\n", BuildVersion(), BuildCommit());
            return ParseResult::Exit;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--autopilot") {
            o.autopilot = true;
        } else if (a == "--soak") {
            o.soak = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--fps") {
            if (!need(v)) return ParseResult::UsageError;
            int64_t n = 0;
            // Read as 64 bits and checked before the cast, so a huge value is refused and not cut
            // down to fit an int.
            if (!ParseInt64(v, n) || n < 1 || n > 1000) return bad(v, "a frame rate from 1 to 1000");
            o.fps = int(n);
        } else if (a == "--seed") {
            if (!need(v)) return ParseResult::UsageError;
            if (!ParseU64(v, o.seed)) return bad(v, "a whole number of 0 or more");
        } else if (a == "--scene") {
            if (!need(v)) return ParseResult::UsageError;
            // Slashes, backslashes and ".." mark a path, which belongs to --scene-file.
            if (v.empty() || v.find('/') != std::string_view::npos ||
                v.find('\\') != std::string_view::npos || v.find("..") != std::string_view::npos)
                return bad(v, "a scene name (use --scene-file for a path)");
            o.scene = std::string(v);
        } else if (a == "--scene-file") {
            if (!need(v)) return ParseResult::UsageError;
            if (v.empty()) return bad(v, "a file path");
            o.sceneFile = std::string(v);
        } else if (a == "--store") {
            if (!need(v)) return ParseResult::UsageError;
            if (v.empty()) return bad(v, "a file path or :memory:");
            o.store = std::string(v);
        } else if (a == "--set" || a == "--set-string") {
            if (!need(v)) return ParseResult::UsageError;
            // Only the first '=' separates, so a text value may hold more of them. "=5" has no key
            // and is refused. "name=" is fine for --set-string, where it stores an empty text, but
            // not for --set, since an empty text is no integer.
            size_t eq = v.find('=');
            if (eq == std::string_view::npos || eq == 0) return bad(v, "KEY=VALUE");
            std::string key(v.substr(0, eq));
            std::string_view value = v.substr(eq + 1);
            // The option decides the type, not the look of the value: "--set-string level=5"
            // stores the text "5".
            RunOptions::StoreSet set{key, a == "--set", 0, {}};
            if (set.isInt) {
                int64_t n = 0;
                if (!ParseInt64(value, n) || n < INT32_MIN || n > INT32_MAX)
                    return bad(v, "KEY=INT with a 32-bit integer");
                set.number = int(n);
            } else {
                set.text = std::string(value);
            }
            o.sets.push_back(std::move(set));
        } else if (a == "--input") {
            if (!need(v)) return ParseResult::UsageError;
            if (v.empty()) return bad(v, "a file path");
            o.input = std::string(v);
        } else if (a == "--seconds") {
            if (!need(v)) return ParseResult::UsageError;
            // A value above 0 is also what marks the option as given, since the default is -1. The
            // upper limit keeps the later frame count small: 1e7 seconds at 1000 frames a second
            // is 1e10, well within int64_t.
            if (!ParseDouble(v, o.seconds) || o.seconds <= 0 || o.seconds > 1e7)
                return bad(v, "a number of seconds above 0");
        } else if (a == "--soak-restarts") {
            if (!need(v)) return ParseResult::UsageError;
            if (!ParseDouble(v, o.soakRestarts) || o.soakRestarts < 1 || o.soakRestarts > 1e7)
                return bad(v, "a number of seconds from 1");
            // The interval means nothing without a soak, so it switches one on.
            o.soak = true;
        } else if (a == "--frames") {
            if (!need(v)) return ParseResult::UsageError;
            // The limit in the message is typed out and has to follow kMaxFrames.
            if (!ParseInt64(v, o.frames) || o.frames < 1 || o.frames > kMaxFrames)
                return bad(v, "a whole number of frames from 1 to 1000000000");
        } else if (a == "--watch") {
            if (!need(v)) return ParseResult::UsageError;
            if (v.empty()) return bad(v, "a watch expression");
            o.watch.emplace_back(v);
        } else if (a == "--trace") {
            if (!need(v)) return ParseResult::UsageError;
            if (!ParseDouble(v, o.trace) || o.trace <= 0) return bad(v, "an interval in seconds above 0");
        } else if (a == "--report") {
            if (!need(v)) return ParseResult::UsageError;
            if (v.empty()) return bad(v, "a file path or -");
            o.report = std::string(v);
        } else if (a == "--screenshot") {
            if (!need(v)) return ParseResult::UsageError;
            if (v.empty()) return bad(v, "a file path");
            o.screenshot = std::string(v);
        } else if (a == "--ads") {
            if (!need(v)) return ParseResult::UsageError;
            if (!IsAdMode(v)) return bad(v, "an ad mode (house, ready, never, skip, fail)");
            o.ads = std::string(v);
        } else if (a == "--quality") {
            if (!need(v)) return ParseResult::UsageError;
            // Only checked here; the text is kept and the runner parses it again when it sets the
            // quality.
            if (!ParseQualityPreset(v)) return bad(v, "a quality preset (Low, Medium, High)");
            o.quality = std::string(v);
        } else if (a == "--window") {
            if (!need(v)) return ParseResult::UsageError;
            if (!ParseSize(v, o.width, o.height)) return bad(v, "a size WxH (for example 1280x720)");
        } else {
            // Names the argument as typed, with any "=value", because `a` may have been cut. No
            // value was fetched in this branch, so i still points at it.
            error = "unknown option '" + std::string(argv[i]) + "'";
            return ParseResult::UsageError;
        }
        // "--headless=no" has already switched the flag on by the time it is refused here, which
        // does no harm as the caller drops the options on an error. A new option without a value
        // must be added to this list.
        if (hasInline && (a == "--headless" || a == "--fullscreen" || a == "--autopilot" || a == "--soak" ||
                          a == "--verbose")) {
            error = std::string(a) + " takes no value";
            return ParseResult::UsageError;
        }
    }
    // Both fields are empty by default, so text in both means both options were given.
    if (!o.scene.empty() && !o.sceneFile.empty()) {
        error = "--scene and --scene-file cannot both be given";
        return ParseResult::UsageError;
    }
    // Both default to -1, so two positive values mean both options were given.
    if (o.seconds > 0 && o.frames > 0) {
        error = "--seconds and --frames cannot both be given";
        return ParseResult::UsageError;
    }
    // At most one sample a frame: a shorter interval would only repeat the same values.
    if (o.trace > 0 && o.trace * o.fps < 1 - 1e-9) {
        // With the default 60 frames a second, an interval of 0.01 s covers 0.6 of a frame and
        // ends here, while 0.05 s covers 3 frames and passes. The small tolerance lets through an
        // interval of exactly one frame whose product rounds to just under 1.
        error = "--trace: " + std::to_string(o.trace) + " s is shorter than a frame (1/" +
                std::to_string(o.fps) + " s)";
        return ParseResult::UsageError;
    }
    return ParseResult::Run;
}

} // namespace fr
