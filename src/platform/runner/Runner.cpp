/*
 * Takes the game from its command line to its exit status. RunMain reads the options, makes sure
 * the assets are there, installs the signal handlers and hands over to a Session. Session::Run
 * checks what the options name, opens the store, builds the engine, loads a scene and then runs
 * one of three loops: the demo lap, real time in a window, or fixed steps without one. The loops
 * end early when Stopping turns true, and the screenshot and report are written after them. The
 * store is closed last, once the engine is gone.
 */
#include "platform/runner/Runner.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <thread>

#include "platform/ads/AdServices.h"
#include "platform/audio/Audio.h"
#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "platform/render/Application.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/SdlFileStreams.h"
#include "platform/render/Window.h"
#include "platform/runner/InputScript.h"
#include "platform/runner/Options.h"
#include "platform/runner/Watch.h"
#include "platform/soak/SoakRun.h"
#include "platform/store/PrefStore.h"

namespace fr {

namespace {

constexpr double kDefaultHeadlessSeconds = 10;

// The signal that asked the run to stop (SIGINT, SIGTERM, SIGHUP), or 0.
volatile std::sig_atomic_t gStopSignal = 0;

// Storing to a volatile sig_atomic_t is among the few things a signal handler may do, so the real
// work is left to the loops, which poll the value.
void OnStopSignal(int sig) { gStopSignal = sig; }

// Either cause ends a loop, but only a signal changes the exit status.
bool Stopping() { return gStopSignal != 0 || Application::quitRequested(); }

/// Whether two paths name one file (or would: a path that does not exist yet is compared by name).
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // Equal device and inode numbers also catch hard and symbolic links, which comparing names
    // could miss.
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ec1, ec2;
    // Resolves the part of the path that exists and tidies the rest, so "/tmp/x/../r.json" matches
    // "/tmp/r.json". If either path cannot be resolved the two count as different.
    const auto ca = std::filesystem::weakly_canonical(a, ec1), cb = std::filesystem::weakly_canonical(b, ec2);
    return !ec1 && !ec2 && ca == cb;
}
constexpr const char* kStartScene = "MainMenu";
constexpr const char* kDemoScene = "ProvingGround";
constexpr double kDemoMaxSeconds = 300; ///< game seconds the no-display demo may take for its lap

/// Where the no-display demo keeps its picture: the player's pictures folder when there is one (as
/// the desktop names it), else the game's data folder beside the saved progress, else here.
std::string DemoPicturePath() {
    namespace fs = std::filesystem;
    constexpr const char* kName = "fuelrush-demo.png";
    std::error_code ec;
    const char* homeVar = std::getenv("HOME");
    const std::string home = homeVar ? homeVar : "";
    std::string pictures;
    // The environment variable comes first, then the user-dirs.dirs file, then Pictures in the
    // home folder.
    if (const char* env = std::getenv("XDG_PICTURES_DIR"); env && *env) pictures = env;
    if (pictures.empty() && !home.empty()) {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        // A missing file needs no test of its own: the first getline fails and the default below
        // applies.
        std::ifstream dirs(fs::path(config && *config ? config : home + "/.config") / "user-dirs.dirs");
        for (std::string line; std::getline(dirs, line);) {
            const std::string key = "XDG_PICTURES_DIR=\"";
            // The key is 18 characters long and ends in the opening quote. A line holding nothing
            // else would pass the closing quote test with that same character, and the length
            // below would wrap round; asking for at least 19 characters prevents it.
            if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
            pictures = line.substr(key.size(), line.size() - key.size() - 1);
            // "$HOME/Bilder" loses its first 5 characters and becomes the home folder followed by
            // "/Bilder".
            if (pictures.rfind("$HOME", 0) == 0) pictures = home + pictures.substr(5);
        }
        if (pictures.empty()) pictures = home + "/Pictures";
    }
    // This folder must already exist and is not created, unlike the data folder below. A relative
    // path is passed over.
    if (!pictures.empty() && fs::is_directory(pictures, ec) && fs::path(pictures).is_absolute())
        return (fs::path(pictures) / kName).string();
    const std::string store = DefaultPrefStorePath();
    if (!store.empty()) {
        const fs::path data = fs::path(store).parent_path();
        fs::create_directories(data, ec);
        if (fs::is_directory(data, ec)) return (data / kName).string();
    }
    return (fs::absolute(kName, ec)).string();
}

// A static inside a function is built on first use, so the hooks can be set even while other
// statics are still being initialised.
AutopilotHooks& Hooks() {
    static AutopilotHooks hooks;
    return hooks;
}

// Numbers stay numbers and texts stay texts in the report. A further value type in the store would
// need its own branch, since std::get throws when the variant holds something else.
Json StoreJson() {
    Json j = Json::object();
    for (auto& [k, v] : Prefs().All()) {
        if (auto* i = std::get_if<int>(&v))
            j[k] = *i;
        else
            j[k] = std::get<std::string>(v);
    }
    return j;
}

// Does two jobs in one pass: it returns the log lines as JSON and appends those of error level to
// `errors`.
Json LogJson(std::vector<std::string>& errors) {
    Json j = Json::array();
    for (auto& l : log::Lines()) {
        const char* level = l.level == LogLevel::Error     ? "error"
                            : l.level == LogLevel::Warning ? "warning"
                                                           : "info";
        j.push_back(Json{{"level", level}, {"tag", l.tag}, {"value", l.value}});
        if (l.level == LogLevel::Error) errors.push_back(l.tag + ": " + l.value);
    }
    return j;
}

// The state of one run. It keeps a reference to the options, so they must outlive it, and Run is
// meant to be called once, as watches, samples and errors pile up in its fields.
class Session {
  public:
    explicit Session(const RunOptions& o) : o_(o) {}

