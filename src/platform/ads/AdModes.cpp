// The names of the ad modes, apart from the services, so the command line can check them alone.
#include "platform/ads/AdServices.h"
#include "platform/ads/ScriptedAds.h"

namespace fr {

bool IsAdMode(std::string_view mode) { return mode == "house" || ParseScriptedAdMode(mode).has_value(); }

std::optional<ScriptedAdMode> ParseScriptedAdMode(std::string_view text) {
    for (ScriptedAdMode m :
         {ScriptedAdMode::Ready, ScriptedAdMode::Never, ScriptedAdMode::Skip, ScriptedAdMode::Fail})
        if (text == ScriptedAdModeName(m)) return m;
    return std::nullopt;
}

const char* ScriptedAdModeName(ScriptedAdMode m) {
    switch (m) {
    case ScriptedAdMode::Ready:
        return "ready";
    case ScriptedAdMode::Never:
        return "never";
    case ScriptedAdMode::Skip:
        return "skip";
    case ScriptedAdMode::Fail:
        break;
    }
    return "fail";
}

} // namespace fr
