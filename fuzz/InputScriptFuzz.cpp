// Input scripts: any bytes parse into valid events or give an error naming the entry.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/core/Log.h"
#include "platform/runner/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fr::InputScript s;
    std::string err;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (s.Parse(text, "fuzz.json", err)) {
        for (auto& e : s.events()) {
            // what reaches the game is finite
            if (!std::isfinite(e.time) || !std::isfinite(e.value) || !e.tilt.isFinite()) std::abort();
        }
    } else if (err.empty()) {
        std::abort(); // a refusal always says why
    }
    fr::log::Clear();
    return 0;
}