    int Run() {
        log::SetVerbose(o_.verbose);
        // Everything the command line names is checked before anything is changed: a usage error
        // or a bad input script leaves the store as it was.
        for (auto& w : o_.watch) {
            WatchExpr x;
            std::string err;
            if (!x.Parse(w, err)) return Usage(err);
            watches_.push_back(std::move(x));
        }
        // A headless run reads and writes nothing of the player's unless a store is named.
        std::string storePath = o_.store.empty() && o_.headless ? std::string(kMemoryStorePath) : o_.store;
        // An empty path stands for the default store; it is spelled out here only so the output
        // paths can be compared with it.
        const std::string storeFile = storePath.empty() ? DefaultPrefStorePath() : storePath;
        // Keeps an output from overwriting the player's progress. With "--store save.db", a report
        // to "save.db" or to its companion "save.db-wal" is a usage error. A store held in memory
        // has no file to protect.
        if (storeFile != kMemoryStorePath && !storeFile.empty())
            for (const auto& [flag, out] :
                 {std::pair{"--report", &o_.report}, std::pair{"--screenshot", &o_.screenshot}}) {
                if (out->empty() || *out == "-") continue;
                for (const char* side : {"", "-wal", "-journal", "-shm"})
                    if (SameFile(*out, storeFile + side))
                        return Usage(std::string(flag) + " " + *out + " names the progress store (" +
                                     storeFile + side + ")");
            }
        if (!o_.input.empty()) {
            std::string err;
            if (!script_.Load(o_.input, err)) {
                std::fprintf(stderr, "fuelrush: %s\n", err.c_str());
                return kExitBadFile;
            }
        }
        // The first step that can change something of the player's, so checks that may refuse the
        // run belong above it. The values from the command line follow at once, so a scene finds
        // them when it loads; for a repeated key the last one stays.
        SetPrefs(OpenPrefStore(storePath));
        for (const RunOptions::StoreSet& set : o_.sets) {
            if (set.isInt)
                Prefs().SetInt(set.key, set.number);
            else
                Prefs().SetString(set.key, set.text);
        }

        // A static default, set before the engine exists so that a sound system made later can
        // pick it up.
        AudioSystem::defaultSettings.backend = o_.headless ? AudioBackend::Null : AudioBackend::Device;
        InstallAdServices(o_.ads, o_.headless);
        Engine e;
        // Seeded before the scene loads, so random draws made while loading follow from the seed
        // as well.
        e.random.Seed(o_.seed);
        e.GetSystem<InputSystem>();
        if (auto preset = ParseQualityPreset(o_.quality))
            e.GetSystem<RenderSystem>().SetQuality(RenderQuality::For(*preset));

        // At most one of these becomes true. With neither, the run uses fixed steps without a
        // window.
        bool windowed = false;
        bool demo = false;
        if (!o_.headless) {
            WindowDef def;
            def.width = o_.width;
            def.height = o_.height;
            def.fullscreen = o_.fullscreen;
            windowed = e.GetSystem<RenderSystem>().Open(def);
            if (!windowed) {
                // With nothing else asked for, show the game at work: one autopilot lap offscreen.
                demo = o_.scene.empty() && o_.sceneFile.empty() && o_.frames < 0 && o_.seconds < 0;
                std::fprintf(stderr, demo ? "fuelrush: no display available; driving one demo lap offscreen\n"
                                          : "fuelrush: no display available; running without a window\n");
                AudioSystem::defaultSettings.backend = AudioBackend::Null;
            }
        }
        // A screenshot needs something to draw on even without a window. The demo opens its own
        // surface after the lap. The result is not looked at here; SaveScreenshot reports later
        // whether there is a picture.
        if (!windowed && !demo && !o_.screenshot.empty()) {
            WindowDef def;
            def.width = o_.width;
            def.height = o_.height;
            def.offscreen = true;
            e.GetSystem<RenderSystem>().Open(def);
        }
        // Asked for before the loop starts, because the picture wanted is that of the last frame
        // the loop draws.
        if (!o_.screenshot.empty() && !demo) e.GetSystem<RenderSystem>().SetKeepLastFrame(true);
        if (windowed) {
            if (Window* w = e.GetSystem<RenderSystem>().window()) w->AttachInput(e);
        }

        std::string err;
        // The demo's scene comes first, then --scene, then the first start scene that exists. A
        // scene file, tested on the next line, overrides them all. With no start scene found, the
        // usual name is tried anyway, so the failure has a name to report.
        std::string scene = demo ? kDemoScene : !o_.scene.empty() ? o_.scene : FirstScene();
        bool loaded = !o_.sceneFile.empty() ? e.LoadSceneNow(o_.sceneFile, &err)
                                            : e.LoadSceneNow(scene.empty() ? kStartScene : scene, &err);
        // The report is still written, with the failure among its errors, but the bad scene
        // decides the exit status whatever becomes of the report.
        if (!loaded) {
            std::fprintf(stderr, "fuelrush: %s\n", err.c_str());
            errors_.push_back(err);
            WriteReport(e);
            return kExitBadFile;
        }

        const bool driving = (o_.autopilot || demo) && StartAutopilot(e, demo);
        if (o_.soak)
            soak_ =
                std::make_unique<SoakRun>(e, o_.seed, o_.seconds > 0 ? o_.seconds : kDefaultHeadlessSeconds);
        if (soak_ && o_.soakRestarts > 0) soak_->restartEvery = o_.soakRestarts;
        // The demo takes its own picture, writes its own report and picks its own status, so
        // nothing below applies to it.
        if (demo) return RunDemo(e, driving);
        if (windowed)
            RunWindowed(e);
        else
            RunFixed(e);
        log::FlushEcho(true);

        bool output = true;
        if (!o_.screenshot.empty()) {
            std::string shotErr;
            if (!e.GetSystem<RenderSystem>().SaveScreenshot(o_.screenshot, &shotErr)) {
                std::fprintf(stderr, "fuelrush: screenshot not written: %s\n", shotErr.c_str());
                errors_.push_back("screenshot: " + shotErr);
                output = false;
            }
        }
        // The call stands to the left of && so that it runs even after the screenshot has failed.
        // It can add to errors_, so it must come before WriteReport; the same holds for the
        // screenshot above.
        output = SavedEverything() && output;
        if (soak_) std::fprintf(stderr, "%s\n", soak_->Summary().c_str());
        output = WriteReport(e) && output;
        // A stop signal outranks a failed output, which outranks a failed soak. SIGINT is 2 and
        // gives 130; SIGTERM is 15 and gives 143.
        if (gStopSignal != 0) return 128 + gStopSignal;
        if (!output) return kExitNoOutput;
        return !soak_ || soak_->ok() ? kExitDone : kExitFailed;
    }

