# Writes the version and commit the game was built from into one small source file, rewritten
# only when they change, so neither a version bump nor a new commit rebuilds anything else.
# Run as: cmake -DSOURCE_DIR=... -DOUT=... -DVERSION=... -P BuildInfo.cmake
set(commit "unknown")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
    OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0 AND described)
    set(commit "${described}")
  endif()
endif()
set(text "// Made by cmake/BuildInfo.cmake at build time; not checked in.
#include \"platform/core/BuildInfo.h\"
namespace fr {
const char* BuildVersion() { return \"${VERSION}\"; }
const char* BuildCommit() { return \"${commit}\"; }
} // namespace fr
")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
