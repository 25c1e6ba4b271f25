#include "platform/render/SdlFileStreams.h"

#include <SDL.h>

namespace fr {

namespace {

bool ReadWithSdl(const std::string& path, std::string& out, std::string& error, size_t limit, bool& missing) {
    missing = false;
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) {
        // SDL says only that it could not open the file; what is not on disk or in the package is
        // missing.
        missing = true;
        error = path + ": cannot open the file (" + SDL_GetError() + ")";
        return false;
    }
    const Sint64 size = SDL_RWsize(rw);
    if (size > 0 && Uint64(size) > limit) {
        SDL_RWclose(rw);
        error = path + ": the file is larger than " + std::to_string(limit >> 20) + " MiB";
        return false;
    }
    if (size > 0) out.reserve(size_t(size));
    char buf[1 << 16];
    for (;;) {
        const size_t n = SDL_RWread(rw, buf, 1, sizeof buf);
        if (n == 0) break;
        if (out.size() + n > limit) { // grew while being read, or a stream of unknown size
            SDL_RWclose(rw);
            error = path + ": the file is larger than " + std::to_string(limit >> 20) + " MiB";
            return false;
        }
        out.append(buf, n);
    }
    SDL_RWclose(rw);
    return true;
}

} // namespace

FileStreams SdlFileStreams() { return FileStreams{ReadWithSdl}; }

void UseSdlFileStreams() { SetFileStreams(SdlFileStreams()); }

} // namespace fr
