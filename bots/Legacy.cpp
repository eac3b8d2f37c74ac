/*
 * Chooses a bid and a card by fixed rules, without sampling or random numbers, so the same view
 * gives the same answer. LegacyBid turns the trick estimate into a target and takes the nearest
 * allowed bid, with separate nil tests for each variant. LegacyCard works out what its side still
 * needs, then goes through leading, its own nil, the partner's nil and bag avoidance in that
 * order, and the first rule that applies decides.
 */
#include "bots/Legacy.h"

#include <algorithm>
#include <cmath>

#include "bots/CardPower.h"
#include "bots/Estimate.h"

namespace bots {

namespace {

using rules::Card;
using rules::kSpades;

bool IsMaster(Card card, CardMask unseen) { return Above(unseen, card) == 0; }

}  // namespace

int LegacyBid(const SeatView& view) {
    using rules::Variant;
    const auto& hand = view.hand;
    const Variant variant = view.variant;
    if (variant == Variant::mirror) return rules::MirrorBid(hand);
    const std::optional<int> partner_bid =
        rules::IsPartnership(variant) ? view.bids[rules::PartnerSeat(view.seat)] : std::optional<int>();
    const rules::BidOptions options = rules::AllowedBids(variant, hand, partner_bid);
    const double estimate = EstimateTricks(hand, view.joker_deuces);
    const bool high_spade = std::any_of(hand.begin(), hand.end(), [](Card c) { return c.suit == kSpades && c.rank >= 11; });
    const bool weak = estimate < 0.8 && !high_spade && rules::CountSuit(hand, kSpades) <= 3;
    const bool partner_nil = partner_bid && rules::IsNilBid(variant, *partner_bid);

    // An estimate of 0.3 rounds to 0 but still gives a target of 1, so nil comes only from the
    // tests below.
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
            // With both 0 and 4 allowed, an estimate of 3.2 bids 0 and one of 3.8 goes on to a
            // target of 4.
            if (options.Allows(0) && (!options.Allows(4) || estimate < 3.5)) return 0;
            target = std::max(4, target);
            break;
        default:
            break;
    }
    // The allowed number closest to the target, the lower one on a tie.
    const std::vector<int> allowed = options.List();
    // Here kNil also stands for no number found yet: the first number in the list replaces it, and
    // it is returned only when there is none.
    int best = allowed.empty() ? rules::kNil : allowed.front();
    for (int bid : allowed) {
        if (bid == rules::kNil) continue;
        if (best == rules::kNil || std::abs(bid - target) < std::abs(best - target)) best = bid;
    }
    return best;
}

Card LegacyCard(const SeatView& view) {
    std::vector<Card> legal = LegalCards(view);
    if (legal.size() == 1) return legal.front();

    const int seat = view.seat;
    const int partner = rules::PartnerSeat(seat);
    const bool partnership = rules::IsPartnership(view.variant);
    auto is_nil = [&](int s) { return IsNilSeat(view, s); };
    const bool me_nil = is_nil(seat);
    const bool partner_nil = partnership && IsLiveNil(view, partner);

    int contract = 0;
    int side_tricks = 0;
    // A nil bidder's bid and tricks are both left out, so need compares the contract only with
    // tricks taken by seats that bid a number.
    for (int s : {seat, partner}) {
        if (s == partner && !partnership) continue;
        if (!is_nil(s)) {
            contract += view.bids[s].value_or(0);
            side_tricks += view.tricks[s];
        }
    }
    const int need = contract - side_tricks;
    const int overtricks = std::max(0, -need);
    const int side_bags = view.totals[seat].bags;
    // The extra 1 counts the trick being played. With a bag_point of 10, 6 bags and 2 overtricks
    // make 9 and count as near, while 6 and 1 make 8 and do not.
    const bool bags_near = side_bags + overtricks + 1 >= view.bag_point - 1;

    const CardMask unseen = Derive(view).unseen;
    const bool am_last = view.trick.size() == rules::kSeats - 1;

    if (view.trick.empty()) {
        if (me_nil) return Cheapest(legal);
        // Without a master card, a nil partner still gets the highest lead as cover, while a side
        // that merely needs tricks falls through to the cheapest lead.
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
    // Split against the card now taking the trick, not the one led. There is at least one legal
    // card, so the two lists are never both empty.
    for (Card card : legal) (rules::Beats(card, winning) ? winners : losers).push_back(card);

    if (me_nil) {
        if (!losers.empty()) return Dearest(losers);
        // The last player takes the trick anyway and sheds the most dangerous card; earlier, the
        // lowest winner leaves later seats the best chance to overtake it.
        return am_last ? Dearest(winners) : Cheapest(winners);
    }
    const bool partner_played = std::any_of(view.trick.begin(), view.trick.end(),
                                            [partner](const rules::PlayedCard& p) { return p.seat == partner; });
    if (partner_nil) {
        // Take the trick away from the nil partner, or win high enough that the partner can duck under.
        if (winning_seat == partner && !winners.empty()) return am_last ? Cheapest(winners) : Dearest(winners);
        // Playing high before the partner's turn gives the nil hand more room to stay under.
        if (!partner_played && !winners.empty()) return Dearest(winners);
    }
    const bool partner_winning = partnership && winning_seat == partner;
    if (partner_winning && (am_last || IsMaster(winning, unseen))) return Cheapest(legal);
    // Once the contract is made, extra tricks are taken only while the bags are far from the penalty.
    const bool avoid_bags = need <= 0 && bags_near;
    if (!avoid_bags && !winners.empty()) return Cheapest(winners);
    if (avoid_bags && !losers.empty()) return Dearest(losers);
    // Two cases are left: nothing wins, so the cheapest loser goes, or bags should be avoided but
    // every legal card wins, so the cheapest of them goes.
    return losers.empty() ? Cheapest(legal) : Cheapest(losers);
}

}  // namespace bots
