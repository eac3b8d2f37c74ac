/*
 * Draws the partnership panel, the seat badges and the last-trick peek under the table's node, and
 * keeps them in step with the seats. The constructor builds both panels hidden and starts a
 * per-frame timer; Refresh then decides whether partnership marks apply, groups the seats through
 * TeamOf and rewrites the texts. The peek has its own path: RecordTrick stores the cards and the
 * winner's name, a press on the felt makes ShowLastTrick rebuild the card images, and a timer
 * hides them again.
 */
#include "client/table/TeamInfo.h"

#include <algorithm>

#include "client/core/GS.h"
#include "client/table/PlayUI.h"
#include "client/table/SPlayer.h"
#include "client/table/TableLayout.h"
#include "client/table/TableNodes.h"
#include "engine/core/Tween.h"
#include "engine/core/Widgets.h"

namespace client {
namespace {

using table_nodes::MakeImage;
using table_nodes::MakeText;

constexpr float kPeekCardScale = 0.55f;
// Where each screen position's card lies in the peek, around its centre (bottom, left, top, right).
constexpr engine::Vec3 kPeekSpots[4] = {{0.0f, -62.0f, 0.0f}, {-80.0f, 0.0f, 0.0f}, {0.0f, 52.0f, 0.0f}, {80.0f, 0.0f, 0.0f}};

// Solo is the one variant without partners; mirror, whiz and suicide tables count as partnership
// play.
bool Partnership(const GS& gs) { return gs._tableInfo._varient != Varient::solo; }

}  // namespace

TeamInfo::TeamInfo(PlayUI& play) : play_(play) {
    engine::Node& table = play_.GetNode();
    panel_ = &MakeImage(table, "teams", "panel-dark", {-500.0f, 228.0f, 0.0f}, {270.0f, 70.0f});
    // Presses on the panel pass through to whatever lies beneath it.
    panel_->GetImage()->raycast_target = false;
    for (int team = 0; team < 2; ++team) {
        const float y = team == 0 ? 15.0f : -15.0f;
        engine::Node& dot = MakeImage(*panel_, "dot" + std::to_string(team), "team-badge", {-118.0f, y, 0.0f}, {16.0f, 16.0f});
        dot.GetImage()->tint = team == 0 ? kOwnTeam : kOtherTeam;
        names_[static_cast<std::size_t>(team)] =
            &MakeText(*panel_, "names" + std::to_string(team), "", {-42.0f, y, 0.0f}, {136.0f, 26.0f}, 16.0f, engine::TextAlign::Left);
        figures_[static_cast<std::size_t>(team)] =
            &MakeText(*panel_, "figures" + std::to_string(team), "", {68.0f, y, 0.0f}, {104.0f, 26.0f}, 16.0f, engine::TextAlign::Right);
        figures_[static_cast<std::size_t>(team)]->color = team == 0 ? kOwnTeam : kOtherTeam;
    }
    panel_->SetActive(false);

    peek_ = &MakeImage(table, "lastTrick", "panel", {0.0f, 20.0f, 0.0f}, {300.0f, 250.0f});
    peekTitle_ = &MakeText(*peek_, "title", "", {0.0f, 105.0f, 0.0f}, {280.0f, 26.0f}, 18.0f);
    peek_->SetActive(false);

    // A press on the felt (not on a card or button, which lie above it) peeks at the last trick.
    if (engine::Node* felt = table.FindChild("felt")) {
        felt->AddPointerHandlers().on_down = [this](const engine::PointerEvent&) { ShowLastTrick(); };
    }
    refresh_ = engine::EveryFrame(table, [this] { Refresh(); });
}

TeamInfo::~TeamInfo() {
    // Both timers call back into this object through a captured this, so they must not outlive it.
    refresh_.Cancel();
    peekEnd_.Cancel();
}

// Teams go by seat parity relative to the local seat: with the local player at seat 1, seats 1 and
// 3 give 0 while seats 0 and 2 give 1. A spectator has no local seat, so seat 0 is the anchor.
int TeamInfo::TeamOf(int si) const {
    const SPlayer* own = play_.LocalSeat();
    const int anchor = own ? own->_player.si : 0;
    return (si % 2) == (anchor % 2) ? 0 : 1;
}

void TeamInfo::SetText(engine::Text* text, const std::string& value) {
    if (text->text != value) text->text = value;
}

// Makes the badge on the first call and finds it by name afterwards. Refresh looks up the same
// name to hide it, so the two must agree.
void TeamInfo::MarkSeat(SPlayer& seat, int team) {
    engine::Node* badge = seat.FindChild("teamBadge");
    if (!badge) {
        // At the picture's upper left, clear of the name and the figures on either side.
        badge = &MakeImage(seat, "teamBadge", "team-badge", {-58.0f, 58.0f, 0.0f}, {26.0f, 26.0f});
        badge->GetImage()->raycast_target = false;
        badge->receives_pointer = false;
    }
    const engine::Color colour = team == 0 ? kOwnTeam : kOtherTeam;
    engine::Image* image = badge->GetImage();
    if (image->tint.r != colour.r || image->tint.g != colour.g || image->tint.b != colour.b) image->tint = colour;
    // Repeated on each call, so that children added to the seat since the last frame do not cover
    // the badge.
    badge->SetAsLastSibling();
}

void TeamInfo::Refresh() {
    const bool partners = Partnership(play_.GetGS()) && !play_.playersData.empty() && play_.IsShown();
    if (panel_->Active() != partners) panel_->SetActive(partners);
    for (SPlayer* seat : play_.playersData) {
        // A seat being destroyed can still be in the list; it gets no badge and adds nothing to
        // the totals below.
        if (seat->Destroying()) continue;
        if (partners) MarkSeat(*seat, TeamOf(seat->_player.si));
        // Runs at solo tables too, which is how badges made earlier get hidden.
        if (engine::Node* badge = seat->FindChild("teamBadge"); badge && badge->Active() != partners) badge->SetActive(partners);
    }
    if (!partners) return;
    struct Figures {
        std::vector<std::string> names;
        int points = 0, bags = 0, made = 0, bid = 0;
        bool any = false;
    } teams[2];
    for (const SPlayer* seat : play_.playersData) {
        if (seat->Destroying()) continue;
        Figures& t = teams[TeamOf(seat->_player.si)];
        t.names.push_back(seat->isLocalUser() ? "You" : GS::FirstLetterToUpper(seat->_player.username));
        // Partners carry the same running figures; this round's tricks and bids add up.
        t.points = seat->userInfo.TotalPoints;
        // Assigned and not added: two partners who both carry 3 bags show 3, not 6.
        t.bags = seat->userInfo.TotalBags;
        t.made += seat->userInfo.Made;
        if (seat->userInfo.bid_decide && seat->userInfo.Bid > 0) t.bid += seat->userInfo.Bid;
        t.any = true;
    }
    for (int team = 0; team < 2; ++team) {
        const Figures& t = teams[team];
        std::string names;
        for (const std::string& n : t.names) names += (names.empty() ? "" : " & ") + n;
        // A team with no seated player shows a dash and empty figures.
        SetText(names_[static_cast<std::size_t>(team)], t.any ? names : "-");
        SetText(figures_[static_cast<std::size_t>(team)],
                t.any ? std::to_string(t.points) + " pts  " + std::to_string(t.bags) + " bag" + (t.bags == 1 ? "" : "s") : "");
    }
}

// Reads back what Refresh last wrote, for example "You & Anna | 120 pts  1 bag". Any other team
// number gives an empty string.
std::string TeamInfo::TeamLine(int team) const {
    if (team < 0 || team > 1) return "";
    return names_[static_cast<std::size_t>(team)]->text + " | " + figures_[static_cast<std::size_t>(team)]->text;
}

bool TeamInfo::PanelShown() const { return panel_->ActiveInHierarchy(); }

bool TeamInfo::PeekShown() const { return peek_->ActiveInHierarchy(); }

// The winner's name is resolved now, so the peek can still show it after that player has left. An
// unknown seat leaves it empty and the title falls back to "Last trick".
void TeamInfo::RecordTrick(std::vector<PeekCard> cards, int winner) {
    lastTrick_ = std::move(cards);
    const SPlayer* seat = play_.FindSeat(winner);
    lastWinner_ = seat ? (seat->isLocalUser() ? "you" : GS::FirstLetterToUpper(seat->_player.username)) : "";
}

void TeamInfo::ForgetTrick() {
    lastTrick_.clear();
    lastWinner_.clear();
    peek_->SetActive(false);
}

bool TeamInfo::ShowLastTrick() {
    if (lastTrick_.empty() || !play_.IsShown()) return false;
    // Goes backwards so that the indexes still to visit stay valid if a card leaves the list at
    // once. The name test spares the title, which is also a child.
    for (std::size_t i = peek_->ChildCount(); i-- > 0;) {
        engine::Node& child = peek_->Child(i);
        if (child.Name() == "card") child.Destroy();
    }
    SetText(peekTitle_, lastWinner_.empty() ? "Last trick" : "Last trick, won by " + lastWinner_);
    for (const PeekCard& card : lastTrick_) {
        // Keeps the index inside the four spots and angles, whatever position was recorded.
        const int p = std::clamp(card.position, 0, 3);
        engine::Node& view = MakeImage(*peek_, "card", card.picture, kPeekSpots[p], layout::kCardSize);
        view.scale = {kPeekCardScale, kPeekCardScale, 1.0f};
        view.rotation = {0.0f, 0.0f, layout::kDeckCardAngles[static_cast<std::size_t>(p)]};
        view.receives_pointer = false;
    }
    peek_->SetActive(true);
    peek_->SetAsLastSibling();
    peek_->alpha = 1.0f;
    // Without this, a second press 1.5 s into a peek would be cut off by the first timer at 2 s;
    // now it lasts until 3.5 s.
    peekEnd_.Cancel();
    peekEnd_ = engine::After(*peek_, kPeekSeconds, [this] { peek_->SetActive(false); }, engine::TimeBase::Real);
    return true;
}

}  // namespace client
