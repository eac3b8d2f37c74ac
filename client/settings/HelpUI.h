#pragma once
// The help screen: four pages, each a drawn picture with the rules of one part of the game in short
// (tricks and bids, nil, bags and the variants, jokers and deuces), paged by a swipe (a horizontal travel
// of more than 200 pixels: left for the next page, right for the previous; a shorter one springs back),
// the mouse wheel, the arrow keys or the arrow buttons. A popup, destroyed on close.
//
// Opening: sound 5; the panel scales in over 0.2 s and the background fades in over 0.4 s; until then the
// first page stays and input is not handled. Closing (the close button, the back key): sound 6, the panel
// scales to nothing over 0.2 s, the background fades out over 0.4 s; then, except at the table, an
// interstitial at R <= 25, and the popup goes. The dot of the shown page is green, the others white.
// Automation: "HelpUI" with the buttons "next", "previous", "close"; state section "help" {shown, page, pages}.

#include <array>
#include <string>

#include "engine/core/Broadcast.h"
#include "engine/core/Input.h"
#include "engine/core/Node.h"

namespace client {

class HelpUI : public engine::Node {
public:
    static HelpUI* Inst;                         // the open help screen, null when none
    static HelpUI& Open(engine::Node& parent);

    HelpUI();
    ~HelpUI() override;

    void onHelpClose();
    void OnBtnClick(const std::string& name);    // "next", "previous", "close"
    void GoToPage(int target);                   // clamped to the pages; animates the scroll
    void OnSwipe(float travel_x);                // a finished horizontal travel, reference pixels
    int Page() const { return static_cast<int>(page); }

    struct PageText {
        const char* title;
        const char* body;
    };
    static const std::array<PageText, 4> kPages;

    float _scrolbar = 0.0f;                      // 0..1 across the pages
    std::array<engine::Node*, 4> Rounds{};       // the page dots
    engine::Node* _blurBG = nullptr;
    engine::Node* helpOBJ = nullptr;
    engine::Node* _container = nullptr;
    float touchPos = 0.0f;
    float noOfPage = 3.0f;                       // the last page's index
    float page = 0.0f;
    bool isAnim = false;

    static constexpr float kSwipeDistance = 200.0f;
    static constexpr float kPageWidth = 860.0f;
    static constexpr double kPageSeconds = 0.2;

protected:
    void OnAttached() override;

private:
    void Build();
    void EveryFrame();
    void ShowDots();
    bool closing_ = false;
    bool pressed_ = false;
    engine::SubscriptionSet subs_;
};

}  // namespace client
