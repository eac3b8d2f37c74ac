#pragma once
// What partnership players read at a glance on the table, beside each seat's made/bid figure:
//   - the partnership marking: a badge in the team's colour on each seat (seat si partners (si + 2) mod 4);
//   - each team's game score and bags so far, and its tricks over its bids this round, in a panel under the
//     header (the local player's team first, "You" in it); hidden at solo tables, where nobody partners;
//   - the last-trick peek: a press on the table's felt shows the previous trick of this round for a moment,
//     each card at its player's spot, with the winner named.
// The figures are read from the seats every frame and written only when they change.

#include <array>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/Task.h"
#include "engine/core/Timer.h"

namespace engine {
struct Text;
}

namespace client {

class PlayUI;
class SPlayer;

// One card of a finished trick, as the peek shows it.
struct PeekCard {
    std::string picture;   // the face's picture key
    int position = 0;      // screen position 0..3 of the seat that played it
};

class TeamInfo {
public:
    static constexpr double kPeekSeconds = 2.0;
    static inline const engine::Color kOwnTeam = engine::Color::FromRgba8(64, 170, 245);
    static inline const engine::Color kOtherTeam = engine::Color::FromRgba8(245, 166, 35);

    explicit TeamInfo(PlayUI& play);
    ~TeamInfo();
    TeamInfo(const TeamInfo&) = delete;
    TeamInfo& operator=(const TeamInfo&) = delete;

    void Refresh();                                             // reads the seats now (also every frame)
    void RecordTrick(std::vector<PeekCard> cards, int winner);  // a trick was won by seat `winner`
    void ForgetTrick();                                         // a new round: nothing to peek at
    bool ShowLastTrick();                                       // the peek; false when there is no trick yet

    // For tests and automation.
    bool PanelShown() const;
    std::string TeamLine(int team) const;                       // team 0: the local player's (or seats 0 and 2)
    bool PeekShown() const;
    const std::vector<PeekCard>& LastTrick() const { return lastTrick_; }

private:
    int TeamOf(int si) const;                                   // 0 or 1 as the panel lists them
    void MarkSeat(SPlayer& seat, int team);
    void SetText(engine::Text* text, const std::string& value);

    PlayUI& play_;
    engine::Node* panel_ = nullptr;
    std::array<engine::Text*, 2> names_{};
    std::array<engine::Text*, 2> figures_{};
    engine::Node* peek_ = nullptr;
    engine::Text* peekTitle_ = nullptr;
    std::vector<PeekCard> lastTrick_;
    std::string lastWinner_;
    engine::TimerHandle peekEnd_;
    engine::TimerHandle refresh_;
};

}  // namespace client
