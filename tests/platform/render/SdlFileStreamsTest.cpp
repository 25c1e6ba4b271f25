/*
 * Reads data files and a texture through SDL's streams and expects the same results, refusals and
 * messages as from ordinary reads. CountedSdlStreams installs a counting wrapper around SDL's
 * reader for as long as it lives, which shows whether a call really went through it. The installed
 * streams are shared by the whole process, so two of these objects must not overlap.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Assets.h"
#include "platform/core/Files.h"
#include "platform/render/Mesh.h"
#include "platform/render/SdlFileStreams.h"
#include "platform/render/Texture.h"

namespace fr {
namespace {

namespace fs = std::filesystem;

/// Every read goes through SDL's streams, counted, for the length of a test.
struct CountedSdlStreams {
    int reads = 0;
    CountedSdlStreams() {
        FileStreams sdl = SdlFileStreams();
        // The lambda holds its own copy of SDL's streams but a bare pointer to this object, so the
        // object must stay in place until the destructor takes the lambda out again.
        SetFileStreams(FileStreams{[this, sdl](const std::string& path, std::string& out, std::string& error,
                                               size_t limit, bool& missing) {
            ++reads;
            return sdl.read(path, out, error, limit, missing);
        }});
    }
    ~CountedSdlStreams() { SetFileStreams({}); }
};

fs::path Scratch(const std::string& name) {
    // The process id keeps test processes running side by side out of each other's files.
    fs::path dir = fs::path(FR_TEST_BIN_DIR) / ("sdl_streams_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / name;
}

TEST(SdlFileStreams, DataFilesReadThroughSdlAsThroughTheSystem) {
    const fs::path file = Scratch("data.json");
    // The zero bytes are built by count, because a literal passed as a C string would end at the
    // first one.
    const std::string bytes = std::string("{\"format\": 1}\n") + std::string(3, '\0') + "tail";
    // The unnamed stream closes at the end of the statement, so the bytes are on disk before
    // anything reads them.
    std::ofstream(file, std::ios::binary) << bytes;
    const fs::path fifo = Scratch("fifo");
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path big = Scratch("big.bin");
    std::ofstream(big, std::ios::binary) << std::string(2048, 'x');

    CountedSdlStreams streams;
    struct Row {
        fs::path path;
        size_t limit;
        bool ok;
        bool missing;
        const char* says;
        const char* why;
    };
    const Row rows[] = {
        {file, kMaxDataFileBytes, true, false, "", "a plain file reads whole, zero bytes and all"},
        {Scratch("none.json"), kMaxDataFileBytes, false, true, "cannot open", "a missing file is missing"},
        {fifo, kMaxDataFileBytes, false, false, "is a FIFO", "a FIFO is refused, never waited on"},
        {Scratch(""), kMaxDataFileBytes, false, false, "is a directory", "so is a folder"},
        {big, 1024, false, false, "larger than", "and a file past the limit"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        std::string out, error;
        bool missing = false;
        EXPECT_EQ(ReadDataFile(r.path.string(), out, error, r.limit, &missing), r.ok) << error;
        EXPECT_EQ(missing, r.missing);
        if (r.ok)
            EXPECT_EQ(out, bytes);
        else
            EXPECT_NE(error.find(r.says), std::string::npos) << error;
    }
    // Five rows but two reads: the FIFO must be turned away before it is opened, since opening one
    // with no writer would block.
    EXPECT_EQ(streams.reads, 2) << "what is not a regular file on disk never reaches the streams";
    fs::remove_all(file.parent_path());
}

TEST(SdlFileStreams, TheGamesAssetsLoadThroughThem) {
    CountedSdlStreams streams;
    std::string error;
    auto texture = Texture::Load(AssetPath("textures/crate.png"), &error);
    ASSERT_TRUE(texture) << error;
    EXPECT_GT(texture->width(), 0);
    std::string scene;
    EXPECT_TRUE(ReadDataFile(AssetPath("scenes/ProvingGround.json"), scene, error)) << error;
    EXPECT_TRUE(DataFileExists(AssetPath("settings/input.json")));
    EXPECT_FALSE(DataFileExists(AssetPath("settings/no such file.json")));
    EXPECT_GE(streams.reads, 3);
}

} // namespace
} // namespace fr
