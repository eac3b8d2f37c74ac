/*
 * Simulates a round on bit masks with all four hands known. RolloutChoice picks a card for the
 * seat whose turn it is, Play applies it and closes the trick at the fourth card, and PlayOut
 * repeats the two until the round is over. TotalsAfter then turns the tricks into points. A card
 * is a bit index of suit * 16 + rank, so dividing by 16 gives the suit and the remainder orders
 * cards within it.
 */
#include "bots/Sim.h"

#include "rules/Scoring.h"

namespace bots {

namespace {

constexpr CardMask kSideMask = ~kSpadeMask;

// Expects winning to be the card currently ahead, so a challenger of a different suit wins only as
// a spade. Bit 9 beats bit 5 in the same lane, but bit 20 does not beat bit 5, because it lies in
// another side suit.
bool BeatsBit(int challenger, int winning) {
    const int cs = challenger / 16;
    const int ws = winning / 16;
    if (cs == ws) return challenger > winning;
    return cs == static_cast<int>(rules::kSpades);
}

// The lowest-ranked card of a mask, another suit before spades; the mask must not be empty.
int LowCard(CardMask mask) {
    const CardMask side = mask & kSideMask;
    if (!side) return LowestBit(mask);
    int best = -1;
    for (int suit = 0; suit < 3; ++suit) {
        const CardMask lane = side & SuitMask(static_cast<rules::Suit>(suit));
        if (!lane) continue;
        const int bit = LowestBit(lane);
        // Ranks are compared without the suit: between bit 5 and bit 19 the choice is 19, whose
        // rank is 3. On equal ranks the lower suit index stays.
        if (best < 0 || bit % 16 < best % 16) best = bit;
    }
    return best;
}

// The highest-ranked card of another suit than spades, a spade only when nothing else is there.
int ShedCard(CardMask mask) {
    const CardMask side = mask & kSideMask;
    // With nothing but spades the lowest goes, which keeps the strong ones in hand.
    if (!side) return LowestBit(mask);
    int best = -1;
    for (int suit = 0; suit < 3; ++suit) {
        const CardMask lane = side & SuitMask(static_cast<rules::Suit>(suit));
        if (!lane) continue;
        const int bit = HighestBit(lane);
        if (best < 0 || bit % 16 > best % 16) best = bit;
    }
    return best;
}

// The strongest card: the highest spade, else the highest card of another suit.
int HighCard(CardMask mask) { return (mask & kSpadeMask) ? HighestBit(mask & kSpadeMask) : ShedCard(mask); }

CardMask Winners(CardMask legal, int winning) {
    CardMask out = 0;
    // m &= m - 1 clears the lowest set bit, so each legal card is visited once.
    for (CardMask m = legal; m; m &= m - 1) {
        const int bit = LowestBit(m);
        if (BeatsBit(bit, winning)) out |= CardMask{1} << bit;
    }
    return out;
}

// Whether a hand could beat the card under the duty to follow suit. A hand holding the led suit
// must play it, so it cannot beat a spade that trumped a side suit. A void hand needs a higher
// spade against a spade, and any spade otherwise.
bool CanBeat(CardMask hand, int led_suit, int card) {
    const CardMask led = SuitMask(static_cast<rules::Suit>(led_suit));
    if (hand & led) return (card / 16 == led_suit) && Above(hand, CardOf(card)) != 0;
    if (card / 16 == static_cast<int>(rules::kSpades)) return Above(hand, CardOf(card)) != 0;
    return (hand & kSpadeMask) != 0;
}

// Tricks the seat's side still lacks for its contract, negative once it has overtricks. Bids of 4
// and 3 with 2 and 3 tricks taken give 2 + 0 = 2. A nil seat adds neither its bid nor its tricks.
int SideNeed(const SimRound& r, int seat) {
    int need = 0;
    auto add = [&](int s) {
        if (!r.Nil(s)) need += r.bids[s] - r.tricks[s];
    };
    add(seat);
    if (r.Partnership()) add(rules::PartnerSeat(seat));
    return need;
}

}  // namespace

bool SimRound::Over() const {
    return trick_len == 0 && (hands[0] | hands[1] | hands[2] | hands[3]) == 0;
}

CardMask SimRound::Legal(int seat) const {
    const CardMask hand = hands[seat];
    if (trick_len > 0) {
        const CardMask led = SuitMask(static_cast<rules::Suit>(trick_bit[0] / 16));
        return (hand & led) ? hand & led : hand;
    }
    // Spades may not be led until broken, unless the hand holds nothing else.
    if (!spades_broken && (hand & kSideMask)) return hand & kSideMask;
    return hand;
}

// Applies the card without checking it, so the caller must pass a bit from Legal. The seat is read
// first, because Turn depends on trick_len, which changes below.
void SimRound::Play(int bit) {
    const int seat = Turn();
    hands[seat] &= ~(CardMask{1} << bit);
    if (bit / 16 == static_cast<int>(rules::kSpades)) spades_broken = true;
    trick_seat[trick_len] = seat;
    trick_bit[trick_len] = bit;
    if (trick_len > 0 && BeatsBit(bit, trick_bit[winning])) winning = trick_len;
    if (trick_len == 0) winning = 0;
    ++trick_len;
    if (trick_len == rules::kSeats) {
        const int winner = trick_seat[winning];
        ++tricks[winner];
        leader = winner;
        trick_len = 0;
        winning = 0;
    }
}

// A fixed set of rules that reads all four hands and uses no random numbers, so the same state
// yields the same card. Concerns about nil bids come first, the contract after them. Leading and
// following are handled separately.
int RolloutChoice(const SimRound& r) {
    const int seat = r.Turn();
    const CardMask legal = r.Legal(seat);
    if (!legal) return -1;   // a sampled deal short of cards: the playout ends here
    if (Count(legal) == 1) return LowestBit(legal);
    const bool partnership = r.Partnership();
    const int partner = rules::PartnerSeat(seat);
    auto opponent = [&](int s) { return partnership ? (s % 2) != (seat % 2) : s != seat; };
    // Once a nil seat has taken a trick its bid is lost, so it is no longer protected or attacked.
    auto live_nil = [&](int s) { return r.Nil(s) && r.tricks[s] == 0; };
    const bool partner_nil = partnership && live_nil(partner);
    const int need = SideNeed(r, seat);

    if (r.trick_len == 0) {
        if (r.Nil(seat)) return LowCard(legal);
        CardMask others = 0;
        for (int s = 0; s < rules::kSeats; ++s) {
            if (s != seat) others |= r.hands[s];
        }
        CardMask masters = 0;
        for (int suit = 0; suit < 4; ++suit) {
            const CardMask lane = legal & SuitMask(static_cast<rules::Suit>(suit));
            if (!lane) continue;
            const int top = HighestBit(lane);
            // A master is the top card of its suit against the three other hands. A side-suit
            // master can still be trumped.
            if (Above(others, CardOf(top)) == 0) masters |= CardMask{1} << top;
        }
        // A high lead lets a partner with a live nil play beneath it.
        if (partner_nil) return masters ? HighCard(masters) : HighCard(legal);
        for (int o = 0; o < rules::kSeats; ++o) {
            if (!opponent(o) || !live_nil(o)) continue;
            // A suit where the nil cannot duck under the lead, else any suit the nil holds.
            int fallback = -1;
            for (int suit = 0; suit < 4; ++suit) {
                const CardMask mine = legal & SuitMask(static_cast<rules::Suit>(suit));
                const CardMask theirs = r.hands[o] & SuitMask(static_cast<rules::Suit>(suit));
                if (!mine || !theirs) continue;
                // Both bits lie in the same suit, so they compare directly. Leading rank 3 when
                // the nil's lowest is 7 forces the nil above the lead.
                if (LowestBit(mine) < LowestBit(theirs)) return LowestBit(mine);
                if (fallback < 0 || LowestBit(mine) % 16 < fallback % 16) fallback = LowestBit(mine);
            }
            if (fallback >= 0) return fallback;
        }
        // Side-suit masters are cashed before spades, which stay in hand as trumps.
        if (need > 0 && (masters & kSideMask)) return ShedCard(masters & kSideMask);
        if (need > 0 && masters) return HighestBit(masters);
        return LowCard(legal);
    }

    const int led_suit = r.trick_bit[0] / 16;
    const int win_bit = r.trick_bit[r.winning];
    const int win_seat = r.trick_seat[r.winning];
    const bool last = r.trick_len == rules::kSeats - 1;
    const CardMask winners = Winners(legal, win_bit);
    const CardMask losers = legal & ~winners;
    auto played = [&](int s) {
        for (int i = 0; i < r.trick_len; ++i) {
            if (r.trick_seat[i] == s) return true;
        }
        return false;
    };
    // Looks only at opponents still to play after this seat: with one card on the table it checks
    // the third and fourth positions.
    auto beaten_later = [&](int bit) {
        for (int k = r.trick_len + 1; k < rules::kSeats; ++k) {
            const int s = (r.leader + k) % rules::kSeats;
            if (opponent(s) && CanBeat(r.hands[s], led_suit, bit)) return true;
        }
        return false;
    };

    if (r.Nil(seat)) {
        // A nil seat gets rid of its most dangerous card that still loses, taking a side suit
        // before spades.
        if (losers) return (losers & kSideMask) ? ShedCard(losers) : HighestBit(losers);
        // Forced to win so far, the nil plays high if last, as the trick is lost to it anyway.
        // Otherwise it plays low and hopes to be overtaken.
        return last ? HighCard(winners) : LowCard(winners);
    }
    if (partner_nil) {
        // Takes the trick away from the partner's nil. In last place the cheapest winner is
        // enough; earlier, the highest is hardest to beat.
        if (win_seat == partner && winners) return last ? LowCard(winners) : HighCard(winners);
        if (!played(partner) && winners) return HighCard(winners);
    }
    for (int o = 0; o < rules::kSeats; ++o) {
        if (!opponent(o) || !live_nil(o)) continue;
        // The opponent's nil is about to fail, so stay under it and use the chance to drop a high
        // card.
        if (win_seat == o && losers) return ShedCard(losers);
        if (!played(o)) return losers ? LowCard(losers) : LowCard(winners);
    }
    if (partnership && win_seat == partner && !beaten_later(win_bit)) return losers ? LowCard(losers) : LowCard(legal);
    int opponents_need = 0;
    for (int o = 0; o < rules::kSeats; ++o) {
        if (opponent(o) && !r.Nil(o)) opponents_need += r.bids[o] - r.tricks[o];
    }
    // A trick is worth taking for the side's own contract, or to keep it from opponents who are
    // still short of theirs.
    const bool take = need > 0 || opponents_need > 0;
    CardMask usable = winners;
    // With the own contract met, no spade is spent on trumping a side suit.
    if (need <= 0 && led_suit != static_cast<int>(rules::kSpades)) usable &= kSideMask;
    if (take && usable) {
        if (last) return LowCard(usable);
        CardMask safe = 0;
        for (CardMask m = usable; m; m &= m - 1) {
            if (!beaten_later(LowestBit(m))) safe |= CardMask{1} << LowestBit(m);
        }
        if (safe) return LowCard(safe);
        // A later opponent can beat each usable card, so nothing strong is wasted on this trick.
        return losers ? LowCard(losers) : LowCard(usable);
    }
    // When neither side needs tricks, the high losers go first, as they might win unwanted
    // overtricks later.
    if (losers) return take ? LowCard(losers) : ShedCard(losers);
    return LowCard(winners);
}

void PlayOut(SimRound& round) {
    while (!round.Over()) {
        const int bit = RolloutChoice(round);
        // May leave a trick open. Its cards count for nobody, since tricks are credited only when
        // the fourth card falls.
        if (bit < 0) return;
        round.Play(bit);
    }
}

std::array<int, rules::kSeats> TotalsAfter(const SimRound& r) {
    std::array<int, rules::kSeats> out{};
    // Nil seats and bidding seats are tallied apart. If seat 0 makes nil and seat 2 bids 4 and
    // takes 5, the contract is 4 with 5 tricks, nil_tricks is 0 and the bonus is 100.
    auto score = [&](int first, int second) {   // second < 0: a side of one seat
        int contract = 0, contract_tricks = 0, nil_tricks = 0, bonus = 0;
        for (int s : {first, second}) {
            if (s < 0) continue;
            if (r.Nil(s)) {
                nil_tricks += r.tricks[s];
                bonus += r.tricks[s] == 0 ? 100 : -100;
            } else {
                contract += r.bids[s];
                contract_tricks += r.tricks[s];
            }
        }
        const rules::ContractScore round = rules::ScoreContract(contract, contract_tricks, nil_tricks);
        // Points and bags are read from the first seat alone, so partners must enter the round
        // with equal totals.
        const rules::BagCarry carry = rules::CarryBags(r.totals[first].bags + round.bags, r.bag_point);
        const int total = r.totals[first].points + round.points + bonus + carry.penalty;
        out[first] = total;
        if (second >= 0) out[second] = total;
    };
    if (r.Partnership()) {
        score(0, 2);
        score(1, 3);
    } else {
        for (int s = 0; s < rules::kSeats; ++s) score(s, -1);
    }
    return out;
}

}  // namespace bots
