/*
 * Draws the score card: a line per seat with its rounds and total, above a countdown or a Continue
 * button. UpdateSoloScore opens it, starts the countdown and passes the list to SetuserData, which
 * arranges the lines and fills each from its seat's entry; the seat's own points and bags are
 * updated on the way. The countdown and the button both end in OnHideScore. Hiding only scales the
 * card to zero, so the last scores remain for an opening without new data.
 */
#include "client/table/SoloScoreUI.h"

#include <algorithm>
#include <cstdio>

#include "client/core/GS.h"
#include "client/core/UIRegistry.h"
#include "client/table/PlayUI.h"
#include "client/table/TableAds.h"
#include "client/table/TeamInfo.h"
#include "client/table/SPlayer.h"
#include "client/table/TableNodes.h"
#include "client/table/TableRules.h"
#include "engine/core/Timer.h"
#include "engine/core/Widgets.h"

namespace client {

using table_nodes::MakeButton;
using table_nodes::MakeImage;
using table_nodes::MakeText;

namespace {

// The mark of an empty score. A std::string, not a literal: GCC 12 at -O3 warns (-Wrestrict, wrongly)
// about a one-letter literal assigned to a string.
const std::string kNoScore = "-";

constexpr int kMaxRounds = 20;            // columns the card can hold
constexpr float kColumnsWidth = 560.0f;   // the round columns and the total share this width

// %g drops needless zeros: 5.0 reads "5" and 2.5 reads "2.5".
std::string SecondsText(float seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(seconds));
    return buffer;
}

}  // namespace

// ---- One line -----------------------------------------------------------------------------------------

SoloResultCell::SoloResultCell(int rounds) : rounds_(rounds) { size = {820.0f, 56.0f}; }

void SoloResultCell::OnAttached() {
    MakeImage(*this, "bg", "panel", {}, size);
    playernameTxt = &MakeText(*this, "name", "-", {-300.0f, 0.0f, 0.0f}, {200.0f, 40.0f}, 22.0f, engine::TextAlign::Left);
    columns_ = &AddChild<engine::Node>("scores");
    columns_->position = {100.0f, 0.0f, 0.0f};
    SetRounds(rounds_);
}

// Needs columns_, so the constructor only keeps the number and OnAttached calls this. New columns
// start as "-", so it belongs before the scores are written.
void SoloResultCell::SetRounds(int rounds) {
    rounds = std::clamp(rounds, 1, kMaxRounds);
    // One text more than the rounds, for the total. An unchanged number returns here and keeps the
    // scores already shown.
    if (static_cast<int>(scoreTexts.size()) == rounds + 1) return;
    columns_->DestroyChildren();
    scoreTexts.clear();
    // Five rounds make six columns of about 93.3, with centres from -233.3 to 233.3; the half step
    // centres each text in its column.
    const float step = kColumnsWidth / static_cast<float>(rounds + 1);
    for (int k = 0; k <= rounds; ++k) {
        const float x = -kColumnsWidth / 2.0f + step * (static_cast<float>(k) + 0.5f);
        scoreTexts.push_back(&MakeText(*columns_, "col" + std::to_string(k), "-", {x, 0.0f, 0.0f}, {step, 40.0f}, 20.0f));
    }
    scoreTexts.back()->bold = true;
}

// count and the columns start over only when a "total" array arrives. Without one the earlier
// scores and their sum stay, and just the name is refreshed.
void SoloResultCell::UpdatePlayerResult(SPlayer& seat, const JSONObject* element) {
    playernameTxt->text = seat._player.username;
    const JSONObject* total = nullptr;
    if (element) {
        seat.UpdateHandData(*element);
        const auto it = element->is_object() ? element->find("total") : element->end();
        if (element->is_object() && it != element->end() && it->is_array()) {
            total = &*it;
            count = 0;
        }
    }
    if (total) {
        // Stops before the last text, which is the total. With five rounds and three entries, the
        // first three columns are filled and the other two read "-".
        for (std::size_t k = 0; k + 1 < scoreTexts.size(); ++k) {
            if (k < total->size()) {
                double value = 0;
                scoreTexts[k]->text = ScoreCellText((*total)[k], value);
                count += value;
            } else {
                scoreTexts[k]->text = kNoScore;
            }
        }
    }
    scoreTexts.back()->text = ScoreTotalText(count);
}