  private:
    /// False, with one line, when values asked to be stored could not be saved.
    bool SavedEverything() {
        // Also notes the keys in errors_, which is why the report has to be written afterwards.
        const std::vector<std::string> unsaved = Prefs().Unsaved();
        if (unsaved.empty()) return true;
        std::string keys;
        for (const std::string& k : unsaved) keys += (keys.empty() ? "" : ", ") + k;
        std::fprintf(stderr, "fuelrush: %zu value%s could not be saved to %s: %s\n", unsaved.size(),
                     unsaved.size() == 1 ? "" : "s", Prefs().Where().c_str(), keys.c_str());
        errors_.push_back("store: values not saved: " + keys);
        return false;
    }

    /// The main menu, or while it is not built the proving ground.
    static std::string FirstScene() {
        // Listed in order of preference; when neither file exists the result is empty and Run
        // falls back to kStartScene.
        for (const char* s : {kStartScene, "ProvingGround"})
            if (DataFileExists(AssetPath(std::string("scenes/") + s + ".json"))) return s;
        return {};
    }

    /// Hands the vehicle tagged "Player" to the game's autopilot; `quiet` hands over a vehicle that
    /// appeared since (a race spawns its own, every new scene brings one) and says nothing.
    bool StartAutopilot(Engine& e, bool narrate, bool quiet = false) {
        // The hook is empty until SetAutopilotHooks fills it, so a build without an autopilot gets
        // false here. For the demo that means no lap is driven.
        if (!Hooks().start) {
            if (!quiet) std::fprintf(stderr, "fuelrush: --autopilot: this build has no autopilot\n");
            return false;
        }
        return Hooks().start(e, narrate, quiet);
    }

