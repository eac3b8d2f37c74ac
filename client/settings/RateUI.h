#pragma once
// The rating screen, a popup destroyed on close, in two forms:
//   Init(false)  the feedback form: five stars and a message, "submit" sends "userReview" {msg, rating}
//                when the message holds more than white space (otherwise nothing is sent and the form
//                stays); the server's answer closes it with the toast "Thank you for rate us!";
//   Init(true)   the store prompt (one leave of a table in five): five stars and "submit2", which opens
//                the store page (GS::androidAppLink) through the device's safe OpenUrl.
// Creation: analytics "Feedback", then OnStarClick(5). OnStarClick(s) lights the stars below s in both
// rows. Opening plays sound 5, the form scales in and the background fades in over 0.5 s; "close" plays 6,
// reverses both over 0.5 s and destroys the popup.
// Automation: "RateUI" with the buttons "star1".."star5", "submit", "submit2", "close"; state section
// "rate" {shown, form, stars, text}; command {"cmd":"rateText","text":T} types the feedback message.

#include <array>
#include <string>

#include "engine/core/Broadcast.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"

namespace client {

class RateUI : public engine::Node {
public:
    static RateUI* Inst;                         // the open rating screen, null when none

    static RateUI& Open(engine::Node& parent);   // made, not yet shown: call Init

    RateUI();
    ~RateUI() override;

    void Init(bool isFromDashboard);
    void OnStarClick(int _star);
    void OnrateUsClick(const std::string& str);
    void CloseUI();                              // "close"
    void SetFeedbackText(const std::string& text);
    std::string FeedbackText() const;
    bool Animating() const { return isAnim; }

    std::array<engine::Node*, 5> star{};         // the feedback form's stars
    std::array<engine::Node*, 5> star2{};        // the store prompt's stars
    std::array<engine::Color, 2> _clr{engine::Color::FromRgba8(255, 196, 40), engine::Color::FromRgba8(90, 90, 90)};
    engine::Node* _feedbackField = nullptr;
    engine::Node* _blurBG = nullptr;
    engine::Node* popupObj = nullptr;
    engine::Node* playStorePopup = nullptr;
    int rating = 5;
    bool _isFromDashboard = false;
    bool isAnim = false;

    static constexpr double kAnimSeconds = 0.5;
    static constexpr int kMaxMessageChars = 1000;   // the server's own limit

protected:
    void OnAttached() override;

private:
    void Build();
    engine::Node& Shown() const { return _isFromDashboard ? *playStorePopup : *popupObj; }
    bool closing_ = false;
    bool initialised_ = false;
    engine::SubscriptionSet subs_;
};

}  // namespace client
