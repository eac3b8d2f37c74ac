/*
 * Shows a short set of rule pages side by side and slides between them. Build lays the pages out
 * in one container, and wheel, page keys, arrow buttons and swipes all end in GoToPage, which sets
 * the page index, starts the slide and recolours the dots. isAnim holds input back while the
 * screen opens, and closing_ does so once it starts to close. EveryFrame watches the pointer for
 * swipes, since those need both a press and a release position.
 */
#include "client/settings/HelpUI.h"

#include <algorithm>
#include <cmath>

#include "client/ads/AdsManager.h"
#include "client/core/Automation.h"
#include "client/core/GS.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/LobbyWidgets.h"
#include "engine/core/Loop.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {

namespace {

using lobby::MakeButton;
using lobby::MakeText;

const engine::Color kDotOn = engine::Color::FromRgba8(60, 200, 90);

}  // namespace

// The index of an entry also selects its picture ("help-0" to "help-3") and its dot. A change in
// the number of pages must be matched in Rounds, in noOfPage, which holds the last index, and in
// the dot positions.
const std::array<HelpUI::PageText, 4> HelpUI::kPages{{
    {"Tricks and Bids",
     "Thirteen cards each; partners sit opposite. Follow the suit that was led if you can, otherwise play any "
     "card. Spades are always trumps and cannot be led until one has been played. Before each round every "
     "player bids the tricks they expect to take, and partners add their bids. Make the bid: 10 points for "
     "each trick bid and 1 for each extra trick. Fall short: lose 10 for each trick bid."},
    {"Nil",
     "Bid nil to take no trick at all: 100 points when you manage it, minus 100 when you take one. Your "
     "partner's bid stands on its own, and the tricks of a nil bidder never help it. In Whiz and Suicide "
     "the bid of 0 is the nil bid."},
    {"Bags and Variants",
     "Every trick above the bid is a bag. Each time a side's bags reach the table's bag point (usually 10) "
     "it loses 100 points. Solo: everyone plays alone and nobody bids nil. Mirror: everyone bids the number "
     "of spades they hold. Whiz: bid exactly your spades, or nil. Suicide: one partner bids nil and the "
     "other at least 4."},
    {"Jokers and Deuces",
     "On Jokers & Deuces tables two deuces are promoted above the ace of spades: the deuce of spades becomes "
     "the highest trump and the deuce of diamonds the next one (some tables swap the two). Spades then hold 14 "
     "cards and diamonds 12. "
     "The highest total after the last round wins the pot."},
}};

HelpUI* HelpUI::Inst = nullptr;

HelpUI& HelpUI::Open(engine::Node& parent) { return parent.AddChild<HelpUI>("HelpUI"); }

HelpUI::HelpUI() { size = {engine::kReferenceWidth, engine::kReferenceHeight}; }

HelpUI::~HelpUI() {
    // After a replacement Inst already names the newer screen, which the comparison leaves alone.
    if (Inst == this) Inst = nullptr;
}

