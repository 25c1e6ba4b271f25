#pragma once

namespace fr {

/// Parses the command line and runs the game, a headless session or prints help; returns the exit status.
int RunMain(int argc, char** argv);

} // namespace fr
