// The command line: arguments split on NUL bytes; any of them parse or are a usage error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/runner/Options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"fuelrush"};
    std::string cur;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(char(data[i]));
        }
    }
    // The piece after the last NUL is pushed here, so the bytes a, NUL, b give fuelrush, a and b,
    // and empty input still gives one empty argument.
    args.push_back(cur);
    std::vector<const char*> argv;
    // These pointers borrow from the strings in args, which must not grow or change until
    // ParseArgs has returned.
    for (auto& a : args) argv.push_back(a.c_str());
    fr::RunOptions o;
    std::string err;
    auto r = fr::ParseArgs(int(argv.size()), argv.data(), o, err);
    if (r == fr::ParseResult::UsageError && err.empty()) std::abort();
    if (r == fr::ParseResult::Run) {
        if (o.fps < 1 || o.fps > 1000) std::abort();
        if (o.scene.find("..") != std::string::npos || o.scene.find('/') != std::string::npos) std::abort();
    }
    return 0;
}
