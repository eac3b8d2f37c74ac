#include "client/table/TableRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/core/GSHelpers.h"
#include "rules/Play.h"

namespace client {

int FanOffset(int n) {
    if (n >= 12) return 0;
    if (n <= 1) return 6;
    return 6 - n / 2;
}

std::optional<BidButtonRule> ChooseBidButtons(Varient varient, const TableUserData& own, const TableUserData& partner) {
    BidButtonRule rule;
    const bool ace = own.playerHaveK_1();
    switch (varient) {
        case Varient::normal:
            rule.tmpBtnList.push_back(ace ? 0 : 13);
            // The top b numbers: with the partner's b tricks the side never bids more than 13.
            for (int n = 13, b = std::clamp(partner.Bid, 0, 13); n >= 14 - b && b > 0; --n) rule.tmpBtnList.push_back(n);
            rule.withOptions = true;
            return rule;
        case Varient::solo:
            rule.tmpBtnList.push_back(ace ? 0 : 13);
            return rule;
        case Varient::mirror:
            return std::nullopt;
        case Varient::whiz:
            if (!ace) rule.tmpBtnList.push_back(0);
            rule.tmpBtnList.push_back(own.spadeCount());
            rule.listMode = true;
            return rule;
        case Varient::suicide:
            rule.tmpBtnList = {1, 2, 3};
            if (partner.bid_decide && partner.Bid != 0) {
                for (int n = 1; n <= 13; ++n) rule.tmpBtnList.push_back(n);
            } else if (partner.bid_decide) {
                rule.tmpBtnList.push_back(0);
            } else if (ace) {
                rule.tmpBtnList.push_back(0);
            }
            return rule;
    }
    return std::nullopt;
}

std::array<bool, 14> UsableBidButtons(const BidButtonRule& rule) {
    std::array<bool, 14> usable{};
    usable.fill(!rule.listMode);
    for (int n : rule.tmpBtnList) {
        if (n >= 0 && n < static_cast<int>(usable.size())) usable[static_cast<std::size_t>(n)] = rule.listMode;
    }
    return usable;
}

rules::Card ToRulesCard(const CARD& card) { return {static_cast<rules::Suit>(card.card_type), card.card_value}; }

std::vector<bool> UsableCards(const std::vector<CARD*>& hand, const std::vector<CARD*>& trick, bool isMyTurn,
                              bool spadesBroken) {
    std::vector<bool> usable(hand.size(), true);
    // Out of turn every card may be touched: the flags then only colour the cards.
    if (!isMyTurn) return usable;
    // On the turn, the game's own rule (the one the server judges with) decides.
    std::vector<rules::Card> cards;
    cards.reserve(hand.size());
    for (const CARD* card : hand) cards.push_back(ToRulesCard(*card));
    const std::optional<rules::Suit> led =
        trick.empty() ? std::nullopt : std::optional<rules::Suit>(ToRulesCard(*trick.front()).suit);
    for (std::size_t i = 0; i < hand.size(); ++i) usable[i] = !rules::CheckPlay(cards, led, spadesBroken, cards[i]);
    return usable;
}

bool TakesTrickLead(const CARD& card, const CARD* high) {
    if (!high) return true;
    return rules::Beats(ToRulesCard(card), ToRulesCard(*high));
}

namespace {

std::string TwoDecimals(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value + 0.0);   // + 0.0 turns -0 into 0
    return buffer;
}

std::string Plain(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", value + 0.0);
    return buffer;
}

}  // namespace

std::string ScoreCellText(const JSONObject& entry, double& value) {
    const std::string text = GSHelpers::StripQuotes(GSHelpers::TextForm(entry));
    double parsed = 0;
    if (!GSHelpers::ParseFloatText(text, parsed)) parsed = 0;
    if (text.find('.') != std::string::npos) {
        value = std::round(parsed * 100.0) / 100.0;
        return TwoDecimals(value);
    }
    // A whole number written plainly; a text without a point that still carries a fraction (an exponent
    // form) is rounded to the whole number it is shown as.
    value = std::round(parsed);
    return Plain(value);
}

std::string ScoreTotalText(double total) {
    const double cents = std::round(total * 100.0);
    if (std::fmod(cents, 100.0) != 0.0) return TwoDecimals(cents / 100.0);
    return Plain(cents / 100.0);
}

}  // namespace client
