/*
 * Forwards the game's video-ad calls to whichever service is set, and gives a fixed answer when
 * there is none. The service and the initialized flag sit in one static state, built on first use.
 */
#include "platform/ads/VideoAds.h"

#include <utility>

namespace fr {

namespace {
struct VideoAdState {
    std::unique_ptr<VideoAdService> service;
    bool initialized = false;
};
VideoAdState& State() {
    static VideoAdState s;
    return s;
}
} // namespace

void VideoAds::Initialize(const std::string& gameId, bool testMode) {
    // Set even with no service, so the flag tells that the game asked, not that a backend
    // answered.
    State().initialized = true;
    if (VideoAdService* s = State().service.get()) s->Initialize(gameId, testMode);
}

bool VideoAds::isInitialized() { return State().initialized; }

bool VideoAds::IsReady() { return IsReady(kDefaultPlacement); }

bool VideoAds::IsReady(std::string_view placement) {
    VideoAdService* s = State().service.get();
    return s && s->IsReady(placement);
}

void VideoAds::Show() { Show(kDefaultPlacement, {}); }

void VideoAds::Show(std::string_view placement, std::function<void(ShowResult)> done) {
    if (VideoAdService* s = State().service.get()) {
        s->Show(placement, std::move(done));
        return;
    }
    // With no service the caller still gets its result, at once, so code waiting for it can go on.
    if (done) done(ShowResult::Failed);
}

// The previous service is destroyed here, which ends any pointer got earlier from service().
void VideoAds::SetService(std::unique_ptr<VideoAdService> service) { State().service = std::move(service); }

VideoAdService* VideoAds::service() { return State().service.get(); }

} // namespace fr
