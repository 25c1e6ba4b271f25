#pragma once
// A scripted ad service for tests and headless runs (`--ads MODE`): every answer is fixed by the
// mode, and every call is kept and logged (tag "ads") with the time and scene it came in, so a
// report shows which ad was asked for when.
//
//   ready  every ad loads and is ready at once; videos finish
//   never  nothing ever loads; no video is ever ready
//   skip   every ad loads at once; videos are skipped
//   fail   banners and interstitials fail to load; videos are ready but fail when shown
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/BannerAds.h"
#include "platform/ads/VideoAds.h"

namespace fr {

enum class ScriptedAdMode { Ready, Never, Skip, Fail };

/// "ready", "never", "skip", "fail" (exact); none for anything else.
std::optional<ScriptedAdMode> ParseScriptedAdMode(std::string_view text);
const char* ScriptedAdModeName(ScriptedAdMode m);

/// One call made to the service.
struct AdCall {
    double time = 0;   ///< unscaled seconds of the running engine (0 with none)
    std::string scene; ///< the loaded scene's name
    std::string what;  ///< e.g. "video.show rewardedVideo: finished"
};

/// The shared state behind both scripted services.
class ScriptedAds {
  public:
    explicit ScriptedAds(ScriptedAdMode startMode) : mode(startMode) {}

    /// Sets a scripted banner/interstitial and video service, both answering from one state.
    static std::shared_ptr<ScriptedAds> Install(ScriptedAdMode mode);

    ScriptedAdMode mode;
    std::vector<AdCall> calls;
    int readyPolls = 0; ///< IsReady questions (polled every frame by waiting routines, so not logged)

    void Record(std::string what);
    /// Calls whose text starts with `prefix`.
    int Count(std::string_view prefix) const;
    bool loads() const { return mode == ScriptedAdMode::Ready || mode == ScriptedAdMode::Skip; }
    bool videoReady() const { return mode != ScriptedAdMode::Never; }
    ShowResult videoResult() const;
};

} // namespace fr
