// Data files that are not plain files, or are huge, are refused before reading, without waiting on
// them; outputs never take over what is already at their path.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/core/Engine.h"
#include "platform/core/Files.h"
#include "platform/core/SceneLoader.h"

using namespace fr;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder of its own, named after the process and the test. It is emptied
// before use as well as after, so remains of an earlier run with the same process id cannot change
// a result.
class Files : public testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("fr_files_" + std::to_string(::getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Writes a file in binary mode, so the bytes land unchanged, and returns its full path; the
    // stream is closed before the return.
    std::string Put(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    // Returns the whole content as bytes. A file that cannot be opened reads as an empty string.
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir;
};

/// Runs `fn` on a thread of its own; false if it has not returned within 20 s (a hang: the thread
/// is left behind, the test fails instead of waiting for ever).
template <typename F>
bool ReturnsInTime(F fn) {
    // The promise is shared because the detached thread may still need it after this function has
    // returned. A future taken from a promise does not wait in its destructor, unlike one from
    // std::async, so a timeout really returns.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> f = done->get_future();
    std::thread([fn, done]() mutable {
        fn();
        done->set_value();
    }).detach();
    return f.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

TEST_F(Files, SpecialAndHugeFilesAreRefusedBeforeReading) {
    const std::string fifo = (dir / "pipe.json").string();
    // Nothing ever opens the other end, so a plain blocking open for reading would wait for ever.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = (dir / "huge.json").string();
    { std::ofstream(huge) << "{}"; }
    // One byte over the limit, so the row also pins down where the limit lies.
    fs::resize_file(huge, kMaxDataFileBytes + 1); // sparse: nothing is written
    const std::string good = Put("good.json", R"({"format": 1, "objects": [{"name": "A"}]})");
    fs::create_directories(dir / "folder.json");
    struct Row {
        std::string path;
        const char* expect; ///< a piece of the message; empty: read
        const char* why;
    } rows[] = {
        {good, "", "a plain file is read"},
        {fifo, "FIFO", "a FIFO with no writer would hang the open and the read"},
        {(dir / "folder.json").string(), "is a directory", "a directory, not a syntax error"},
        {"/dev/zero", "device", "a device never ends"},
        {"/dev/null", "device", "a device, even an empty one"},
        {huge, "64 MiB", "over the limit, named in the message"},
        {(dir / "missing.json").string(), "cannot open", "no file"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        std::string text, error;
        bool ok = false;
        ASSERT_TRUE(ReturnsInTime([&] { ok = ReadDataFile(r.path, text, error); })) << "hangs";
        // An empty expect string marks the rows that must succeed, so its first character decides
        // the expected result.
        EXPECT_EQ(ok, *r.expect == 0) << error;
        if (*r.expect == 0) continue;
        EXPECT_NE(error.find(r.path), std::string::npos) << error;
        EXPECT_NE(error.find(r.expect), std::string::npos) << error;

        // The scene loader says the same, and keeps the running scene.
        Engine e;
        // Each refused path gets a new engine with the good scene loaded first; finding object A
        // afterwards proves that the failed load left that scene alone.
        ASSERT_TRUE(e.LoadSceneNow(good));
        std::string loadError;
        ASSERT_TRUE(ReturnsInTime([&] { ok = e.LoadSceneNow(r.path, &loadError); })) << "hangs";
        EXPECT_FALSE(ok);
        EXPECT_NE(loadError.find(r.expect), std::string::npos) << loadError;
        EXPECT_TRUE(e.Find("A"));
    }
}

TEST_F(Files, AnOutputNeverTakesOverWhatIsAtItsPath) {
    // Every symlink in this test points here. A write that followed one of them would change this
    // text, which is why it is compared after each row.
    const std::string victim = Put("victim.txt", "keep me");
    const std::string fifo = (dir / "pipe.png").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir / "folder.png");
    fs::create_symlink(victim, dir / "link.png");
    const std::string readOnly = Put("readonly.png", "old");
    // This call replaces the whole permission set, so the owner's write bit goes too.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string planted = Put("planted.png", "old");
    // Whatever sits at the names a careless writer would use beside the target.
    for (const char* suffix : {".tmp", ".new", "~"}) fs::create_symlink(victim, planted + suffix);
    struct Row {
        std::string path;
        bool written;
        const char* expect; ///< a piece of the message when refused
        const char* why;
    } rows[] = {
        {(dir / "new.png").string(), true, "", "a new file"},
        {planted, true, "", "an old file is replaced; symlinks beside it are not followed"},
        {fifo, false, "FIFO", "a FIFO is not replaced by a file"},
        {(dir / "folder.png").string(), false, "directory", "a directory"},
        {(dir / "link.png").string(), false, "symbolic link", "a symlink (to another file) is left as it is"},
        {readOnly, false, "read-only", "a read-only file"},
        {"/dev/null", false, "device", "a device node"},
        {(dir / "no-such-folder" / "x.png").string(), false, "cannot write", "a folder that is not there"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        std::string error;
        bool ok = false;
        // The time limit matters for the FIFO row, where opening the pipe for writing could block
        // for want of a reader.
        ASSERT_TRUE(ReturnsInTime([&] { ok = WriteFileReplacing(r.path, "picture", error); })) << "hangs";
        EXPECT_EQ(ok, r.written) << error;
        if (r.written) {
            EXPECT_EQ(Slurp(r.path), "picture");
        } else {
            EXPECT_NE(error.find(r.path), std::string::npos) << error;
            EXPECT_NE(error.find(r.expect), std::string::npos) << error;
            // Refusals must fit on one line, so a line break anywhere in the message fails the
            // row.
            EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
        }
        EXPECT_EQ(Slurp(victim), "keep me");
    }
    // The refused targets are looked at again after all rows: the pipe must still be a pipe and
    // the read-only file must hold its old text.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(Slurp(readOnly), "old");
    // None of the names this test creates in the folder starts with a dot, and the iterator skips
    // the "." and ".." entries, so a dotted name counts as a leftover. Each comparison adds 0 or
    // 1.
    size_t leftovers = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        leftovers += entry.path().filename().string().starts_with(".");
    EXPECT_EQ(leftovers, 0u) << "no temporary file is left behind";
}

// The limit is set in a forked child, because it holds for a whole process and would otherwise hit
// the later tests too. The child reports its verdict through its exit code, and the parent then
// checks the file.
TEST_F(Files, AFullDiskIsSaidSoAndLeavesTheOldFile) {
    const std::string old = Put("shot.png", "old");
    // A file size limit of one byte: the write stops short instead of the process being killed.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both one byte, while the text to write has 16. With SIGXFSZ
        // ignored, a write past the limit fails with an error code that the writer can report.
        struct rlimit lim {
            1, 1
        };
        ::setrlimit(RLIMIT_FSIZE, &lim);
        std::string err;
        // The child leaves through _exit, which runs no destructors or exit handlers, so it can't
        // tear down the folder the parent still needs. Code 0 means both refused and explained by
        // the right message.
        const bool ok = WriteFileReplacing(old, "a longer picture", err);
        ::_exit(!ok && err.find("disk is full") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WIFEXITED comes first because the exit code means something only if the child ended by
    // itself and not by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "refused with the disk-full message";
    EXPECT_EQ(Slurp(old), "old");
}

} // namespace
