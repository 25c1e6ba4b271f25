// The game binary: everything lives in the runner so tests and tools can drive it the same way.
#include "platform/runner/Runner.h"

int main(int argc, char** argv) { return fr::RunMain(argc, argv); }
