#include "bots/Easy.h"

#include <algorithm>
#include <cmath>

#include "bots/CardPower.h"
#include "bots/Estimate.h"
#include "bots/Legacy.h"

namespace bots {

namespace {

using rules::Card;
using rules::kSpades;

// The card to throw away: the highest of another suit than spades, a spade only when nothing else is left.
Card Shed(const std::vector<Card>& cards) {
    std::vector<Card> side;
    for (Card card : cards) {
        if (card.suit != kSpades) side.push_back(card);
    }
    if (side.empty()) return Cheapest(cards);
    return *std::max_element(side.begin(), side.end(), [](Card a, Card b) { return a.rank < b.rank; });
}

struct Situation {
    const SeatView& view;
    ViewFacts facts;
    int seat = 0;
    int partner = 0;
    bool partnership = true;
    int need = 0;            // tricks the side still needs for its contract (nil bidders apart)
    int opponents_need = 0;  // the same for the opponents together
    bool bags_near = false;

    bool Opponent(int s) const { return partnership ? (s % 2) != (seat % 2) : s != seat; }
};

int Need(const SeatView& view, std::initializer_list<int> seats) {
    int need = 0;
    for (int s : seats) {
        if (!IsNilSeat(view, s)) need += view.bids[s].value_or(0) - view.tricks[s];
    }
    return need;
}

Situation Read(const SeatView& view) {
    Situation s{view, Derive(view)};
    s.seat = view.seat;
    s.partner = rules::PartnerSeat(view.seat);
    s.partnership = rules::IsPartnership(view.variant);
    if (s.partnership) {
        s.need = Need(view, {s.seat, s.partner});
        s.opponents_need = Need(view, {rules::NextSeat(s.seat), rules::PartnerSeat(rules::NextSeat(s.seat))});
    } else {
        s.need = Need(view, {s.seat});
        for (int o = 0; o < rules::kSeats; ++o) {
            if (o != s.seat) s.opponents_need += std::max(0, Need(view, {o}));
        }
    }
    const int overtricks = std::max(0, -s.need);
    s.bags_near = view.bag_point > 0 && view.totals[s.seat].bags + overtricks + 1 >= view.bag_point - 1;
    return s;
}

// Opponents who still play to the open trick after this seat.
std::vector<int> LaterOpponents(const Situation& s) {
    std::vector<int> later;
    for (int k = static_cast<int>(s.view.trick.size()) + 1; k < rules::kSeats; ++k) {
        const int seat = (s.view.trick.front().seat + k) % rules::kSeats;
        if (s.Opponent(seat)) later.push_back(seat);
    }
    return later;
}

// No opponent still to play can beat `card` in the open trick, as far as the seat can tell: no unseen
// higher card of its suit, and, for a card of the led suit other than spades, no opponent still to play who
// has shown a void in it while spades are unseen.
bool Sure(const Situation& s, Card card, rules::Suit led) {
    const std::vector<int> later = LaterOpponents(s);
    if (later.empty()) return true;
    if (Above(s.facts.unseen, card) != 0) return false;
    if (card.suit == kSpades) return true;
    const bool trumps_out = (s.facts.unseen & kSpadeMask) != 0;
    for (int o : later) {
        if (trumps_out && (s.facts.voids[o] & SuitMask(led)) != 0 && (s.facts.voids[o] & kSpadeMask) == 0) return false;
    }
    return true;
}

Card Lead(const Situation& s, const std::vector<Card>& legal) {
    const SeatView& view = s.view;
    if (IsNilSeat(view, s.seat)) return Cheapest(legal);
    std::vector<Card> masters;
    std::vector<Card> side_masters;
    for (Card card : legal) {
        if (Above(s.facts.unseen, card) != 0) continue;
        masters.push_back(card);
        if (card.suit != kSpades) side_masters.push_back(card);
    }
    if (s.partnership && IsLiveNil(view, s.partner)) {
        if (!side_masters.empty()) return Dearest(side_masters);
        if (!masters.empty()) return Dearest(masters);
        return Dearest(legal);
    }
    // Lead low into a live opponent nil: the lowest card of a suit the nil has not shown a void in.
    for (int o = 0; o < rules::kSeats; ++o) {
        if (!s.Opponent(o) || !IsLiveNil(view, o)) continue;
        std::vector<Card> low;
        for (Card card : legal) {
            if ((s.facts.voids[o] & MaskOf(card)) == 0) low.push_back(card);
        }
        if (!low.empty()) {
            return *std::min_element(low.begin(), low.end(), [](Card a, Card b) {
                return a.rank != b.rank ? a.rank < b.rank : Power(a) < Power(b);
            });
        }
    }
    if (s.need > 0) {
        if (!side_masters.empty()) return Dearest(side_masters);
        if (!masters.empty()) return Dearest(masters);
    }
    return Cheapest(legal);
}

Card Follow(const Situation& s, const std::vector<Card>& legal) {
    const SeatView& view = s.view;
    const rules::Suit led = view.trick.front().card.suit;
    const int winning_index = rules::WinningIndex(view.trick);
    const Card winning = view.trick[winning_index].card;
    const int winning_seat = view.trick[winning_index].seat;
    const bool am_last = view.trick.size() == rules::kSeats - 1;
    std::vector<Card> winners;
    std::vector<Card> losers;
    for (Card card : legal) (rules::Beats(card, winning) ? winners : losers).push_back(card);
    auto played = [&](int seat) {
        return std::any_of(view.trick.begin(), view.trick.end(), [seat](const rules::PlayedCard& p) { return p.seat == seat; });
    };

    if (IsNilSeat(view, s.seat)) {
        if (!losers.empty()) return Dearest(losers);
        return am_last ? Dearest(winners) : Cheapest(winners);
    }
    if (s.partnership && IsLiveNil(view, s.partner)) {
        if (winning_seat == s.partner && !winners.empty()) return am_last ? Cheapest(winners) : Dearest(winners);
        if (!played(s.partner) && !winners.empty()) return Dearest(winners);
    }
    for (int o = 0; o < rules::kSeats; ++o) {
        if (!s.Opponent(o) || !IsLiveNil(view, o)) continue;
        // The nil is taking this trick: stay under it with the highest card that still loses.
        if (winning_seat == o && !losers.empty()) return Shed(losers);
        // The nil plays after: keep the card to beat as low as possible.
        if (!played(o)) return losers.empty() ? Cheapest(winners) : Cheapest(losers);
    }

    const bool partner_winning = s.partnership && winning_seat == s.partner;
    if (partner_winning && Sure(s, winning, led)) return losers.empty() ? Cheapest(legal) : Cheapest(losers);

    int tricks_left = rules::kHandSize;
    for (int t : view.tricks) tricks_left -= t;
    const bool settable = s.opponents_need > 0 && s.opponents_need <= tricks_left;
    // Second seat: a card of the led suit that two or more unseen cards can beat is likely lost to the seats
    // still to play; play low and keep it.
    if (!winners.empty() && !losers.empty() && view.trick.size() == 1) {
        const Card cheapest = Cheapest(winners);
        if (cheapest.suit == led && !Sure(s, cheapest, led) && Count(Above(s.facts.unseen, cheapest)) >= 2) return Cheapest(losers);
    }
    // A trick that can only bring a bag (the contract is made and the opponents' made or already set):
    // no trump is spent on it.
    if (s.need <= 0 && !settable && !winners.empty() && Cheapest(winners).suit == kSpades && led != kSpades) {
        return losers.empty() ? Cheapest(winners) : Shed(losers);
    }
    // Otherwise win as cheaply as possible, and once the contract is made only while the bags are far from
    // the penalty.
    const bool avoid_bags = s.need <= 0 && s.bags_near;
    if (!avoid_bags && !winners.empty()) return Cheapest(winners);
    if (avoid_bags && !losers.empty()) return Shed(losers);
    return losers.empty() ? Cheapest(legal) : Cheapest(losers);
}

}  // namespace

Card EasyCard(const SeatView& view) {
    const std::vector<Card> legal = LegalCards(view);
    if (legal.size() == 1) return legal.front();
    const Situation s = Read(view);
    return view.trick.empty() ? Lead(s, legal) : Follow(s, legal);
}

int EasyBid(const SeatView& view) {
    using rules::Variant;
    if (view.variant != Variant::normal && view.variant != Variant::solo) return LegacyBid(view);
    const int seat = view.seat;
    const bool partnership = rules::IsPartnership(view.variant);
    const std::optional<int> partner_bid = partnership ? view.bids[rules::PartnerSeat(seat)] : std::optional<int>();
    const rules::BidOptions options = rules::AllowedBids(view.variant, view.hand, partner_bid);
    const double estimate = EstimateTricks(view.hand, view.joker_deuces);
    const int spades = rules::CountSuit(view.hand, kSpades);
    const int top_spade = view.joker_deuces ? 16 : rules::kAce;
    const bool high_spade =
        std::any_of(view.hand.begin(), view.hand.end(), [&](Card c) { return c.suit == kSpades && c.rank >= top_spade - 3; });
    const bool partner_nil = partner_bid && rules::IsNilBid(view.variant, *partner_bid);

    // Behind late in the game, a nil is worth a little more risk.
    const int own = view.totals[seat].points;
    int best_other = -1'000'000;
    for (int s = 0; s < rules::kSeats; ++s) {
        if (s != seat && (!partnership || s != rules::PartnerSeat(seat))) best_other = std::max(best_other, view.totals[s].points);
    }
    const bool behind_late = view.round >= view.rounds - 1 && best_other - own >= 100;
    const double nil_limit = behind_late ? 1.3 : 0.9;
    const bool weak = estimate < nil_limit && !high_spade && spades <= 3;
    if (weak && !partner_nil && options.Allows(rules::kNil) && (!partner_bid || *partner_bid >= 2)) return rules::kNil;

    double target = estimate;
    // Many tricks already claimed at the table: the contested ones go elsewhere.
    int claimed = 0;
    for (int s = 0; s < rules::kSeats; ++s) {
        if (s != seat && view.bids[s] && *view.bids[s] > 0) claimed += *view.bids[s];
    }
    if (claimed + target > 14) target -= 0.5 * (claimed + target - 14);
    // Close to the bag penalty, bid up the fractions that would otherwise come home as bags.
    const bool bags_close = view.bag_point > 0 && view.bag_point - view.totals[seat].bags <= 3;
    int bid = bags_close ? static_cast<int>(std::ceil(target - 0.25)) : static_cast<int>(std::lround(target));
    bid = std::max(1, bid);

    const std::vector<int> allowed = options.List();
    int best = allowed.empty() ? rules::kNil : allowed.front();
    for (int b : allowed) {
        if (b == rules::kNil) continue;
        if (best == rules::kNil || std::abs(b - bid) < std::abs(best - bid)) best = b;
    }
    return best;
}

}  // namespace bots
