/*
 * Encodes RGBA pixels to PNG in memory and only then hands the bytes to the file writer, so an
 * encoding failure leaves the target path untouched; the screenshot method feeds it the last kept
 * frame.
 */
#include <cstdio>

#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/render/RenderSystem.h"

// stb_image_write compiled here with static linkage, so no other library can clash with it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace fr {

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string* error) {
    // Widening to size_t before multiplying keeps large sizes from overflowing int. A 1280x720
    // picture needs 3,686,400 bytes; a longer buffer passes and its tail is ignored.
    if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) {
        if (error) *error = "no picture to write";
        return false;
    }
    std::string png;
    // Captures nothing, so it converts to the plain function pointer stb expects; the string
    // arrives through ctx.
    auto append = [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size_t(size));
    };
    // The stride of width * 4 means rows must be packed without padding.
    if (!stbi_write_png_to_func(append, &png, width, height, 4, rgba.data(), width * 4)) {
        if (error) *error = path + ": cannot encode the picture";
        return false;
    }
    // Written beside the target and renamed, so a failed write never leaves half a file.
    std::string err;
    if (!WriteFileReplacing(path, png, err)) {
        if (error) *error = err;
        return false;
    }
    return true;
}

bool RenderSystem::SaveScreenshot(const std::string& path, std::string* error) const {
    if (lastFrame_.empty()) {
        if (error)
            *error = isOpen() ? "no frame kept (SetKeepLastFrame(true) before drawing)" : "nothing was drawn";
        return false;
    }
    // WritePng has already filled in the error here.
    if (!WritePng(path, lastWidth_, lastHeight_, lastFrame_, error)) return false;
    Log("screenshot", path);
    return true;
}

} // namespace fr
