/*
 * Imitates both ad networks on the desktop, with timed loads that can fail and with ads drawn as
 * scene nodes. The two networks share one AdStage, which holds at most one full-screen ad and a
 * layer of banners. A network's load timer marks an ad or placement ready, Show hands the stage a
 * description with callbacks, and the stage reports the end of the video and the closing through
 * them. The networks translate those reports into their own event styles: network A raises events
 * on the ad object, network B calls its single listener.
 */
#include "client/ads/StandInAds.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "client/core/Automation.h"
#include "client/core/UIRegistry.h"
#include "engine/core/Loop.h"
#include "engine/core/Node.h"
#include "engine/core/Random.h"
#include "engine/core/Widgets.h"

namespace client {

namespace {

// The reason is optional: the on-screen buttons and the UI registry pass no string, while
// automation does.
void SetWhy(std::string* why, const char* text) {
    if (why) *why = text;
}

engine::Node& Panel(engine::Node& parent, const std::string& name, engine::Vec2 size, engine::Vec3 at,
                    engine::Color tint, const std::string& picture = "") {
    engine::Node& node = parent.AddChild(name);
    node.size = size;
    node.position = at;
    auto& image = node.AddImage();
    image.picture = picture;
    image.tint = tint;
    return node;
}

engine::Text& Label(engine::Node& parent, const std::string& name, const std::string& text, engine::Vec2 size,
                    engine::Vec3 at, float font_size) {
    engine::Node& node = parent.AddChild(name);
    node.size = size;
    node.position = at;
    auto& label = node.AddText();
    label.text = text;
    label.size = font_size;
    return label;
}

engine::Node& ButtonNode(engine::Node& parent, const std::string& name, const std::string& text, engine::Vec3 at,
                         std::function<void()> click) {
    engine::Node& node = Panel(parent, name, {180.0f, 60.0f}, at, engine::Color::White(), "button");
    Label(node, "label", text, {170.0f, 50.0f}, {}, 26.0f).color = engine::Color::Black();
    node.AddButton().on_click = std::move(click);
    return node;
}

std::string Countdown(double seconds_left) {
    // Rounds up, so 4.2 seconds left reads "Reward in 5 s" and the text reaches 0 only when no
    // time is left; the lower bound keeps a late frame from showing a negative number.
    return "Reward in " + std::to_string(static_cast<int>(std::ceil(std::max(0.0, seconds_left)))) + " s";
}

}  // namespace

const char* AdKindName(AdKind kind) { return kind == AdKind::Rewarded ? "rewarded" : "interstitial"; }

// ---- the stage ----------------------------------------------------------------------------------------

struct AdStage::Shown {
    FullScreenAd ad;
    engine::Node* node = nullptr;
    // Null for an interstitial, as is `skip`; Step returns before touching either in that case.
    engine::Text* countdown = nullptr;
    engine::Node* close = nullptr;
    engine::Node* skip = nullptr;
    double ends_at = 0.0;        // real time a video reaches its end
    // Set once, by Step. It opens the way for Close and bars Skip, and Finish reports it to the
    // network.
    bool earned = false;
};

AdStage::AdStage(engine::Loop& loop) : loop_(loop), tasks_(loop) {
    layer_ = &loop.Root().AddChild("Ads");
    banners_ = &layer_->AddChild("banners");
    tasks_.EveryFrame([this] { Step(); });
    if (UIRegistry::Inst) {
        registry_ = UIRegistry::Inst->Add({.name = "AdOverlay",
                                           .kind = UIKind::Overlay,
                                           .isOpen = [this] { return Showing(); },
                                           .click = [this](const std::string& button) {
                                               // The registry's clicks go through the same methods
                                               // as the on-screen buttons, so a refused press, such
                                               // as closing a video that is still playing, changes
                                               // nothing here either.
                                               if (button == "close") Close();
                                               else if (button == "skip") Skip();
                                           },
                                           .state = [this] { return State(); }});
    }
}

AdStage::~AdStage() {
    // Drops an open ad without Finish, so neither the "adClosed" event nor on_closed runs during
    // teardown; its nodes go with the layer.
    shown_.reset();
    layer_->Destroy();
}

bool AdStage::Open(FullScreenAd ad) {
    // One full-screen ad at a time. The caller gets false, none of the callbacks it passed will
    // run, and the network reports a failed show.
    if (shown_) return false;
    layer_->SetAsLastSibling();   // above whatever was added to the root since
    shown_ = std::make_unique<Shown>();
    Shown& s = *shown_;
    s.ad = std::move(ad);
    engine::Node& node = Panel(*layer_, "AdOverlay", {engine::kReferenceWidth, engine::kReferenceHeight}, {},
                               engine::Color{0.03f, 0.03f, 0.08f, 1.0f});   // hides and catches everything under it
    s.node = &node;
    const std::string title = std::string(s.ad.kind == AdKind::Rewarded ? "Rewarded video" : "Advertisement") +
                              "  -  network " + s.ad.network + (s.ad.test ? "  (test ad)" : "");
    Label(node, "title", title, {1100.0f, 50.0f}, {0.0f, 300.0f, 0.0f}, 30.0f);
    engine::Node& frame = Panel(node, "creative", {720.0f, 405.0f}, {0.0f, 20.0f, 0.0f},
                                s.ad.network == "A" ? engine::Color::FromRgba8(46, 125, 200)
                                                    : engine::Color::FromRgba8(120, 70, 180),
                                "panel");
    Label(frame, "unit", s.ad.unit, {680.0f, 40.0f}, {0.0f, -160.0f, 0.0f}, 20.0f);
    Label(frame, "pitch", "Your game here", {680.0f, 80.0f}, {0.0f, 40.0f, 0.0f}, 48.0f);
    s.close = &ButtonNode(node, "close", "Close", {520.0f, 300.0f, 0.0f}, [this] { Close(); });
    if (s.ad.kind == AdKind::Rewarded) {
        // The end is stored as a point in time rather than counted down per frame, so the length
        // does not depend on the frame rate. With a start at 100 s and a 15 s video it is 115, and
        // a frame at 112.5 shows "Reward in 3 s".
        s.ends_at = loop_.RealTime() + s.ad.video_seconds;
        s.countdown = &Label(node, "countdown", Countdown(s.ad.video_seconds), {600.0f, 50.0f}, {0.0f, -250.0f, 0.0f}, 30.0f);
        s.skip = &ButtonNode(node, "skip", "Skip", {520.0f, -300.0f, 0.0f}, [this] { Skip(); });
        // Close takes over from Skip when Step reaches the end of the video; an interstitial can
        // be closed at once.
        s.close->SetActive(false);
    }
    if (Automation::Inst)
        Automation::Inst->Emit({{"event", "adShown"}, {"kind", AdKindName(s.ad.kind)}, {"network", s.ad.network}});
    return true;
}

void AdStage::Step() {
    if (!shown_ || shown_->ad.kind != AdKind::Rewarded || shown_->earned) return;
    Shown& s = *shown_;
    const double left = s.ends_at - loop_.RealTime();
    if (left > 0.0) {
        s.countdown->text = Countdown(left);
        return;
    }
    // Set before on_earned runs, and later frames return at the top of Step, so the reward is
    // reported once per video.
    s.earned = true;
    s.countdown->text = "Reward earned";
    s.skip->SetActive(false);
    s.close->SetActive(true);
    if (s.ad.on_earned) s.ad.on_earned();
}

bool AdStage::Close(std::string* why) {
    // The comma operator stores the reason and then yields false, which keeps a refusal on one
    // line.
    if (!shown_) return SetWhy(why, "no ad is shown"), false;
    if (shown_->ad.kind == AdKind::Rewarded && !shown_->earned)
        return SetWhy(why, "the video is still playing: skip it or watch it to the end"), false;
    Finish(shown_->earned);
    return true;
}

bool AdStage::Skip(std::string* why) {
    if (!shown_) return SetWhy(why, "no ad is shown"), false;
    if (shown_->ad.kind != AdKind::Rewarded) return SetWhy(why, "only a rewarded video can be skipped"), false;
    if (shown_->earned) return SetWhy(why, "the video has ended: close it"), false;
    // Leaving early closes the ad with nothing earned; network B turns this into SKIPPED, and
    // network A raises its closed event without an earned one.
    Finish(false);
    return true;
}

bool AdStage::WatchToEnd(std::string* why) {
    if (!shown_) return SetWhy(why, "no ad is shown"), false;
    if (shown_->ad.kind != AdKind::Rewarded) return SetWhy(why, "only a rewarded video plays"), false;
    // With the end moved to the present, Step earns the reward within this call, by the same path
    // as a video that ran its full length. The ad stays open afterwards and still has to be
    // closed.
    shown_->ends_at = loop_.RealTime();
    Step();
    return true;
}

void AdStage::Finish(bool earned) {
    // The ad is moved out before anything is reported, so the stage is already free when on_closed
    // runs and that callback may open another ad. The local pointer keeps the callback itself
    // alive until it returns.
    std::unique_ptr<Shown> s = std::move(shown_);
    s->node->Destroy();
    if (Automation::Inst)
        Automation::Inst->Emit({{"event", "adClosed"},
                                {"kind", AdKindName(s->ad.kind)},
                                {"network", s->ad.network},
                                {"rewardEarned", earned}});
    if (s->ad.on_closed) s->ad.on_closed(earned);
}

engine::Vec2 AdStage::BannerCentre(AdPosition position) {
    // Half the reference size less half a banner puts a banner flush with the edge. Were the layer
    // 1000 wide and the banner 300, x would be 350 and a right-hand banner would span 200 to 500,
    // ending at the edge.
    const float x = engine::kReferenceWidth / 2 - kBannerSize.x / 2;
    const float y = engine::kReferenceHeight / 2 - kBannerSize.y / 2;
    switch (position) {
        case AdPosition::Top: return {0.0f, y};
        case AdPosition::Bottom: return {0.0f, -y};
        case AdPosition::TopLeft: return {-x, y};
        case AdPosition::TopRight: return {x, y};
        case AdPosition::BottomLeft: return {-x, -y};
        case AdPosition::BottomRight: return {x, -y};
        case AdPosition::Center: return {0.0f, 0.0f};
    }
    return {0.0f, 0.0f};
}

engine::Node& AdStage::MakeBanner(const std::string& network, AdPosition position, bool test) {
    const engine::Vec2 at = BannerCentre(position);
    engine::Node& node = Panel(*banners_, "AdBanner", kBannerSize, {at.x, at.y, 0.0f}, engine::Color::FromRgba8(250, 250, 240));
    engine::Text& text = Label(node, "text", std::string("Ad - network ") + network + (test ? " (test)" : ""),
                               {kBannerSize.x - 10.0f, kBannerSize.y - 6.0f}, {}, 20.0f);
    text.color = engine::Color::Black();
    // Hidden until its network has filled it; UpdateBanner switches it on.
    node.SetActive(false);
    return node;
}

JSONObject AdStage::State() const {
    JSONObject state;
    if (shown_) {
        const Shown& s = *shown_;
        JSONObject shown = {{"kind", AdKindName(s.ad.kind)}, {"network", s.ad.network}, {"unit", s.ad.unit},
                            {"test", s.ad.test}};
        if (s.ad.kind == AdKind::Rewarded) {
            shown["secondsLeft"] = std::max(0.0, s.ends_at - loop_.RealTime());
            shown["rewardEarned"] = s.earned;
        }
        state["shown"] = std::move(shown);
    } else {
        state["shown"] = nullptr;
    }
    state["banners"] = JSONObject::array();
    for (std::size_t i = 0; i < banners_->ChildCount(); ++i) {
        const engine::Node& banner = banners_->Child(i);
        // A destroyed banner can remain among the children for a while, so it is skipped;
        // otherwise a replaced banner would be listed beside its successor.
        if (banner.Destroying()) continue;
        state["banners"].push_back({{"visible", banner.Active()},
                                    {"x", banner.position.x},
                                    {"y", banner.position.y}});
    }
    return state;
}

// ---- the first network --------------------------------------------------------------------------------

enum class AdFormat { Interstitial, Rewarded, Banner };

// One ad of network A in any of its three formats. A full-screen ad goes from loading to loaded to
// shown and is then spent, because used_ is not reset, so the next show needs a new object. A
// banner may be loaded again and is hidden or shown through its node. Stage callbacks hold a weak
// reference to alive_ and check it before touching the object, since the stage may still have them
// after the ad is gone.
class StandInNetworkA::Ad : public NetworkAAd {
public:
    Ad(StandInNetworkA& sdk, AdFormat format, std::string unit, AdEvents events, AdPosition position)
        : sdk_(sdk), format_(format), unit_(std::move(unit)), events_(std::move(events)), tasks_(sdk.stage_.GetLoop()) {
        if (format_ == AdFormat::Banner) banner_ = sdk_.stage_.MakeBanner("A", position, IsTest()).Handle();
    }
    ~Ad() override { Destroy(); }

