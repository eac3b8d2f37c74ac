#include "server/game/Bot.h"

#include <algorithm>
#include <cmath>

namespace server {

namespace {

using rules::Card;
using rules::kSpades;
using rules::Suit;

// How much a card is worth keeping: spades above every other suit, then rank.
int Power(Card card) { return (card.suit == kSpades ? 100 : 0) + card.rank; }

Card Cheapest(const std::vector<Card>& cards) {
    return *std::min_element(cards.begin(), cards.end(), [](Card a, Card b) { return Power(a) < Power(b); });
}

Card Dearest(const std::vector<Card>& cards) {
    return *std::max_element(cards.begin(), cards.end(), [](Card a, Card b) { return Power(a) < Power(b); });
}

// The cards still out against this hand: in the deck, not played, not held.
std::vector<Card> Unseen(const BotView& view) {
    std::vector<Card> unseen;
    for (Card card : rules::Deck(view.joker_deuces)) {
        if (!rules::Holds(view.hand, card) && !rules::Holds(view.played, card)) unseen.push_back(card);
    }
    return unseen;
}

// No unseen card of the same suit ranks higher.
bool IsMaster(Card card, const std::vector<Card>& unseen) {
    return std::none_of(unseen.begin(), unseen.end(),
                        [card](Card other) { return other.suit == card.suit && other.rank > card.rank; });
}

int TopSpadeRank(bool joker_deuces) { return joker_deuces ? 16 : rules::kAce; }

}  // namespace

double EstimateTricks(const std::vector<Card>& hand, bool joker_deuces) {
    double tricks = 0;
    for (Suit suit : {Suit::l, Suit::c, Suit::f}) {
        const int length = rules::CountSuit(hand, suit);
        if (length == 0) continue;
        const bool long_suit = length >= 6;
        for (Card card : hand) {
            if (card.suit != suit) continue;
            if (card.rank == rules::kAce) tricks += long_suit ? 0.7 : 1.0;
            if (card.rank == 13 && length >= 2) tricks += long_suit ? 0.3 : 0.7;
            if (card.rank == 12 && length >= 3 && length <= 4) tricks += 0.3;
        }
    }
    const int spades = rules::CountSuit(hand, kSpades);
    // Spades from the top: the top one is a trick, the next needs one guard, the one after two.
    const int top = TopSpadeRank(joker_deuces);
    for (Card card : hand) {
        if (card.suit != kSpades) continue;
        const int below_top = top - card.rank;   // 0 for the highest spade
        if (below_top == 0) tricks += 1.0;
        else if (below_top == 1 && spades >= 2) tricks += 0.8;
        else if (below_top == 2 && spades >= 3) tricks += 0.5;
    }
    if (spades > 3) tricks += spades - 3;   // long trumps win once the others run out
    if (spades >= 3) {
        for (Suit suit : {Suit::l, Suit::c, Suit::f}) {
            const int length = rules::CountSuit(hand, suit);
            if (length == 0) tricks += 0.5;
            if (length == 1) tricks += 0.25;
        }
    }
    return tricks;
}

int ChooseBid(rules::Variant variant, const std::vector<Card>& hand, std::optional<int> partner_bid,
              bool joker_deuces) {
    using rules::Variant;
    if (variant == Variant::mirror) return rules::MirrorBid(hand);
    const rules::BidOptions options = rules::AllowedBids(variant, hand, partner_bid);
    const double estimate = EstimateTricks(hand, joker_deuces);
    const bool high_spade = std::any_of(hand.begin(), hand.end(), [](Card c) { return c.suit == kSpades && c.rank >= 11; });
    const bool weak = estimate < 0.8 && !high_spade && rules::CountSuit(hand, kSpades) <= 3;
    const bool partner_nil = partner_bid && rules::IsNilBid(variant, *partner_bid);

    int target = std::max(1, static_cast<int>(std::lround(estimate)));
    switch (variant) {
        case Variant::normal:
            if (weak && !partner_nil && options.Allows(rules::kNil)) return rules::kNil;
            break;
        case Variant::whiz:
            target = rules::CountSuit(hand, kSpades);
            if (options.Allows(0) && estimate < 1.5 && !high_spade && target <= 2) target = 0;
            break;
        case Variant::suicide:
            if (options.Allows(0) && (!options.Allows(4) || estimate < 3.5)) return 0;
            target = std::max(4, target);
            break;
        default:
            break;
    }
    // The allowed number closest to the target, the lower one on a tie.
    const std::vector<int> allowed = options.List();
    int best = allowed.empty() ? rules::kNil : allowed.front();
    for (int bid : allowed) {
        if (bid == rules::kNil) continue;
        if (best == rules::kNil || std::abs(bid - target) < std::abs(best - target)) best = bid;
    }
    return best;
}

Card ChooseCard(const BotView& view) {
    const auto led = rules::LedSuit(view.trick);
    std::vector<Card> legal = rules::LegalPlays(view.hand, led, view.spades_broken);
    if (legal.empty()) legal = view.hand;   // a hand that breaks the rules still plays something
    if (legal.size() == 1) return legal.front();

    const int seat = view.seat;
    const int partner = rules::PartnerSeat(seat);
    const bool partnership = rules::IsPartnership(view.variant);
    auto is_nil = [&](int s) { return view.bids[s] && rules::IsNilBid(view.variant, *view.bids[s]); };
    const bool me_nil = is_nil(seat);
    const bool partner_nil = partnership && is_nil(partner) && view.tricks[partner] == 0;

    int contract = 0;
    int side_tricks = 0;
    for (int s : {seat, partner}) {
        if (s == partner && !partnership) continue;
        if (!is_nil(s)) {
            contract += view.bids[s].value_or(0);
            side_tricks += view.tricks[s];
        }
    }
    const int need = contract - side_tricks;
    const int overtricks = std::max(0, -need);
    const bool bags_near = view.side_bags + overtricks + 1 >= view.bag_point - 1;

    const std::vector<Card> unseen = Unseen(view);
    const bool am_last = view.trick.size() == rules::kSeats - 1;

    if (view.trick.empty()) {
        if (me_nil) return Cheapest(legal);
        if (partner_nil || need > 0) {
            // Lead a card nobody can beat in its own suit, a side suit first.
            std::vector<Card> masters;
            for (Card card : legal) {
                if (IsMaster(card, unseen)) masters.push_back(card);
            }
            std::vector<Card> side_masters;
            for (Card card : masters) {
                if (card.suit != kSpades) side_masters.push_back(card);
            }
            if (!side_masters.empty()) return Dearest(side_masters);
            if (!masters.empty()) return Dearest(masters);
            if (partner_nil) return Dearest(legal);
        }
        return Cheapest(legal);
    }

    const int winning_index = rules::WinningIndex(view.trick);
    const Card winning = view.trick[winning_index].card;
    const int winning_seat = view.trick[winning_index].seat;
    std::vector<Card> winners;
    std::vector<Card> losers;
    for (Card card : legal) (rules::Beats(card, winning) ? winners : losers).push_back(card);

    if (me_nil) {
        if (!losers.empty()) return Dearest(losers);
        return am_last ? Dearest(winners) : Cheapest(winners);
    }
    const bool partner_played = std::any_of(view.trick.begin(), view.trick.end(),
                                            [partner](const rules::PlayedCard& p) { return p.seat == partner; });
    if (partner_nil) {
        // Take the trick away from the nil partner, or win high enough that the partner can duck under.
        if (winning_seat == partner && !winners.empty()) return am_last ? Cheapest(winners) : Dearest(winners);
        if (!partner_played && !winners.empty()) return Dearest(winners);
    }
    const bool partner_winning = partnership && winning_seat == partner;
    if (partner_winning && (am_last || IsMaster(winning, unseen))) return Cheapest(legal);
    // Once the contract is made, extra tricks are taken only while the bags are far from the penalty.
    const bool avoid_bags = need <= 0 && bags_near;
    if (!avoid_bags && !winners.empty()) return Cheapest(winners);
    if (avoid_bags && !losers.empty()) return Dearest(losers);
    return losers.empty() ? Cheapest(legal) : Cheapest(losers);
}

}  // namespace server
