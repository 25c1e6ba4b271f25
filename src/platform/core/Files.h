#pragma once
// Reading the game's data files and writing its outputs without hanging on, or taking over, what
// is already at a path.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace fr {

/// Scene, template and input-script files larger than this are refused before they are read.
inline constexpr size_t kMaxDataFileBytes = size_t(64) << 20;

/// Reads a whole file: every data file and asset the game reads comes through here. Refused before
/// reading, with "PATH: why" in `error`: a path that is not a regular file (a directory, a FIFO, a
/// device: never waited on) and a file over `limit` bytes. `missing` (if given) says the file does
/// not exist. The bytes come through the file streams set by SetFileStreams, if any.
bool ReadDataFile(const std::string& path, std::string& out, std::string& error,
                  size_t limit = kMaxDataFileBytes, bool* missing = nullptr);

/// Whether ReadDataFile would find a file at `path` (on disk or in the file streams' store).
bool DataFileExists(const std::string& path);

/// A platform's own file streams (SDL's, which also read from inside a phone's application
/// package). `read` gets a path that is a regular file of at most `limit` bytes on disk, or one the
/// disk does not have (then it may find it in the package, or set `missing`).
struct FileStreams {
    std::function<bool(const std::string& path, std::string& out, std::string& error, size_t limit,
                       bool& missing)>
        read;
};
/// Replaces the file streams (empty: plain system calls). Set once at start, before any read.
void SetFileStreams(FileStreams streams);

/// Writes `bytes` to a new file made exclusively beside `path` (no symlink at its name is ever
/// followed) and renames it over `path`, so a failed write leaves what was there. A `path` that
/// exists and is not a writable regular file (a device, a FIFO, a directory, a symlink, a
/// read-only file) is refused. On failure `error` says "PATH: why" in one line (a full disk too).
bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string& error);

} // namespace fr