    void Load(const AdRequest& request) override {
        if (destroyed_ || loading_ || showing_) return;
        // A failed load leaves loaded_ false, so the same object may try again; after a fill, a
        // full-screen ad ignores further loads.
        if (loaded_ && format_ != AdFormat::Banner) return;   // one fill per full-screen ad object
        sdk_.last_request_ = request;
        loading_ = true;
        tasks_.AfterReal(sdk_.options.load_seconds, [this] { FinishLoad(); });
    }
    bool IsLoaded() const override { return loaded_ && !showing_ && !used_; }
    void Show() override {
        if (destroyed_) return;
        if (format_ == AdFormat::Banner) {
            want_visible_ = true;
            UpdateBanner();
            return;
        }
        if (!IsLoaded()) return Raise(events_.failed_to_show, "the ad is not loaded");
        AdStage::FullScreenAd ad;
        ad.kind = format_ == AdFormat::Rewarded ? AdKind::Rewarded : AdKind::Interstitial;
        ad.network = "A";
        ad.unit = unit_;
        ad.test = IsTest();
        ad.video_seconds = sdk_.options.video_seconds;
        std::weak_ptr<bool> alive = alive_;
        // The weak reference is tested first: once it has expired, `this` may dangle and events_
        // must not be read.
        ad.on_earned = [this, alive] {
            if (!alive.expired() && events_.earned_reward) events_.earned_reward();
        };
        ad.on_closed = [this, alive](bool) {
            if (alive.expired()) return;
            // Cleared before the closed event, so the handler already sees the ad as off the
            // screen.
            showing_ = false;
            if (events_.closed) events_.closed();
        };
        // A refusal by the stage leaves used_ unset, so the fill is not lost and Show may be tried
        // again once the other ad has closed.
        if (!sdk_.stage_.Open(std::move(ad))) return Raise(events_.failed_to_show, "another ad is on screen");
        showing_ = true;
        used_ = true;
        if (events_.opening) events_.opening();
    }
    void Hide() override {
        // The wish is remembered even before the load ends, so a banner hidden while loading stays
        // hidden when it is filled.
        want_visible_ = false;
        UpdateBanner();
    }
    void Destroy() override {
        if (destroyed_) return;
        destroyed_ = true;
        // Silences the callbacks the stage may still hold, while CancelAll stops a pending load.
        // Only the ad's own members are used, not sdk_: AdNetworkAManager declares its ads ahead
        // of its SDK pointer, so an ad it still holds is destroyed after the SDK.
        alive_.reset();
        tasks_.CancelAll();
        if (banner_) banner_->Destroy();
    }

private:
    bool IsTest() const {
        return unit_ == kSampleBannerId || unit_ == kSampleInterstitialId || unit_ == kSampleRewardedId;
    }
    void Raise(const std::function<void(const std::string&)>& event, const std::string& why) {
        if (event) event(why);
    }
    void FinishLoad() {
        // Cleared before any event, so a failure handler can call Load again at once.
        loading_ = false;
        // The connection is tested when the load time is over, not when the load began; an empty
        // `online` counts as connected.
        const bool online = !sdk_.options.online || sdk_.options.online();
        if (!online) return Raise(events_.failed_to_load, "network error");
        // A draw below the rate fills. With a rate of 0.25, a draw of 0.1 loads the ad and a draw
        // of 0.25 gives "no fill"; a rate of 0 fills nothing.
        if (sdk_.random_.Unit() >= sdk_.options.fill_rate) return Raise(events_.failed_to_load, "no fill");
        loaded_ = true;
        // Comes before the loaded event, so a handler finds the banner already in its final
        // visibility. A full-screen ad has no banner node and passes through unchanged.
        UpdateBanner();
        if (events_.loaded) events_.loaded();
    }
    void UpdateBanner() {
        if (banner_) banner_->SetActive(loaded_ && want_visible_);
    }

