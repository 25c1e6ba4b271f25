/*
 * Answers ad requests from a fixed mode and keeps a record of them, so a run can be checked
 * against the ads it asked for. Install builds one shared state and hands it to a banner service
 * and a video service; the banners and interstitials they create hold it too, so it lives as long
 * as its last holder. Load, ready and show answers are worked out from the mode on the spot, with
 * no waiting.
 */
#include "platform/ads/ScriptedAds.h"

#include <cstdio>
#include <utility>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace fr {

namespace {

// The switch has no default, and Failed leaves it for the last return, which also covers a value
// outside the enum.
const char* ResultName(ShowResult r) {
    switch (r) {
    case ShowResult::Finished:
        return "finished";
    case ShowResult::Skipped:
        return "skipped";
    case ShowResult::Failed:
        break;
    }
    return "failed";
}

class ScriptedBanner : public BannerView {
  public:
    ScriptedBanner(std::shared_ptr<ScriptedAds> s, std::string id) : s_(std::move(s)), id_(std::move(id)) {}
    void LoadAd(const AdRequest&) override {
        // The answer is taken from the mode at load time and kept, so a later change of mode shows
        // only after the next LoadAd.
        loaded_ = s_->loads();
        s_->Record("banner.load " + id_ + (loaded_ ? ": loaded" : ": failed"));
    }
    void Show() override { s_->Record("banner.show " + id_ + (loaded_ ? "" : ": nothing loaded")); }
    void Hide() override { s_->Record("banner.hide " + id_); }

  private:
    std::shared_ptr<ScriptedAds> s_;
    std::string id_;
    bool loaded_ = false;
};

class ScriptedInterstitial : public InterstitialAd {
  public:
    ScriptedInterstitial(std::shared_ptr<ScriptedAds> s, std::string id)
        : s_(std::move(s)), id_(std::move(id)) {}
    void LoadAd(const AdRequest&) override {
        loaded_ = s_->loads();
        s_->Record("interstitial.load " + id_ + (loaded_ ? ": loaded" : ": failed"));
    }
    bool IsLoaded() override { return loaded_; }
    // Showing uses up the load: a second Show without another LoadAd is recorded as "not loaded",
    // whereas a banner stays loaded.
    void Show() override {
        s_->Record("interstitial.show " + id_ + (loaded_ ? ": shown" : ": not loaded"));
        loaded_ = false; // an interstitial is shown once
    }

  private:
    std::shared_ptr<ScriptedAds> s_;
    std::string id_;
    bool loaded_ = false;
};

class ScriptedBannerService : public BannerAdService {
  public:
    explicit ScriptedBannerService(std::shared_ptr<ScriptedAds> s) : s_(std::move(s)) {}
    std::unique_ptr<BannerView> CreateBanner(const std::string& id, AdSize size, AdPosition pos) override {
        s_->Record("banner.create " + id + " " + std::to_string(size.width) + "x" +
                   std::to_string(size.height) + (pos == AdPosition::Top ? " top" : " bottom"));
        return std::make_unique<ScriptedBanner>(s_, id);
    }
    std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string& id) override {
        s_->Record("interstitial.create " + id);
        return std::make_unique<ScriptedInterstitial>(s_, id);
    }

  private:
    std::shared_ptr<ScriptedAds> s_;
};

class ScriptedVideoService : public VideoAdService {
  public:
    explicit ScriptedVideoService(std::shared_ptr<ScriptedAds> s) : s_(std::move(s)) {}
    void Initialize(const std::string& gameId, bool testMode) override {
        s_->Record("video.initialize " + gameId + (testMode ? " test" : ""));
    }
    bool IsReady(std::string_view) override {
        ++s_->readyPolls;
        return s_->videoReady();
    }
    void Show(std::string_view placement, std::function<void(ShowResult)> done) override {
        const ShowResult r = s_->videoResult();
        // Recorded before the callback runs, so anything the callback asks for comes later in the
        // list. The callback runs inside Show, before it returns.
        s_->Record("video.show " + std::string(placement) + ": " + ResultName(r));
        if (done) done(r);
    }

  private:
    std::shared_ptr<ScriptedAds> s_;
};

} // namespace

std::shared_ptr<ScriptedAds> ScriptedAds::Install(ScriptedAdMode mode) {
    auto s = std::make_shared<ScriptedAds>(mode);
    BannerAds::SetService(std::make_unique<ScriptedBannerService>(s));
    VideoAds::SetService(std::make_unique<ScriptedVideoService>(s));
    return s;
}

// With no running engine the entry keeps time 0 and an empty scene, so calls made outside a run
// are still recorded.
void ScriptedAds::Record(std::string what) {
    AdCall c;
    if (Engine::HasCurrent()) {
        const Engine& e = Engine::Current();
        c.time = e.time.unscaledTime;
        c.scene = e.activeSceneName();
    }
    char at[32];
    std::snprintf(at, sizeof at, "t=%.2f ", c.time);
    // Must come before the move below, which empties `what`.
    Log("ads", at + c.scene + ": " + what);
    c.what = std::move(what);
    calls.push_back(std::move(c));
}

// A shorter prefix gathers more: "banner." counts creates, loads, shows and hides alike, and an
// empty one counts every entry.
int ScriptedAds::Count(std::string_view prefix) const {
    int n = 0;
    for (const AdCall& c : calls)
        if (std::string_view(c.what).starts_with(prefix)) ++n;
    return n;
}

ShowResult ScriptedAds::videoResult() const {
    switch (mode) {
    case ScriptedAdMode::Ready:
        return ShowResult::Finished;
    case ScriptedAdMode::Skip:
        return ShowResult::Skipped;
    // Never and Fail both end as Failed here; they differ in videoReady, which is false only for
    // Never.
    case ScriptedAdMode::Never:
    case ScriptedAdMode::Fail:
        break;
    }
    return ShowResult::Failed;
}

} // namespace fr
