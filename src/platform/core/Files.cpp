/*
 * Reads whole data files into memory and replaces output files through a temporary file. A read
 * goes through the installed file streams if there are any, otherwise through plain system calls;
 * both routes check file type and size before the first byte is read. A write fills a new file in
 * the target's directory and renames it into place as the last step. Failures come back as false
 * plus a one-line message that begins with the path.
 */
#include "platform/core/Files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fr {

namespace {

std::string Why(int err) {
    if (err == ENOSPC || err == EFBIG || err == EDQUOT)
        return "the disk is full (or a file size limit was reached)";
    return std::strerror(err);
}

std::string TypeOf(mode_t m) {
    if (S_ISDIR(m)) return "is a directory";
    if (S_ISFIFO(m)) return "is a FIFO, not a regular file";
    if (S_ISCHR(m) || S_ISBLK(m)) return "is a device, not a regular file";
    if (S_ISLNK(m)) return "is a symbolic link, not a regular file";
    if (S_ISSOCK(m)) return "is a socket, not a regular file";
    return "is not a regular file";
}

// Whole mebibytes print as such: 67108864 gives "64 MiB", while 1000 gives "1000 bytes".
std::string Limit(size_t bytes) {
    if (bytes % (size_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// A function-local static is built on first use, so it is ready even for a call made during static
// initialisation.
FileStreams& Streams() {
    static FileStreams s;
    return s;
}

} // namespace

void SetFileStreams(FileStreams streams) { Streams() = std::move(streams); }

bool DataFileExists(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode);
    // Anything present on disk was already decided above, so a directory never reaches the
    // streams. For the rest the only probe is a full read whose bytes are thrown away, which makes
    // this call costly for large packaged files.
    if (!Streams().read) return false;
    std::string bytes, error;
    bool missing = false;
    return Streams().read(path, bytes, error, kMaxDataFileBytes, missing);
}

bool ReadDataFile(const std::string& path, std::string& out, std::string& error, size_t limit,
                  bool* missing) {
    if (missing) *missing = false;
    if (const FileStreams& streams = Streams(); streams.read) {
        // What is on disk is checked here, before the streams open it: they would wait on a FIFO.
        struct stat st {};
        // A failing stat is no error here: the path may exist only in the streams' store, so they
        // get to decide.
        if (::stat(path.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) {
                error = path + ": " + TypeOf(st.st_mode);
                return false;
            }
            if (size_t(st.st_size) > limit) {
                error = path + ": the file is larger than " + Limit(limit);
                return false;
            }
        }
        bool gone = false;
        out.clear();
        const bool ok = streams.read(path, out, error, limit, gone);
        if (missing) *missing = gone;
        return ok;
    }
    // Non-blocking: opening a FIFO with no writer would wait for one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        // Only ENOENT counts as missing; a file that exists but may not be opened leaves the flag
        // false.
        if (missing) *missing = err == ENOENT;
        error = path + ": cannot open the file (" + std::strerror(err) + ")";
        return false;
    }
    struct stat st {};
    // Checking the open descriptor rather than the path guarantees that the file examined is the
    // one read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error =
            path + ": " + (S_ISREG(st.st_mode) ? std::string("cannot read the file") : TypeOf(st.st_mode));
        ::close(fd);
        return false;
    }
    if (size_t(st.st_size) > limit) {
        error = path + ": the file is larger than " + Limit(limit);
        ::close(fd);
        return false;
    }
    out.clear();
    out.reserve(size_t(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = path + ": cannot read the file (" + std::strerror(errno) + ")";
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        // Tested before appending, so `out` never exceeds the limit. With a limit of 100 and 60
        // bytes held, a read of 50 is refused, while one of 40 just fits.
        if (out.size() + size_t(n) > limit) { // grew while being read
            error = path + ": the file is larger than " + Limit(limit);
            ::close(fd);
            return false;
        }
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return true;
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string& error) {
    struct stat st {};
    // lstat reports a symlink itself, not its target, so links are refused too. If it fails, as
    // for a new file, the code goes on and mkostemp reports a directory that cannot be used.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            error = path + ": " + TypeOf(st.st_mode) + "; not replaced";
            return false;
        }
        // rename needs write permission on the directory only, so a read-only file has to be
        // refused explicitly: 0444 & 0222 is 0, 0644 & 0222 is not.
        if ((st.st_mode & 0222) == 0) {
            error = path + ": the file is read-only; not replaced";
            return false;
        }
    }
    // mkstemp opens with O_CREAT | O_EXCL: a name that exists, a symlink too, is never opened.
    const size_t slash = path.find_last_of('/');
    // The temporary file shares the target's directory because rename cannot cross file systems.
    // "out/a.json" gives "out/.a.json.XXXXXX", whose X's mkostemp overwrites in place.
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string tmp = dir + "." + base + ".XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = path + ": cannot write the file (" + Why(errno) + ")";
        return false;
    }
    // umask can only be read by setting it, hence the second call to restore it. mkostemp creates
    // the file as 0600; a mask of 022 turns that into the usual 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int err = ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    for (size_t done = 0; err == 0 && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write may be partial, so the loop continues from `done`. A result of 0 becomes EIO, as
        // retrying it could loop forever.
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += size_t(n);
    }
    // close can report a delayed write error, so it counts as a failure, but an earlier error is
    // kept.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        error = path + ": cannot write the file (" + Why(err) + ")";
        return false;
    }
    return true;
}

} // namespace fr
