/*
 * Runs the rating popup from creation to destruction. Attaching it builds both forms at scale
 * zero, registers the click and automation hooks and lights five stars; Init then picks one form
 * and animates it in. Buttons and the UI registry both go through OnrateUsClick with a button
 * name, which does nothing until Init has run. CloseUI gives up the shared Inst pointer at once
 * but leaves the node alive for its closing animation.
 */
#include "client/settings/RateUI.h"

#include <spdlog/spdlog.h>

#include "client/core/Automation.h"
#include "client/core/GS.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/LobbyWidgets.h"
#include "engine/core/Device.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {

namespace {

using lobby::MakeButton;
using lobby::MakeText;

// An empty string counts as blank too, since the search finds nothing in it.
bool Blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

RateUI* RateUI::Inst = nullptr;

RateUI& RateUI::Open(engine::Node& parent) { return parent.AddChild<RateUI>("RateUI"); }

RateUI::RateUI() { size = {engine::kReferenceWidth, engine::kReferenceHeight}; }

RateUI::~RateUI() {
    // A newer popup may hold Inst by the time this one is destroyed, so only its own entry is
    // cleared.
    if (Inst == this) Inst = nullptr;
}

void RateUI::Build() {
    _blurBG = &lobby::MakeBlur(*this);
    // Fills either form's row. Both rows use the same click names, so one handler serves them; the
    // stars sit at x = -180, -90, 0, 90 and 180.
    auto stars = [this](engine::Node& panel, std::array<engine::Node*, 5>& row, float y) {
        for (int i = 0; i < 5; ++i) {
            row[static_cast<std::size_t>(i)] = &MakeButton(panel, "star" + std::to_string(i + 1), "", {-180.0f + 90.0f * static_cast<float>(i), y},
                                                           {76, 76}, _clr[0], [this, i] { OnrateUsClick("star" + std::to_string(i + 1)); }, "star");
        }
    };
    popupObj = &lobby::MakePanel(*this, "feedback", {700, 500}, "Feedback", 200, {600, 56}, 38);
    MakeText(*popupObj, "ask", "How do you like the game?", {0, 135}, {620, 40}, 26);
    stars(*popupObj, star, 65);
    engine::Node& field = popupObj->AddChild("_feedbackField");
    field.position = {0, -60, 0};
    field.size = {600, 130};
    field.AddImage().tint = engine::Color::FromRgba8(255, 255, 255, 235);
    auto& input = field.AddTextField();
    input.placeholder = "Tell us what you think";
    input.max_length = kMaxMessageChars;
    auto& shown = field.AddText();   // the field's text style
    shown.size = 22;
    shown.color = engine::Color::FromRgba8(40, 40, 40);
    shown.align = engine::TextAlign::Left;
    shown.vertical_align = engine::TextVerticalAlign::Top;
    _feedbackField = &field;
    MakeButton(*popupObj, "submit", "Submit", {0, -185}, {240, 64}, engine::Color::FromRgba8(46, 158, 79),
               [this] { OnrateUsClick("submit"); });
    MakeButton(*popupObj, "close", "X", {320, 220}, {56, 56}, engine::Color::FromRgba8(192, 57, 43),
               [this] { OnrateUsClick("close"); }, "icon-close");

    playStorePopup = &lobby::MakePanel(*this, "store", {700, 420}, "Enjoying the game?", 160, {600, 56}, 36);
    MakeText(*playStorePopup, "ask", "Rate us in the store: it helps a lot!", {0, 95}, {620, 40}, 26);
    stars(*playStorePopup, star2, 15);
    MakeButton(*playStorePopup, "submit2", "Rate Now", {0, -120}, {260, 64}, engine::Color::FromRgba8(224, 138, 30),
               [this] { OnrateUsClick("submit2"); });
    MakeButton(*playStorePopup, "close", "X", {320, 180}, {56, 56}, engine::Color::FromRgba8(192, 57, 43),
               [this] { OnrateUsClick("close"); }, "icon-close");
    // Both forms start at zero and Init scales up only the chosen one, so the other stays unseen.
    popupObj->scale = {0, 0, 1};
    playStorePopup->scale = {0, 0, 1};
}

void RateUI::OnAttached() {
    // Closing the earlier popup empties Inst before this one takes it. The old node lives on for
    // its fade but no longer reacts to clicks.
    if (Inst) Inst->CloseUI();
    Inst = this;
    Build();
    if (UIRegistry::Inst) {
        subs_ += UIRegistry::Inst->Add(UIEntry{.name = "RateUI",
                                               .kind = UIKind::Popup,
                                               .isOpen = [this] { return !closing_; },
                                               .click = [this](const std::string& b) { OnrateUsClick(b); },
                                               .state = {}});
    }
    if (Automation::Inst) {
        subs_ += Automation::Inst->AddState("rate", [this] {
            return JSONObject{{"shown", !closing_},
                              {"form", _isFromDashboard ? "store" : "feedback"},
                              {"stars", rating},
                              {"text", FeedbackText()}};
        });
        subs_ += Automation::Inst->AddCommand("rateText", [this](const JSONObject& request, Automation::Reply reply) {
            // The store form has no message to fill, so the command is refused there as well as
            // during closing.
            if (closing_ || _isFromDashboard) return reply({{"event", "error"}, {"text", "the feedback form is not open"}});
            SetFeedbackText(GS::checkSTRINGParseAndGetValue(request, "text", ""));
            // Replies with the text as the field now holds it, so the caller can see whether it
            // was cut.
            reply({{"event", "ok"}, {"cmd", "rateText"}, {"text", FeedbackText()}});
        });
    }
    if (GS::Inst) GS::Inst->CustomeEvents("Feedback");
    // Needs the star nodes that Build has just made.
    OnStarClick(5);
}

void RateUI::Init(bool isFromDashboard) {
    _isFromDashboard = isFromDashboard;
    initialised_ = true;
    if (GS::Inst) GS::Inst->PlaySFX(5);
    isAnim = true;
    _blurBG->alpha = 0.0f;
    // Shown() chooses by _isFromDashboard, so that flag has to be set before this call.
    engine::Tween::Scale(Shown().Handle(), 1.0f, kAnimSeconds).OnComplete([this] { isAnim = false; });
    engine::Tween::Fade(_blurBG->Handle(), 1.0f, kAnimSeconds);
}

void RateUI::OnStarClick(int s) {
    rating = std::clamp(s, 1, 5);
    for (std::size_t i = 0; i < 5; ++i) {
        // Index i stands for star i + 1: a rating of 3 lights indexes 0, 1 and 2. Both rows are
        // painted, so they agree whichever form is shown.
        const engine::Color colour = static_cast<int>(i) < rating ? _clr[0] : _clr[1];
        star[i]->GetImage()->tint = colour;
        star2[i]->GetImage()->tint = colour;
    }
}

void RateUI::SetFeedbackText(const std::string& text) {
    engine::TextField* input = _feedbackField->GetTextField();
    if (input->text != text) input->SetText(text);   // cut to max_length
}

std::string RateUI::FeedbackText() const { return _feedbackField->GetTextField()->text; }

void RateUI::OnrateUsClick(const std::string& str) {
    if (closing_ || !initialised_ || !GS::Inst) return;
    GS& gs = *GS::Inst;
    // The length is tested first so that str[4] exists; "star3" then gives '3' - '0' = 3, while
    // "star6" or "star10" matches nothing.
    if (str.size() == 5 && str.rfind("star", 0) == 0 && str[4] >= '1' && str[4] <= '5') {
        gs.PlaySFX(0);
        OnStarClick(str[4] - '0');
    } else if (str == "submit" && !_isFromDashboard) {
        gs.PlaySFX(0);
        const std::string text = FeedbackText();
        // The popup stays open after a send as well; closing it is left to the handler of the
        // "userReview" answer.
        if (Blank(text)) return;
        OrderedJSON data = OrderedJSON::object();
        data["msg"] = text;
        data["rating"] = rating;
        gs.SocketHandler_OnSocketEmit("userReview", std::move(data));
    } else if (str == "submit2" && _isFromDashboard) {
        gs.PlaySFX(0);
        gs.GetDevice().OpenUrl(gs.androidAppLink);
    } else if (str == "close") {
        CloseUI();
    }
}

void RateUI::CloseUI() {
    if (closing_) return;
    // Set before anything else, so a second call returns early and the sound and the destroy timer
    // start only once.
    closing_ = true;
    // Given up now rather than in the destructor, so code that checks Inst doesn't find a popup
    // that is already leaving.
    if (Inst == this) Inst = nullptr;
    if (GS::Inst) GS::Inst->PlaySFX(6);
    isAnim = true;
    engine::Tween::Scale(Shown().Handle(), 0.0f, kAnimSeconds);
    engine::Tween::Fade(_blurBG->Handle(), 0.0f, kAnimSeconds);
    // The delay equals the tween time, which leaves the node alive for the closing animation.
    engine::After(*this, kAnimSeconds, [this] { Destroy(); });
}

}  // namespace client