void HelpUI::Build() {
    _blurBG = &lobby::MakeBlur(*this);
    helpOBJ = &lobby::MakePanel(*this, "panel", {940, 620}, "How to Play", 270, {700, 56}, 38);
    // The pages sit side by side in a viewport as wide as one page; the container slides.
    engine::Node& viewport = helpOBJ->AddChild("viewport");
    viewport.position = {0, -10, 0};
    viewport.size = {kPageWidth, 470};
    // The list itself takes no input; GoToPage moves the container, so there is one source of
    // movement.
    viewport.AddScrollList().interactable = false;
    _container = &viewport.AddChild("container");
    for (std::size_t i = 0; i < kPages.size(); ++i) {
        engine::Node& sheet = _container->AddChild("page" + std::to_string(i));
        // Pages start at x = 0, 860, 1720 and 2580, one viewport width apart. Each sheet is 40
        // narrower than that, which leaves a gap between neighbours during a slide.
        sheet.position = {kPageWidth * static_cast<float>(i), 0, 0};
        sheet.size = {kPageWidth - 40, 460};
        engine::Node& picture = sheet.AddChild("picture");
        picture.position = {-250, 40, 0};
        picture.size = {290, 245};
        picture.AddImage().picture = "help-" + std::to_string(i);
        MakeText(sheet, "title", kPages[i].title, {150, 185}, {500, 44}, 32).GetText()->bold = true;
        engine::Node& body = MakeText(sheet, "body", kPages[i].body, {150, 20}, {500, 280}, 21, engine::TextAlign::Left);
        body.GetText()->vertical_align = engine::TextVerticalAlign::Top;
        MakeText(sheet, "count", "Page " + std::to_string(i + 1) + " of " + std::to_string(kPages.size()), {0, -200}, {300, 30}, 18);
    }
    for (std::size_t i = 0; i < Rounds.size(); ++i) {
        engine::Node& dot = helpOBJ->AddChild("dot" + std::to_string(i));
        // Gives x = -45, -15, 15 and 45, a row of four centred on the panel.
        dot.position = {-45.0f + 30.0f * static_cast<float>(i), -262, 0};
        dot.size = {16, 16};
        dot.AddImage();
        Rounds[i] = &dot;
    }
    MakeButton(*helpOBJ, "previous", "<", {-420, -10}, {60, 90}, engine::Color::FromRgba8(45, 108, 192), [this] { OnBtnClick("previous"); });
    MakeButton(*helpOBJ, "next", ">", {420, -10}, {60, 90}, engine::Color::FromRgba8(45, 108, 192), [this] { OnBtnClick("next"); });
    MakeButton(*helpOBJ, "close", "X", {440, 280}, {56, 56}, engine::Color::FromRgba8(192, 57, 43), [this] { OnBtnClick("close"); },
               "icon-close");
    // Needs Rounds filled, so it follows the loop above; it marks the first page before any
    // paging.
    ShowDots();
}

void HelpUI::OnAttached() {
    // Closing the older screen resets Inst, so this has to come before the assignment.
    if (Inst) Inst->onHelpClose();
    Inst = this;
    Build();
    if (UIRegistry::Inst) {
        subs_ += UIRegistry::Inst->Add(UIEntry{.name = "HelpUI",
                                               .kind = UIKind::Popup,
                                               .isOpen = [this] { return !closing_; },
                                               .click = [this](const std::string& b) { OnBtnClick(b); },
                                               .state = {}});
    }
    if (Automation::Inst) {
        subs_ += Automation::Inst->AddState("help", [this] {
            // "page" counts from 0, while "pages" is the last index plus one, 4 here.
            return JSONObject{{"shown", !closing_}, {"page", Page()}, {"pages", static_cast<int>(noOfPage) + 1},
                              {"title", kPages[static_cast<std::size_t>(Page())].title}};
        });
    }
    engine::Input& input = GetLoop()->GetInput();
    subs_ += input.OnBack().Subscribe([this] {
        // closing_ needs no test here, because onHelpClose returns by itself on a second call.
        if (!isAnim) onHelpClose();
    });
    subs_ += input.OnWheel().Subscribe([this](float steps) {
        // A negative step turns to the next page and any other value to the previous one, one page
        // per event whatever the size of the step.
        if (!isAnim && !closing_) GoToPage(Page() + (steps < 0 ? 1 : -1));
    });
    subs_ += input.OnPage().Subscribe([this](engine::PageKey key) {
        if (isAnim || closing_) return;
        if (key == engine::PageKey::Right || key == engine::PageKey::Down) GoToPage(Page() + 1);
        else GoToPage(Page() - 1);
    });
    Tasks().EveryFrame([this] { EveryFrame(); });
    if (GS::Inst) GS::Inst->PlaySFX(5);
    // Set before the tweens start and cleared by the longer of the two, the 0.4 s fade, so input
    // stays off for 0.2 s after the panel has reached full size.
    isAnim = true;
    helpOBJ->scale = {0, 0, 1};
    _blurBG->alpha = 0.0f;
    engine::Tween::Scale(helpOBJ->Handle(), 1.0f, 0.2);
    engine::Tween::Fade(_blurBG->Handle(), 1.0f, 0.4).OnComplete([this] { isAnim = false; });
}

