#pragma once
// The game's data read through SDL's file streams: the same calls read a file on the desktop and
// an asset inside a phone's application package.

#include "platform/core/Files.h"

namespace fr {

/// File streams that read through SDL_RWFromFile.
FileStreams SdlFileStreams();
/// Makes every data-file read (ReadDataFile) go through SDL's file streams.
void UseSdlFileStreams();

} // namespace fr
