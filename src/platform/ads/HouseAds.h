#pragma once
// The desktop's own ad service: cards drawn in the game window that advertise the game's own
// vehicles and levels. A banner is a 320 x 50 strip at the top; an interstitial covers the screen
// and offers "Close" after 2 s; a video plays for 5 s with its own animation and sound and offers
// "Skip" from the second second, reporting finished or skipped by what the player did. Every ad
// becomes ready a load time after it was asked for (assets/settings/ads.json), and a share of the
// loads fail, leaving the ad not ready, as a real network would. Times are real (unscaled)
// seconds, so ads run while the game is paused. The ads are ordinary interface objects on a
// canvas above the game's, kept across scene loads.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ads/BannerAds.h"
#include "platform/ads/VideoAds.h"
#include "platform/core/Component.h"

namespace fr {

class Text;
class Image;

/// The shared state of the house ads (one per run).
struct HouseAdState {
    float loadSeconds = 1.5f;
    float failChance = 0.1f;
    uint64_t rng = 0x9E3779B97F4A7C15ull; ///< fixed seed: runs with the same inputs load the same way

    // banner
    bool bannerWanted = false;
    double bannerReadyAt = -1; ///< unscaled time the banner has loaded; < 0 none loading
    bool bannerFailed = false;
    // the video for every placement
    double videoReadyAt = -1;
    bool videoFailed = false;
    // what is on screen
    enum class Showing { None, Interstitial, Video } showing = Showing::None;
    double shownAt = 0;
    int card = 0; ///< which advert
    std::function<void(ShowResult)> videoDone;
    std::string placement;

    static constexpr float kCloseAfter = 2;  ///< s before an interstitial can be closed
    static constexpr float kSkipAfter = 1;   ///< s before a video can be skipped (from the second second)
    static constexpr float kVideoLength = 5; ///< s a video plays
    static constexpr float kRetryAfter = 10; ///< s before a failed video load is tried again

    /// A load that fails with failChance.
    bool RollFailure();
    double Now() const;
    /// Starts loading the video (now + loadSeconds).
    void LoadVideo();
    bool VideoReady();
};

class HouseAds {
  public:
    /// Sets the house banner/interstitial and video services, sharing one state; returns it.
    static std::shared_ptr<HouseAdState> Install();
};

/// The component that draws the house ads and takes the player's "Close" and "Skip".
class HouseAdView : public Component {
  public:
    std::shared_ptr<HouseAdState> state;

    /// The view of the running engine, built on first use and kept across scene loads.
    static HouseAdView* Get(const std::shared_ptr<HouseAdState>& state);

    void Update() override;
    /// Ends what is on screen: a video reports finished when it ran its length, skipped otherwise.
    void Close(bool skipped);

  private:
    void Build();
    void Layout();
    Handle<GameObject> banner_, screen_, stripe_, close_, skip_, progress_, car_;
    Handle<Text> bannerText_, title_, body_, count_;
    Handle<Image> screenImage_;
    Handle<Component> sound_;
};

} // namespace fr
