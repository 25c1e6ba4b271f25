#pragma once
// The video-ad service: initialised with the game's id on the service, asked whether an ad is
// ready, asked to show one (the default placement without a result, or a named placement whose
// result comes back on the game thread). The service behind it is swappable: until one is set,
// no ad is ever ready and every show does nothing.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace fr {

enum class ShowResult { Finished, Skipped, Failed };

/// What a video-ad backend offers (house ads, a scripted service for tests, a phone SDK).
class VideoAdService {
  public:
    virtual ~VideoAdService() = default;
    virtual void Initialize(const std::string& gameId, bool testMode) = 0;
    virtual bool IsReady(std::string_view placement) = 0;
    /// Shows the placement; `done` (may be empty) is called once, on the game thread.
    virtual void Show(std::string_view placement, std::function<void(ShowResult)> done) = 0;
};

/// The game's door to the video-ad service (static, like the service on a phone).
class VideoAds {
  public:
    static constexpr std::string_view kDefaultPlacement = "video";

    static void Initialize(const std::string& gameId, bool testMode);
    static bool isInitialized();
    /// Whether an ad is ready for the default placement.
    static bool IsReady();
    static bool IsReady(std::string_view placement);
    /// Shows the default placement; nothing comes back.
    static void Show();
    /// Shows a named placement; `done` receives finished, skipped or failed.
    static void Show(std::string_view placement, std::function<void(ShowResult)> done);

    /// Replaces the service (null: no ads at all). Tests and the runner choose one.
    static void SetService(std::unique_ptr<VideoAdService> service);
    static VideoAdService* service();
};

} // namespace fr
