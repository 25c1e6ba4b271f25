/*
 * Serves the game's own ads through the banner and video ad services and draws them on a canvas
 * above the game. Install makes one shared state, which the services, the ads they hand out and
 * the view all hold. Ads record what should be visible there and fetch the view, whose Update lays
 * out the canvas from it and ends a video at its full length. Loading is simulated by a ready time
 * and a random failure. The showing value keeps two full-screen ads from overlapping.
 */
#include "platform/ads/HouseAds.h"

#include <algorithm>
#include <cmath>

#include "platform/ads/AdSettings.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace fr {

FR_COMPONENT(HouseAdView, t) { (void)t; }

namespace {

struct Card {
    const char* title;
    const char* body;
    Color color;
};

// The game's own vehicles and levels, in the palette of the garage and the tracks.
const Card kCards[] = {
    {"The Coupe",
     "Eight gears and a yellow streak.\nWaiting for you in the garage.",
     {0.95f, 0.75f, 0.1f, 1}},
    {"The Pickup",
     "Hauls, drifts and never stalls.\nBuy it with your race winnings.",
     {0.1f, 0.62f, 0.62f, 1}},
    {"The Off-roader",
     "Two and a half tonnes of grip.\nEarn the experience, take it home.",
     {0.95f, 0.5f, 0.1f, 1}},
    {"The Hover Car", "No wheels. No limits.\nThe fastest thing in Fuel Rush.", {0.55f, 0.2f, 0.8f, 1}},
    {"Level 2: Late Afternoon",
     "Long shadows, longer laps.\nFinish level 1 with 20 experience.",
     {0.8f, 0.55f, 0.2f, 1}},
    {"Level 3: Night Run",
     "Lamps along the road and your headlights.\nAre you ready?",
     {0.15f, 0.2f, 0.5f, 1}},
};
// Taken from the array, so the rotation follows when cards are added. At least one card must stay,
// since Build reads kCards[0] and the rotation divides by this count.
constexpr int kCardCount = int(sizeof kCards / sizeof kCards[0]);
constexpr int kAdCanvasOrder = 1000; ///< above every canvas of the game

class HouseBanner : public BannerView {
  public:
    explicit HouseBanner(std::shared_ptr<HouseAdState> s) : s_(std::move(s)) {}
    // Loading again restarts the wait and rolls anew, so a banner already on screen hides until
    // the new time. With 1.5 s to load, a call at 20 s makes it ready at 21.5 s.
    void LoadAd(const AdRequest&) override {
        s_->bannerReadyAt = s_->Now() + s_->loadSeconds;
        s_->bannerFailed = s_->RollFailure();
        HouseAdView::Get(s_);
    }
    void Show() override {
        s_->bannerWanted = true;
        HouseAdView::Get(s_);
    }
    void Hide() override { s_->bannerWanted = false; }

  private:
    std::shared_ptr<HouseAdState> s_;
};

// Each object carries its own load but shares showing, shownAt and card with the videos. Nothing
// clears shown_, so an object can be shown once and a later LoadAd does not make it ready again.
class HouseInterstitial : public InterstitialAd {
  public:
    explicit HouseInterstitial(std::shared_ptr<HouseAdState> s) : s_(std::move(s)) {}
    void LoadAd(const AdRequest&) override {
        readyAt_ = s_->Now() + s_->loadSeconds;
        failed_ = s_->RollFailure();
    }
    // readyAt_ stays -1 until LoadAd is called, and a failed load stays failed until another
    // LoadAd rolls again.
    bool IsLoaded() override { return !shown_ && !failed_ && readyAt_ >= 0 && s_->Now() >= readyAt_; }
    void Show() override {
        if (!IsLoaded() || s_->showing != HouseAdState::Showing::None) return;
        shown_ = true;
        s_->showing = HouseAdState::Showing::Interstitial;
        s_->shownAt = s_->Now();
        s_->card = (s_->card + 1) % kCardCount;
        HouseAdView::Get(s_);
    }

  private:
    std::shared_ptr<HouseAdState> s_;
    double readyAt_ = -1;
    bool failed_ = false;
    bool shown_ = false;
};

class HouseBannerService : public BannerAdService {
  public:
    explicit HouseBannerService(std::shared_ptr<HouseAdState> s) : s_(std::move(s)) {}
    std::unique_ptr<BannerView> CreateBanner(const std::string&, AdSize, AdPosition) override {
        // Banners from one service share its state, so they all drive the single bar that Build
        // places at the top centre, 320 by 50; the last LoadAd, Show or Hide counts.
        return std::make_unique<HouseBanner>(s_);
    }
    std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string&) override {
        return std::make_unique<HouseInterstitial>(s_);
    }