void HelpUI::EveryFrame() {
    if (closing_) return;
    if (isAnim) {
        // The scroll is held at the first page throughout the opening. The early return also means
        // that a press made in this time is not recorded, so its release later does not count as a
        // swipe.
        _scrolbar = 0.0f;
        _container->position.x = 0.0f;
        return;
    }
    // A press anywhere records where it started; the release decides (the swipe of the pages).
    const engine::Input& input = GetLoop()->GetInput();
    if (input.PressedThisFrame() && !pressed_) {
        pressed_ = true;
        touchPos = input.PressPosition().x;
    }
    // Tested after the press and not as its alternative, so a press and release within one frame
    // are still paired and pressed_ does not stay set.
    if (pressed_ && input.ReleasedThisFrame()) {
        pressed_ = false;
        OnSwipe(input.PointerPosition().x - touchPos);
    }
}

// The zero test protects the division by noOfPage in GoToPage. For example, on page 1 a travel of
// -250 goes to page 2, while exactly 200 either way returns to page 1.
void HelpUI::OnSwipe(float travel_x) {
    if (noOfPage == 0.0f || isAnim || closing_) return;
    if (travel_x < -kSwipeDistance) GoToPage(Page() + 1);
    else if (travel_x > kSwipeDistance) GoToPage(Page() - 1);
    else GoToPage(Page());   // springs back
}

void HelpUI::GoToPage(int target) {
    // The index changes at once, ahead of the slide, so a second step during the slide counts from
    // the new target. Past either end the target is clamped: from page 3, "next" asks for 4 and
    // stays at 3.
    page = static_cast<float>(std::clamp(target, 0, static_cast<int>(noOfPage)));
    const float to = std::min(1.0f, page / noOfPage);
    // Starting from the present scroll value lets an interrupted slide carry on from where it is.
    // The running tween is stopped first, otherwise two of them would write _scrolbar and the
    // position.
    const float from = _scrolbar;
    engine::KillTweens(*_container);
    engine::Tween::Value(_container->Handle(), from, to, kPageSeconds, [this](double v) {
        _scrolbar = static_cast<float>(v);
        // Turns the 0 to 1 scroll back into pixels. For page 2 the scroll ends at 2/3, and 2/3 * 3
        // * 860 puts the container at x = -1720, which brings that sheet into the viewport.
        _container->position.x = -_scrolbar * noOfPage * kPageWidth;
    });
    ShowDots();
}

void HelpUI::ShowDots() {
    for (std::size_t i = 0; i < Rounds.size(); ++i) {
        // Compares with the target page, so the dots switch when a slide begins and not when it
        // ends.
        Rounds[i]->GetImage()->tint = static_cast<int>(i) == Page() ? kDotOn : engine::Color::White();
    }
}

void HelpUI::OnBtnClick(const std::string& name) {
    if (isAnim || closing_ || !GS::Inst) return;
    if (name == "next" || name == "previous") {
        GS::Inst->PlaySFX(0);
        GoToPage(Page() + (name == "next" ? 1 : -1));
    } else if (name == "close") {
        GS::Inst->PlaySFX(0);
        onHelpClose();
    }
}

// isAnim is left to the callers, which lets OnAttached close an older screen that is still
// opening.
void HelpUI::onHelpClose() {
    if (closing_) return;
    closing_ = true;
    if (Inst == this) Inst = nullptr;
    if (GS::Inst) GS::Inst->PlaySFX(6);
    engine::Tween::Scale(helpOBJ->Handle(), 0.0f, 0.2);
    engine::Tween::Fade(_blurBG->Handle(), 0.0f, 0.4);
    // The delay equals the background fade, so the node outlives both closing tweens. The game
    // state is read when the delay ends, not at the click, and Destroy comes last.
    engine::After(*this, 0.4, [this] {
        if (GS::Inst && GS::Inst->currentState != UIState::Play && AdsManager::Inst) {
            AdsManager::Inst->showInterstitialAdWithChance(AdPolicy::kScreenClosedChance);
        }
        Destroy();
    });
}

}  // namespace client