    StandInNetworkA& sdk_;
    AdFormat format_;
    std::string unit_;
    AdEvents events_;
    engine::TaskScope tasks_;
    engine::NodeHandle banner_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool loading_ = false;
    bool loaded_ = false;
    bool showing_ = false;
    bool used_ = false;
    bool destroyed_ = false;
    bool want_visible_ = true;   // a banner shows itself once loaded
};

StandInNetworkA::StandInNetworkA(AdStage& stage, engine::Random& random, StandInOptions opts)
    : options(std::move(opts)), stage_(stage), random_(random), tasks_(stage.GetLoop()) {}

StandInNetworkA::~StandInNetworkA() = default;

void StandInNetworkA::Initialize(std::function<void()> done) {
    // Ads may be made and loaded without waiting for this: the ad's Load does not look at
    // initialized_.
    tasks_.AfterReal(options.init_seconds, [this, done = std::move(done)] {
        initialized_ = true;
        if (done) done();
    });
}

std::unique_ptr<NetworkAAd> StandInNetworkA::MakeInterstitial(const std::string& unit_id, AdEvents events) {
    // The position is a filler; the constructor reads it for banners alone.
    return std::make_unique<Ad>(*this, AdFormat::Interstitial, unit_id, std::move(events), AdPosition::Top);
}

std::unique_ptr<NetworkAAd> StandInNetworkA::MakeRewarded(const std::string& unit_id, AdEvents events) {
    return std::make_unique<Ad>(*this, AdFormat::Rewarded, unit_id, std::move(events), AdPosition::Top);
}

std::unique_ptr<NetworkAAd> StandInNetworkA::MakeBanner(const std::string& unit_id, AdPosition position, AdEvents events) {
    return std::make_unique<Ad>(*this, AdFormat::Banner, unit_id, std::move(events), position);
}

// ---- the second network -------------------------------------------------------------------------------

StandInNetworkB::StandInNetworkB(AdStage& stage, engine::Random& random, std::set<std::string> rewarded_placements,
                                 StandInOptions opts)
    : options(std::move(opts)), stage_(stage), random_(random), rewarded_(std::move(rewarded_placements)),
      tasks_(stage.GetLoop()) {}

StandInNetworkB::~StandInNetworkB() = default;

void StandInNetworkB::Initialize(const std::string& game_id, bool test_mode, bool enable_per_placement,
                                 NetworkBListener& listener) {
    (void)enable_per_placement;   // every placement loads on its own here either way
    // A repeated call is ignored, its new listener included. After a failed initialisation both
    // flags are false, so another attempt is accepted.
    if (initialized_ || initializing_) return;
    listener_ = &listener;
    test_mode_ = test_mode;
    initializing_ = true;
    tasks_.AfterReal(options.init_seconds, [this, game_id] {
        initializing_ = false;
        if (game_id.empty()) return listener_->OnInitializationFailed("no game id");
        initialized_ = true;
        listener_->OnInitializationComplete();
    });
}

void StandInNetworkB::Load(const std::string& placement) {
    if (!listener_) return;
    if (!initialized_) {
        // The failure is reported from a timer rather than from inside Load, so the listener
        // receives it as it would the result of a real load.
        tasks_.AfterReal(0.0, [this, placement] { listener_->OnAdFailedToLoad(placement, "not initialised"); });
        return;
    }
    // One load per placement at a time; repeated requests share the first one's result.
    if (loading_.count(placement)) return;
    loading_.insert(placement);
    tasks_.AfterReal(options.load_seconds, [this, placement] {
        // Removed before the outcome is reported, so the listener may request the placement again
        // from its failure event.
        loading_.erase(placement);
        const bool online = !options.online || options.online();
        if (!online) return listener_->OnAdFailedToLoad(placement, "network error");
        if (random_.Unit() >= options.fill_rate) return listener_->OnAdFailedToLoad(placement, "no fill");
        ready_.insert(placement);
        listener_->OnAdLoaded(placement);
    });
}

void StandInNetworkB::Show(const std::string& placement) {
    if (!listener_) return;
    if (!IsReady(placement)) return listener_->OnShowFailure(placement, "placement not ready");
    AdStage::FullScreenAd ad;
    ad.kind = rewarded_.count(placement) ? AdKind::Rewarded : AdKind::Interstitial;
    ad.network = "B";
    ad.unit = placement;
    ad.test = test_mode_;
    ad.video_seconds = options.video_seconds;
    const AdKind kind = ad.kind;
    std::weak_ptr<bool> alive = alive_;
    // Network B has no separate event for an earned reward, so the result waits until the ad
    // closes. `earned` is false for an interstitial, which is why the kind is tested first: a
    // closed interstitial gives COMPLETED, a video watched to its end COMPLETED, and a skipped one
    // SKIPPED.
    ad.on_closed = [this, alive, placement, kind](bool earned) {
        if (alive.expired()) return;
        const bool completed = kind == AdKind::Interstitial || earned;
        listener_->OnShowComplete(placement, completed ? ShowCompletionState::COMPLETED : ShowCompletionState::SKIPPED);
    };
    if (!stage_.Open(std::move(ad))) return listener_->OnShowFailure(placement, "another ad is on screen");
    // Consumed only after the stage has accepted the ad: a refused show keeps the placement ready,
    // and an accepted one needs a new Load.
    ready_.erase(placement);
    listener_->OnShowStart(placement);
}

}  // namespace client
