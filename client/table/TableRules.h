#pragma once
// The table's own decisions, as pure functions: where a card of the fan stands, which bid buttons the
// variant allows, which cards of the hand may be touched, which card wins the open trick, and how a score
// figure is written. The server judges every play and bid; these only decide what the player can touch
// and how the table looks. Which cards may follow and which card holds the trick are the game's rules
// (rules/Play.h), taken from there through ToRulesCard; only the table's additions are decided here.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "client/core/Enums.h"
#include "client/core/JSONObject.h"
#include "client/table/Card.h"
#include "rules/Card.h"

namespace client {

inline constexpr int kFanSlots = 13;

// First fan slot used by a hand of n cards: the hand stays centred as cards leave it.
int FanOffset(int n);   // 0 for n >= 12, 1 for 10..11, 2 for 8..9, 3 for 6..7, 4 for 4..5, 5 for 2..3, 6 for n <= 1

// The bid panel's rule for one local bidding turn.
struct BidButtonRule {
    std::vector<int> tmpBtnList;   // the bid numbers the variant picks out
    bool listMode = false;         // true: the picked numbers are the only usable bids; false: they are the unusable ones
    bool withOptions = false;      // the panel first offers "see" or "nil" (normal tables)
};
// nullopt on mirror tables, where the server bids for everybody and no panel opens.
std::optional<BidButtonRule> ChooseBidButtons(Varient varient, const TableUserData& own, const TableUserData& partner);
std::array<bool, 14> UsableBidButtons(const BidButtonRule& rule);   // entry n: button n (bid n) is usable

// The client's card as the shared rules see it (suit by its letter's order, rank as written).
rules::Card ToRulesCard(const CARD& card);

// Usable flags for the local hand, in hand order. While it is not the player's turn every card stays
// usable (the flags then only colour the cards); on the turn the flags are the shared rules' legal plays
// (rules::CheckPlay); `trick` is the open trick, lead first.
std::vector<bool> UsableCards(const std::vector<CARD*>& hand, const std::vector<CARD*>& trick, bool isMyTurn,
                              bool spadesBroken);

// Whether `card`, put on the table after the trick's current high card `high`, takes the lead from it
// (rules::Beats). The first card of a trick (no high card) always does.
bool TakesTrickLead(const CARD& card, const CARD* high);

// One round score of the score card: the value read from its text form (surrounding double quotes removed,
// 0 when it is no number), written with two decimals when that text has a decimal point and plainly
// otherwise. `value` receives what was written, as a number.
std::string ScoreCellText(const JSONObject& entry, double& value);
std::string ScoreTotalText(double total);   // two decimals when it has a fraction, plain otherwise

}  // namespace client