    // Called after a frame, since that frame may have brought in a new scene or vehicle. It asks
    // quietly, or the same message could appear on every frame.
    void KeepAutopilot(Engine& e) {
        if (o_.autopilot) StartAutopilot(e, false, true);
    }

    /// The no-display demo: one autopilot lap at a fixed rate, told as it happens, then a picture.
    int RunDemo(Engine& e, bool driving) {
        // Gives 0 when nobody is driving or no lap counter is hooked in, so the demo then counts
        // as unfinished.
        auto laps = [&] { return driving && Hooks().laps ? Hooks().laps(e) : 0; };
        const double dt = 1.0 / o_.fps;
        size_t told = 0;
        // Ends with the first lap, at 300 seconds of game time or on a stop request. Without a
        // driver no frame runs here and the demo goes straight to its picture.
        while (driving && laps() < 1 && e.time.time < kDemoMaxSeconds && !Stopping()) {
            e.Frame(dt);
            // `told` counts the lines already printed: when the list grows from 3 to 5, the lines
            // at 3 and 4 come out. This relies on the list only ever growing.
            if (const std::vector<std::string>* lines = Hooks().narration ? Hooks().narration(e) : nullptr)
                for (; told < lines->size(); ++told) std::printf("%s\n", (*lines)[told].c_str());
            Sample(e);
            log::FlushEcho();
        }
        // Pushes out the buffered lap lines before anything more goes to standard error, so the
        // two appear in order.
        std::fflush(stdout);
        log::FlushEcho(true);
        if (driving && laps() < 1) std::fprintf(stderr, "fuelrush: the demo lap did not finish\n");
        std::string shot = o_.screenshot.empty() ? DemoPicturePath() : o_.screenshot;
        WindowDef def;
        def.width = o_.width;
        def.height = o_.height;
        def.offscreen = true;
        RenderSystem& render = e.GetSystem<RenderSystem>();
        // Doubles as the failure flag: it starts filled, is cleared only after the picture is
        // saved, and keeps this text when no surface could be opened.
        std::string shotErr = "no offscreen drawing surface";
        // The surface is opened only now, after the lap. One more frame is then run with the last
        // frame kept, so that there is something to save.
        if (render.isOpen() || render.Open(def)) {
            render.SetKeepLastFrame(true);
            e.Frame(dt);
            if (render.SaveScreenshot(shot, &shotErr)) {
                std::error_code ec;
                const std::filesystem::path where = std::filesystem::absolute(shot, ec);
                std::printf("screenshot: %s\n", (ec ? shot : where.string()).c_str());
                shotErr.clear();
            }
        }
        if (!shotErr.empty()) std::fprintf(stderr, "fuelrush: screenshot not written: %s\n", shotErr.c_str());
        // WriteReport comes first so that a failed screenshot does not skip it.
        const bool ok = WriteReport(e) && shotErr.empty();
        if (gStopSignal != 0) return 128 + gStopSignal;
        if (!ok) return kExitNoOutput;
        return driving && laps() >= 1 ? kExitDone : kExitFailed;
    }

    // Returns the status so Run can leave in one statement. The exit status promises that nothing
    // was changed, so this is for use before the store is opened.
    int Usage(const std::string& err) {
        std::fprintf(stderr, "fuelrush: %s\nTry 'fuelrush --help' for more information.\n", err.c_str());
        return kExitUsage;
    }