  private:
    std::shared_ptr<HouseAdState> s_;
};

class HouseVideoService : public VideoAdService {
  public:
    explicit HouseVideoService(std::shared_ptr<HouseAdState> s) : s_(std::move(s)) {}
    void Initialize(const std::string&, bool) override {
        // Below 0 no load is pending or done; otherwise a repeated Initialize leaves the current
        // load alone.
        if (s_->videoReadyAt < 0) s_->LoadVideo();
    }
    bool IsReady(std::string_view) override { return s_->VideoReady(); }
    void Show(std::string_view placement, std::function<void(ShowResult)> done) override {
        // A refusal calls done at once, inside Show; on success done waits in the state until
        // Close.
        if (!s_->VideoReady() || s_->showing != HouseAdState::Showing::None) {
            if (done) done(ShowResult::Failed);
            return;
        }
        s_->showing = HouseAdState::Showing::Video;
        s_->shownAt = s_->Now();
        s_->card = (s_->card + 1) % kCardCount;
        s_->videoDone = std::move(done);
        s_->placement = std::string(placement);
        s_->videoReadyAt = -1; // the next one loads when this one ends
        HouseAdView::Get(s_);
    }

  private:
    std::shared_ptr<HouseAdState> s_;
};

GameObject* Child(Engine& e, const char* name, Transform& parent, Vec2 aMin, Vec2 aMax, Vec2 pivot, Vec2 pos,
                  Vec2 size) {
    GameObject* o = e.CreateObject(name, &parent);
    o->AddComponent<RectTransform>()->Set(aMin, aMax, pivot, pos, size);
    return o;
}

Text* AddText(GameObject* o, float size, TextAnchor align, Color c) {
    Text* t = o->AddComponent<Text>();
    t->fontSize = size;
    t->alignment = align;
    t->color = c;
    // Labels do not catch the pointer, so a press on a button's text reaches the button.
    t->raycastTarget = false;
    return t;
}

Image* AddImage(GameObject* o, Color c, bool takesPointer = true) {
    Image* i = o->AddComponent<Image>();
    i->color = c;
    i->raycastTarget = takesPointer;
    return i;
}

} // namespace

// A xorshift step advances rng, then its bits above the lowest 11 are scaled by 2^-53 to a number
// from 0 up to, but not including, 1. A share of 0 thus never fails and 1 always does. rng must
// not start at 0, because xorshift never leaves that value.
bool HouseAdState::RollFailure() {
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    return double(rng >> 11) * (1.0 / 9007199254740992.0) < double(failChance);
}

// Unscaled time keeps loads and countdowns running while the game is slowed or paused. Without an
// engine the clock stands at 0.
double HouseAdState::Now() const { return Engine::HasCurrent() ? Engine::Current().time.unscaledTime : 0; }

void HouseAdState::LoadVideo() {
    videoReadyAt = Now() + loadSeconds;
    videoFailed = RollFailure();
}

// Asking is what drives the retry: only here is a failed load replaced, once kRetryAfter has
// passed since its ready time, and the new load must then run its own wait. A negative time means
// nothing is loading, as while a video is on screen.
bool HouseAdState::VideoReady() {
    if (videoReadyAt < 0) return false;
    if (videoFailed && Now() >= videoReadyAt + kRetryAfter) LoadVideo(); // the network tries again
    return !videoFailed && Now() >= videoReadyAt && showing == Showing::None;
}

std::shared_ptr<HouseAdState> HouseAds::Install() {
    auto s = std::make_shared<HouseAdState>();
    s->loadSeconds = AdSettings::Get().houseLoadSeconds;
    s->failChance = AdSettings::Get().houseFailChance;
    BannerAds::SetService(std::make_unique<HouseBannerService>(s));
    VideoAds::SetService(std::make_unique<HouseVideoService>(s));
    return s;
}

// Finds the view by its state pointer, so repeated calls share one view and a fresh Install gets
// its own. Views being destroyed are passed over, as they are about to vanish. Returns null
// without an engine.
HouseAdView* HouseAdView::Get(const std::shared_ptr<HouseAdState>& state) {
    if (!Engine::HasCurrent()) return nullptr;
    Engine& e = Engine::Current();
    for (GameObject* o : e.objects())
        if (!o->destroying())
            if (HouseAdView* v = o->GetComponent<HouseAdView>(); v && v->state == state) return v;
    GameObject* root = e.CreateObject("House Ads");
    e.DontDestroyOnLoad(root);
    root->AddComponent<RectTransform>()->Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    root->AddComponent<Canvas>()->sortingOrder = kAdCanvasOrder;
    HouseAdView* v = root->AddComponent<HouseAdView>();
    // The state comes first, since Layout reads through it unchecked, and Build precedes Layout,
    // which reaches the widgets through the handles that Build fills.
    v->state = state;
    v->Build();
    v->Layout();
    return v;
}

