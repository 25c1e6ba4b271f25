#pragma once
// Reading the game's data files and writing its outputs without hanging on, or taking over, what
// is already at a path.
#include <cstddef>
#include <string>
#include <string_view>

namespace fr {

/// Scene, template and input-script files larger than this are refused before they are read.
inline constexpr size_t kMaxDataFileBytes = size_t(64) << 20;

/// Reads a whole file. Refused before reading, with "PATH: why" in `error`: a path that is not a
/// regular file (a directory, a FIFO, a device: never waited on) and a file over `limit` bytes.
/// `missing` (if given) says the file does not exist.
bool ReadDataFile(const std::string& path, std::string& out, std::string& error,
                  size_t limit = kMaxDataFileBytes, bool* missing = nullptr);

/// Writes `bytes` to a new file made exclusively beside `path` (no symlink at its name is ever
/// followed) and renames it over `path`, so a failed write leaves what was there. A `path` that
/// exists and is not a writable regular file (a device, a FIFO, a directory, a symlink, a
/// read-only file) is refused. On failure `error` says "PATH: why" in one line (a full disk too).
bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string& error);

} // namespace fr