    int64_t FrameBudget(int fps) const {
        if (o_.frames > 0) return o_.frames;
        double s = o_.seconds > 0 ? o_.seconds
                                  : (o_.headless || o_.screenshot.size() ? kDefaultHeadlessSeconds : -1);
        if (s < 0) return -1;
        // Rounds a part frame up: 0.025 s at 60 frames a second is 1.5 and becomes 2. The
        // tolerance absorbs rounding noise: 0.07 s at 100 comes out a hair above 7 and would
        // otherwise become 8.
        return int64_t(std::ceil(s * fps - 1e-9));
    }

    void Sample(Engine& e) {
        if (o_.trace <= 0 || watches_.empty()) return;
        // Catches up when a long frame passes several sample times. With an interval of 0.5 and
        // the clock at 1.2, samples due at 0.5 and 1.0 are both written with the values of this
        // moment, and the next is due at 1.5. Sample times use unscaled time; the game's own time
        // is stored beside them.
        while (e.time.unscaledTime + 1e-9 >= nextTrace_) {
            Json values = Json::object();
            for (auto& w : watches_) values[w.text()] = w.Read(e);
            trace_.push_back(Json{{"time", nextTrace_}, {"gameTime", e.time.time}, {"values", values}});
            nextTrace_ += o_.trace;
        }
    }

    // Steps by a fixed amount and never looks at the wall clock, so it runs as fast as the machine
    // allows. Only a soak varies the length of a step.
    void RunFixed(Engine& e) {
        const double dt = 1.0 / o_.fps;
        int64_t frames = FrameBudget(o_.fps);
        // The first sample is due at 0, so this records the state before any frame has run.
        Sample(e);
        for (int64_t i = 0; i < frames && !Stopping(); ++i) {
            // Applied before the frame, so an event at time t already affects the frame that
            // starts at t. Events due together are applied in one go here; only the windowed loop
            // spreads them out.
            script_.Apply(e, e.time.unscaledTime);
            e.Frame(soak_ ? soak_->FrameTime(dt) : dt);
            KeepAutopilot(e);
            Sample(e);
            log::FlushEcho();
            if (soak_ && !soak_->AfterFrame()) break; // after a bad step nothing more means anything
        }
        if (soak_) soak_->Finish();
    }