void HouseAdView::Build() {
    Engine& e = engine();
    Transform& root = transform();
    const Color white{1, 1, 1, 1};

    GameObject* banner = Child(e, "House Banner", root, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, 0}, {320, 50});
    AddImage(banner, kCards[0].color);
    bannerText_ =
        AddText(Child(e, "Label", banner->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-12, 0}), 17,
                TextAnchor::MiddleCenter, white);
    banner_ = banner;

    GameObject* screen = Child(e, "House Ad", root, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    screenImage_ = AddImage(screen, {0.04f, 0.05f, 0.09f, 0.97f});
    screen_ = screen;
    Transform& st = screen->transform();
    GameObject* card = Child(e, "Card", st, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 20}, {900, 420});
    AddImage(card, {0.96f, 0.96f, 0.98f, 1}, false);
    GameObject* stripe = Child(e, "Stripe", card->transform(), {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 110});
    AddImage(stripe, kCards[0].color, false);
    stripe_ = stripe;
    title_ = AddText(Child(e, "Title", stripe->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, 0}),
                     52, TextAnchor::MiddleCenter, white);
    // With stretched anchors the size is added to the parent's: {-80, -240} on the 900 by 420 card
    // leaves 820 by 180 for the text.
    body_ = AddText(Child(e, "Body", card->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 40}, {-80, -240}),
                    30, TextAnchor::MiddleCenter, {0.15f, 0.15f, 0.2f, 1});
    // the advertised vehicle crossing the card (videos) or parked on it (interstitials)
    GameObject* car = Child(e, "Car", card->transform(), {0, 0}, {0, 0}, {0.5f, 0}, {450, 36}, {180, 56});
    AddImage(car, kCards[0].color, false);
    for (float x : {-55.0f, 55.0f})
        AddImage(Child(e, "Wheel", car->transform(), {0.5f, 0}, {0.5f, 0}, {0.5f, 0.5f}, {x, 0}, {40, 40}),
                 {0.1f, 0.1f, 0.12f, 1}, false);
    AddImage(Child(e, "Cabin", car->transform(), {0.5f, 1}, {0.5f, 1}, {0.5f, 0}, {-10, 0}, {90, 30}),
             {0.2f, 0.25f, 0.3f, 1}, false);
    car_ = car;
    GameObject* bar = Child(e, "Progress", st, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 12});
    AddImage(bar, {1, 0.8f, 0.2f, 1}, false);
    progress_ = bar;
    count_ = AddText(Child(e, "Count", st, {0, 1}, {0, 1}, {0, 1}, {24, -18}, {400, 44}), 26,
                     TextAnchor::MiddleLeft, {0.8f, 0.8f, 0.85f, 1});

    auto button = [&](const char* name, const char* label, Vec2 anchor, Vec2 pivot, Vec2 pos, bool skip) {
        GameObject* b = Child(e, name, st, anchor, anchor, pivot, pos, {210, 84});
        AddImage(b, {0.2f, 0.55f, 0.95f, 1});
        Button* btn = b->AddComponent<Button>();
        // The callback keeps a handle instead of this and checks it on each click, because the
        // view may be gone by then.
        Handle<HouseAdView> self(this);
        btn->onClick = [self, skip](const std::string&) {
            if (HouseAdView* v = self.get()) v->Close(skip);
        };
        AddText(Child(e, "Label", b->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}), 34,
                TextAnchor::MiddleCenter, white);
        b->GetComponentInChildren<Text>()->text = label;
        return b;
    };
    close_ = button("Close Ad", "Close", {1, 1}, {1, 1}, {-24, -24}, false);
    skip_ = button("Skip Ad", "Skip", {1, 0}, {1, 0}, {-24, 36}, true);

    GameObject* sound = e.CreateObject("Ad Sound", &root);
    AudioSource* a = sound->AddComponent<AudioSource>();
    a->playOnAwake = false;
    a->clip = Synth::Jingle({.notes = {67, 71, 74, 79, 0, 74, 79, 83, 0, 79, 83, 86, 91},
                             .noteSeconds = 0.16f,
                             .waveform = Waveform::Triangle,
                             .volume = 0.3f,
                             .lastNoteHold = 6});
    sound_ = Handle<Component>(a);
}