void SoloResultCell::ResetResult() {
    count = 0;
    playernameTxt->text = kNoScore;
    for (std::size_t k = 0; k + 1 < scoreTexts.size(); ++k) scoreTexts[k]->text = kNoScore;
}

// ---- The card -----------------------------------------------------------------------------------------

SoloScoreUI::SoloScoreUI(PlayUI& play) : play_(play) { size = {880.0f, 470.0f}; }

void SoloScoreUI::OnAttached() {
    MakeImage(*this, "bg", "panel", {}, size);
    MakeText(*this, "title", "Score Card", {0.0f, 200.0f, 0.0f}, {400.0f, 40.0f}, 30.0f).bold = true;
    for (int i = 0; i < 4; ++i) {
        SoloResultCell& line = AddChild<SoloResultCell>("line" + std::to_string(i), 5);
        line.position = {0.0f, 120.0f - 70.0f * static_cast<float>(i), 0.0f};
        // The index in this list is the seat number. ArrangeLines moves the lines on screen but
        // leaves the list's order alone, as SetuserData relies on it.
        soloPlayerlist.push_back(&line);
    }
    continueTxt = &MakeText(*this, "countdown", "", {0.0f, -190.0f, 0.0f}, {600.0f, 36.0f}, 22.0f);
    continueTxtNode_ = FindChild("countdown");
    // Shares its place with the countdown, so UpdateSoloScore activates one and switches the other
    // off.
    continueBtn = &MakeButton(*this, "continue", "Continue", {0.0f, -190.0f, 0.0f}, {200.0f, 56.0f}, [this] { OnUIClick("continue"); });
    scale = {0.0f, 0.0f, 0.0f};
    if (UIRegistry::Inst) {
        registry_sub_ = UIRegistry::Inst->Add({.name = "SoloScoreUI",
                                               .kind = UIKind::Popup,
                                               .isOpen = [this] { return IsShown(); },
                                               .click = [this](const std::string& button) { OnUIClick(button); },
                                               .state = {}});
    }
}

SoloScoreUI::~SoloScoreUI() = default;

void SoloScoreUI::SetRounds(int rounds) {
    for (SoloResultCell* line : soloPlayerlist) line->SetRounds(rounds);
}

void SoloScoreUI::WriteCountdown() {
    continueTxt->text = (isWinner ? "Winner declare in " : "New round starting in ") + SecondsText(_time) + " seconds.";
}

// With data, the time comes from SCORECARD_TIMER and the seconds argument is ignored; without
// data, the argument counts and the kept scores are shown. A time of -1 means no countdown, and
// the Continue button appears instead.
void SoloScoreUI::UpdateSoloScore(const JSONObject* data, float seconds) {
    if (data) table_ads::InterstitialWithChance(AdPolicy::kSoloScoreChance);
    table_ads::SetBannerVisible(false);
    scale = engine::Vec3::One();
    JSONObject list = JSONObject::array();
    if (data) {
        const auto points = data->is_object() ? data->find("userPoint") : data->end();
        if (data->is_object() && points != data->end()) list = *points;
        isWinner = GS::checkBOOLParseAndGetValue(*data, "winner", false);
        seconds = GS::checkFLOATParseAndGetValue(*data, "SCORECARD_TIMER", -1);
    }
    // A countdown left from an earlier opening would otherwise take seconds off the new one.
    timer_.Cancel();
    if (seconds != -1) {
        _time = seconds;
        WriteCountdown();
        timer_ = engine::After(*this, 1.0, [this] { TimerStart(); }, engine::TimeBase::Real);
        continueTxtNode_->SetActive(true);
        continueBtn->SetActive(false);
    } else {
        continueBtn->SetActive(true);
        continueTxtNode_->SetActive(false);
    }
    SetuserData(list);
}