    /// Real time: --seconds counts the wall clock. Minimised or in the background no frames run;
    /// without focus they go on at a low rate, so the picture stays and the game hears of it.
    void RunWindowed(Engine& e) {
        using Clock = std::chrono::steady_clock;
        RenderSystem& render = e.GetSystem<RenderSystem>();
        // A screenshot with neither length nor frame count gets the default 10 seconds, or the run
        // would go on until the player quits. A negative value means no time limit.
        const double seconds =
            o_.seconds > 0 || o_.frames > 0 || o_.screenshot.empty() ? o_.seconds : kDefaultHeadlessSeconds;
        const auto start = Clock::now();
        auto since = [](Clock::time_point t) {
            return std::chrono::duration<double>(Clock::now() - t).count();
        };
        auto last = start;
        Sample(e);
        for (int64_t i = 0; (o_.frames < 0 || i < o_.frames) && !Stopping(); ++i) {
            if (seconds > 0 && since(start) >= seconds) break;
            if (Window* w = render.window()) w->PumpEvents();
            // The pump may just have delivered a request to quit, so this is asked again before
            // another frame is run.
            if (Stopping()) break;
            // Pausing must leave no trace in the frame count or the frame time: --i undoes the
            // loop's ++i, and moving `last` on keeps the wait out of the next step. The wall clock
            // of --seconds goes on meanwhile.
            if (Application::isPaused()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                last = Clock::now();
                --i;
                continue;
            }
            // Waits until a moment counted from the previous frame, so the time spent working is
            // part of the interval: at 60 frames a second, 5 ms of work leaves about 11.7 ms of
            // sleep. A target of 0 or less adds no wait.
            if (!Application::isFocused() && !Application::runInBackground)
                std::this_thread::sleep_until(
                    last + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(1 / Application::kIdleFrameRate)));
            else if (Application::targetFrameRate > 0)
                std::this_thread::sleep_until(
                    last + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(1.0 / Application::targetFrameRate)));
            // Read after the sleep, so the measured time covers both the wait and the work.
            auto now = Clock::now();
            double real = std::chrono::duration<double>(now - last).count();
            last = now;
            // Real frames can be long, so a key pressed and released within one is spread over two
            // frames; otherwise the game might miss the tap.
            script_.Apply(e, e.time.unscaledTime, true);
            e.Frame(Application::FilterFrameTime(real));
            KeepAutopilot(e);
            Sample(e);
            log::FlushEcho();
        }
    }

    bool WriteReport(Engine& e) {
        if (o_.report.empty()) return true;
        Json watch = Json::object();
        // Reads the final values from the live engine, so the report must be written before the
        // engine goes away.
        for (auto& w : watches_) watch[w.text()] = w.Read(e);
        // A copy, to which log and soak errors are added for the report alone.
        std::vector<std::string> errors = errors_;
        Json logLines = LogJson(errors);
        if (soak_)
            for (const std::string& f : soak_->Failures()) errors.push_back("soak: " + f);
        Json r{{"scene", e.activeSceneName()}, {"time", e.time.time}, {"frames", e.time.frameCount},
               {"steps", e.time.stepCount},    {"watch", watch},      {"trace", trace_},
               {"store", StoreJson()},         {"log", logLines},     {"errors", errors}};
        // Values kept in memory only: the store above shows them, this says they were not saved.
        r["unsaved"] = Prefs().Unsaved();
        if (gStopSignal != 0) r["stoppedBySignal"] = int(gStopSignal);
        if (soak_) r["soak"] = soak_->Report();
        // By default dump throws on text that is not valid UTF-8; `replace` puts in a substitute
        // character instead, so one odd string in the log or the store cannot cost the whole
        // report.
        std::string text = r.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
        if (o_.report == "-") {
            // fwrite may only fill a buffer, so a full disk or closed pipe can first show at the
            // flush. Both results count, and the flush runs either way.
            const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
            if (std::fflush(stdout) != 0 || !written || std::ferror(stdout)) {
                std::fprintf(stderr, "fuelrush: the report could not be written to standard output (%s)\n",
                             std::strerror(errno));
                return false;
            }
            return true;
        }
        std::string err;
        if (!WriteFileReplacing(o_.report, text, err)) {
            std::fprintf(stderr, "fuelrush: report not written: %s\n", err.c_str());
            return false;
        }
        return true;
    }

    const RunOptions& o_;
    std::vector<WatchExpr> watches_;
    InputScript script_;
    std::vector<Json> trace_;
    // Unscaled time at which the next sample is due; it moves on by whole intervals, not from the
    // frame that took the sample.
    double nextTrace_ = 0;
    // Failures found by the session itself; WriteReport joins them with those from the log and the
    // soak.
    std::vector<std::string> errors_;
    // Null unless a soak was asked for, which the loops and the report test before using it.
    std::unique_ptr<SoakRun> soak_;
};

} // namespace

// To be called before RunMain, since the session reads the hooks while it runs. A second call
// replaces the first set.
void SetAutopilotHooks(AutopilotHooks hooks) { Hooks() = std::move(hooks); }

int RunMain(int argc, char** argv) {
    RunOptions o;
    std::string err;
    switch (ParseArgs(argc, argv, o, err)) {
    case ParseResult::Exit:
        return 0;
    case ParseResult::UsageError:
        std::fprintf(stderr, "fuelrush: %s\nTry 'fuelrush --help' for more information.\n", err.c_str());
        return kExitUsage;
    case ParseResult::Run:
        break;
    }
    // Comes after the options, so --help and --version work even where the assets are missing.
    if (!AssetsFound()) {
        std::string tried;
        for (const std::string& d : AssetFoldersTried()) tried += "\n  " + d;
        std::fprintf(stderr,
                     "fuelrush: the game's data (assets) was not found; looked in:%s\n"
                     "Set FUELRUSH_DATA to the folder that holds it.\n",
                     tried.c_str());
        return 1;
    }
    // A file size limit makes writes fail (the disk-full message) instead of killing the game; a
    // stop signal ends the run after its frame, with the report written and the store closed.
    std::signal(SIGXFSZ, SIG_IGN);
    // No flags are set, so the handler stays in place after the first signal, and a second one
    // merely stores its number again.
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &stop, nullptr);
    UseSdlFileStreams(); // every data file through SDL's streams, as on a phone
    Session s(o);
    const int status = s.Run();
    // Run has returned and its engine with it, so nothing of the game is left to use the store.
    // This is also reached after an early return that never opened one.
    SetPrefs(nullptr); // closes the store file
    return status;
}

} // namespace fr