void HouseAdView::Layout() {
    HouseAdState& s = *state;
    const double now = s.Now();
    // The banner steps aside while a full-screen ad is up. bannerWanted is not touched by that, so
    // the banner returns by itself when the ad closes.
    const bool bannerUp = s.bannerWanted && !s.bannerFailed && s.bannerReadyAt >= 0 &&
                          now >= s.bannerReadyAt && s.showing == HouseAdState::Showing::None;
    // The ready time picks the card, so it can change only with a new load, not from frame to
    // frame. Ready at 13.5 s gives 13 % 6 = 1, the Pickup; the mask keeps the index from going
    // negative.
    const Card& bannerCard = kCards[(int(s.bannerReadyAt) & 0x7fffffff) % kCardCount];
    if (GameObject* b = banner_.get()) {
        if (b->activeSelf() != bannerUp) b->SetActive(bannerUp);
        if (Image* i = b->GetComponent<Image>()) i->color = bannerCard.color;
    }
    if (Text* t = bannerText_.get()) t->text = std::string("FUEL RUSH  |  ") + bannerCard.title;

    const bool up = s.showing != HouseAdState::Showing::None;
    GameObject* screen = screen_.get();
    if (!screen) return;
    if (screen->activeSelf() != up) screen->SetActive(up);
    if (!up) return;
    const bool video = s.showing == HouseAdState::Showing::Video;
    const float elapsed = float(now - s.shownAt);
    const Card& c = kCards[s.card];
    if (Text* t = title_.get()) t->text = c.title;
    if (Text* t = body_.get()) t->text = c.body;
    if (GameObject* stripe = stripe_.get())
        if (Image* i = stripe->GetComponent<Image>()) i->color = c.color;
    if (GameObject* carObj = car_.get()) {
        if (Image* i = carObj->GetComponent<Image>()) i->color = c.color;
        // The car is 180 wide and placed by its centre, so -100 lies just off the left of the 900
        // wide card and 1000 just past the right. Halfway through a video it is at -100 + 550 =
        // 450, where an interstitial parks it.
        if (RectTransform* r = carObj->GetComponent<RectTransform>())
            r->anchoredPosition.x =
                video ? -100 + 1100 * std::min(1.0f, elapsed / HouseAdState::kVideoLength) : 450;
    }
    const bool canClose = !video && elapsed >= HouseAdState::kCloseAfter;
    const bool canSkip = video && elapsed >= HouseAdState::kSkipAfter;
    if (GameObject* b = close_.get())
        if (b->activeSelf() != canClose) b->SetActive(canClose);
    if (GameObject* b = skip_.get())
        if (b->activeSelf() != canSkip) b->SetActive(canSkip);
    if (GameObject* p = progress_.get()) {
        p->SetActive(video);
        // The right anchor is the elapsed share of the screen width, so half a video fills half of
        // it; min stops the bar at the edge.
        if (RectTransform* r = p->GetComponent<RectTransform>())
            r->Set({0, 0}, {std::min(1.0f, elapsed / HouseAdState::kVideoLength), 0}, {0, 0}, {0, 0},
                   {0, 12});
    }
    if (Text* t = count_.get()) {
        // The count is rounded up, so 3.2 s left reads as 4 s. Once nothing is left the seconds
        // are dropped and an interstitial shows just Ad.
        const float left = video ? HouseAdState::kVideoLength - elapsed : HouseAdState::kCloseAfter - elapsed;
        t->text = std::string(video ? "Video ad: " : "Ad") +
                  (left > 0 ? (video ? "" : ": ") + std::to_string(int(std::ceil(left))) + " s" : "");
    }
}

void HouseAdView::Update() {
    if (!state) return;
    HouseAdState& s = *state;
    if (s.showing == HouseAdState::Showing::Video) {
        auto* a = static_cast<AudioSource*>(sound_.get());
        // The jingle starts only within a video's first 0.1 s, so one that ends before the video
        // does is not started again.
        if (a && !a->isPlaying() && s.Now() - s.shownAt < 0.1) a->Play();
        if (s.Now() - s.shownAt >= HouseAdState::kVideoLength) Close(false);
    }
    Layout();
}

// A video is fully settled before done runs: showing is None and the next load has begun, so the
// callback may use the ad services itself. For an interstitial, skipped has no effect.
void HouseAdView::Close(bool skipped) {
    HouseAdState& s = *state;
    if (s.showing == HouseAdState::Showing::Video) {
        if (auto* a = static_cast<AudioSource*>(sound_.get())) a->Stop();
        // Taken out and cleared before the call, so that done runs once and the slot is free for
        // the next video's callback.
        auto done = std::move(s.videoDone);
        s.videoDone = nullptr;
        s.showing = HouseAdState::Showing::None;
        s.LoadVideo();
        Log("house video", s.placement + (skipped ? ": skipped" : ": finished"));
        if (done) done(skipped ? ShowResult::Skipped : ShowResult::Finished);
    } else {
        s.showing = HouseAdState::Showing::None;
    }
    Layout();
}

} // namespace fr