// Writes the text before taking off a second. From 3, the ticks write 3, 2 and 1, and the third
// one brings _time to 0 and closes the card, 3 seconds after it opened. The timer armed on that
// last tick is cancelled by OnHideScore.
void SoloScoreUI::TimerStart() {
    if (_time > 0) {
        WriteCountdown();
        _time -= 1;
        timer_ = engine::After(*this, 1.0, [this] { TimerStart(); }, engine::TimeBase::Real);
    }
    if (_time <= 0) OnHideScore();
}

void SoloScoreUI::OnHideScore() {
    // Read before the scale is zeroed, so hiding a card that is already hidden doesn't bring up
    // the banner.
    const bool was_shown = !table_nodes::ScaledToNothing(*this);
    isWinner = false;
    timer_.Cancel();
    if (was_shown) table_ads::SetBannerVisible(true);
    scale = {0.0f, 0.0f, 0.0f};
}

void SoloScoreUI::OnUIClick(const std::string& button) {
    if (button != "continue") return;
    play_.GetGS().PlaySFX(0);
    OnHideScore();
}

void SoloScoreUI::ArrangeLines() {
    // Partners stand together: the local player's side (or seats 0 and 2 for a spectator) on top, each line
    // marked with its side's colour, a gap between the sides. Solo tables list the seats in order.
    const bool partners = play_.GetGS()._tableInfo._varient != Varient::solo;
    const SPlayer* own = play_.LocalSeat();
    const int anchor = own ? own->_player.si : 0;
    // For a local player in seat 1 the rows are seats 1, 3, 2 and 0: own side first, then the
    // opponents.
    const int order[4] = {anchor % 4, (anchor + 2) % 4, (anchor + 1) % 4, (anchor + 3) % 4};
    for (int row = 0; row < 4; ++row) {
        const int si = partners ? order[row] : row;
        SoloResultCell& line = *soloPlayerlist[static_cast<std::size_t>(si)];
        const float gap = partners && row >= 2 ? 14.0f : 0.0f;
        // With partners the rows stand at 127, 61, -19 and -85; without the gap the last two are
        // at -5 and -71.
        line.position = {0.0f, 127.0f - 66.0f * static_cast<float>(row) - gap, 0.0f};
        engine::Node* mark = line.FindChild("team");
        if (!mark) {
            mark = &MakeImage(line, "team", "", {-404.0f, 0.0f, 0.0f}, {8.0f, 44.0f});
            mark->GetImage()->raycast_target = false;
        }
        mark->SetActive(partners);
        mark->GetImage()->tint = row < 2 ? TeamInfo::kOwnTeam : TeamInfo::kOtherTeam;
    }
}

// Entry i of the list belongs to seat i. If the list is short or no array, the line gets a null
// element and keeps its scores; a line whose seat isn't found is left untouched.
void SoloScoreUI::SetuserData(const JSONObject& list) {
    ArrangeLines();
    const bool is_list = list.is_array();
    for (std::size_t i = 0; i < soloPlayerlist.size(); ++i) {
        SPlayer* seat = play_.FindSeat(static_cast<int>(i));
        if (!seat) continue;
        const JSONObject* element = is_list && i < list.size() ? &list[i] : nullptr;
        soloPlayerlist[i]->UpdatePlayerResult(*seat, element);
    }
}

void SoloScoreUI::ResetResult() {
    for (SoloResultCell* line : soloPlayerlist) line->ResetResult();
}

bool SoloScoreUI::IsShown() const { return !table_nodes::ScaledToNothing(*this); }

// The text keeps its last countdown after it is hidden, so the node's state decides whether there
// is anything to report.
std::string SoloScoreUI::ContinueText() const { return continueTxtNode_->Active() ? continueTxt->text : std::string(); }

bool SoloScoreUI::ContinueButtonShown() const { return continueBtn->Active(); }

}  // namespace client
