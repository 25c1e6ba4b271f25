#pragma once
// What the game was built from: the project's version and the commit (git describe), both filled
// in by the build in one generated file.

namespace fr {

const char* BuildVersion();
const char* BuildCommit();

} // namespace fr
