/*
 * Picks a card or a bid by sampling: the unseen cards are dealt out at random many times, each
 * option is played to the end of the round in every sampled deal, and the option with the highest
 * weighted score is returned. A view becomes ViewFacts, then DealRules, which SampleDeal tries to
 * satisfy through TryDeal. DealWeight rates the deal by the bids already made, PlayOut finishes
 * the round and Outcome turns the totals into one number. Nothing is kept between calls except the
 * state of the caller's Rng. Mirror bids and decisions with a single option return before any
 * sampling.
 */
#include "bots/Hard.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "bots/Easy.h"
#include "bots/Estimate.h"
#include "bots/Sim.h"

namespace bots {

namespace {

using rules::Card;
using rules::kSeats;
using rules::kSpades;
using Clock = std::chrono::steady_clock;

constexpr int kSampleTries = 12;   // constrained attempts at one deal before the constraints are relaxed

// What a sampled deal must respect, per seat other than the deciding one.
struct DealRules {
    // The deciding seat's entry stays 0, so TryDeal gives it no cards and the caller must fill in
    // its hand afterwards.
    std::array<int, kSeats> need{};                // cards to give
    std::array<CardMask, kSeats> allowed{};        // cards the seat may hold (its voids removed)
    std::array<int, kSeats> exact_spades{-1, -1, -1, -1};   // spades it must hold, -1: free
};

// Gives the pool's cards to the seats; false when this attempt ran into a dead end.
bool TryDeal(const DealRules& rules, CardMask pool, Rng& rng, bool relaxed, std::array<CardMask, kSeats>& out) {
    std::array<int, kSeats> left = rules.need;
    std::array<int, kSeats> spade_left{};
    for (int s = 0; s < kSeats; ++s) {
        out[s] = 0;
        // A free seat's spade limit equals its room, so only left holds it back; a seat with a
        // told count takes no more spades once it has them.
        spade_left[s] = relaxed || rules.exact_spades[s] < 0 ? left[s] : rules.exact_spades[s];
    }
    int cards[64];
    int n = 0;
    for (CardMask m = pool; m; m &= m - 1) cards[n++] = LowestBit(m);
    // The shuffle still matters after the sort below: that sort is stable, so cards with equal
    // keys stay in random order.
    for (int i = n - 1; i > 0; --i) std::swap(cards[i], cards[rng.Below(static_cast<std::uint32_t>(i + 1))]);
    // Spades first, then the cards fewest seats may take: the tight constraints are met before room runs out.
    auto eligible = [&](int bit) {
        int count = 0;
        for (int s = 0; s < kSeats; ++s) {
            if (left[s] > 0 && (relaxed || (rules.allowed[s] >> bit & 1))) ++count;
        }
        return count;
    };
    std::array<int, 64> order_key{};
    // Spades get keys below 8 and the other suits 8 or more. A side card that two seats may take
    // gets 10 and goes out before one open to three seats at 11. The keys are fixed before the
    // first card is given.
    for (int i = 0; i < n; ++i) order_key[static_cast<std::size_t>(cards[i])] = (cards[i] / 16 == 3 ? 0 : 8) + eligible(cards[i]);
    std::stable_sort(cards, cards + n, [&](int a, int b) { return order_key[static_cast<std::size_t>(a)] < order_key[static_cast<std::size_t>(b)]; });
    for (int i = 0; i < n; ++i) {
        const int bit = cards[i];
        const bool spade = bit / 16 == 3;
        std::array<int, kSeats> weight{};
        int total = 0;
        for (int s = 0; s < kSeats; ++s) {
            if (left[s] <= 0 || (!relaxed && !(rules.allowed[s] >> bit & 1))) continue;
            if (spade && spade_left[s] <= 0) continue;
            // A seat with a told count is pulled towards spades by what it still owes: owing 3
            // weighs 12, against 5 for a free seat with room for 5 cards.
            weight[s] = spade && !relaxed && rules.exact_spades[s] >= 0 ? spade_left[s] * 4 : left[s];
            total += weight[s];
        }
        if (total == 0) continue;   // a card nobody can hold here: left out (the pool may be larger than the deal)
        // The loop below turns the draw into a seat: with weights 0, 12, 5, 0 a draw of 13 passes
        // seats 0 and 1 and stops at seat 2 with 1 left. A seat of weight 0 cannot be picked.
        int pick = static_cast<int>(rng.Below(static_cast<std::uint32_t>(total)));
        int seat = 0;
        while (pick >= weight[seat]) pick -= weight[seat++];
        out[seat] |= CardMask{1} << bit;
        --left[seat];
        if (spade) --spade_left[seat];
    }
    // Dead ends show only here, since a card without a taker was just passed over above: a hand is
    // short or a told spade count was not reached.
    for (int s = 0; s < kSeats; ++s) {
        if (left[s] > 0) return false;
        if (!relaxed && rules.exact_spades[s] >= 0 && spade_left[s] != 0) return false;
    }
    return true;
}

std::array<CardMask, kSeats> SampleDeal(const DealRules& rules, CardMask pool, Rng& rng) {
    std::array<CardMask, kSeats> out{};
    for (int attempt = 0; attempt < kSampleTries; ++attempt) {
        if (TryDeal(rules, pool, rng, false, out)) return out;
    }
    // Relaxed attempts drop the voids and the told spade counts and respect only the hand sizes,
    // so they fail only when the pool has fewer cards than the seats need. In that case the last,
    // incomplete deal is returned.
    for (int attempt = 0; attempt < kSampleTries; ++attempt) {
        if (TryDeal(rules, pool, rng, true, out)) return out;
    }
    return out;
}

// How well a seat's whole round hand explains its bid, from 0 to 1.
double BidFit(rules::Variant variant, int bid, CardMask whole_hand, bool joker_deuces) {
    if (variant == rules::Variant::mirror) return 1.0;   // spade counts are dealt exactly instead
    if (variant == rules::Variant::suicide && bid == 0) return 1.0;   // often forced by the partner's bid
    if (variant == rules::Variant::whiz && bid > 0) return 1.0;
    const double estimate = EstimateTricks(whole_hand, joker_deuces);
    if (rules::IsNilBid(variant, bid)) {
        // Up to 1.2 estimated tricks a nil is fully believable, then the fit drops fast: an
        // estimate of 2.2 gives exp(-2), about 0.14.
        const double over = std::max(0.0, estimate - 1.2);
        return std::exp(-over * over / 0.5);
    }
    // A bell curve with a spread of 1.6 tricks, the same for overbids and underbids: a bid of 3 on
    // an estimate of 5 misses by 2 and scores about 0.46.
    const double miss = estimate - bid;
    return std::exp(-miss * miss / (2 * 1.6 * 1.6));
}

// Spades a seat must still hold when its bid told their number.
int ExactSpades(const SeatView& view, int seat, const ViewFacts& facts) {
    if (!view.bids[seat]) return -1;
    const int bid = *view.bids[seat];
    const int shown = Count(facts.played_by[seat] & kSpadeMask);
    int told = -1;
    if (view.variant == rules::Variant::mirror) told = bid == rules::kNil ? 0 : bid;
    if (view.variant == rules::Variant::whiz && bid > 0) told = bid;
    if (told < 0) return -1;
    // A seat that told 4 and has shown 1 must hold 3 more. The floor matters because a negative
    // count would be read as free.
    return std::max(0, told - shown);
}

DealRules RulesFor(const SeatView& view, const ViewFacts& facts, bool use_voids) {
    DealRules rules;
    for (int s = 0; s < kSeats; ++s) {
        if (s == view.seat) continue;
        rules.need[s] = facts.hand_sizes[s];
        rules.allowed[s] = use_voids ? ~facts.voids[s] : ~CardMask{0};
        rules.exact_spades[s] = ExactSpades(view, s, facts);
    }
    return rules;
}

// The fits are multiplied, so one badly explained bid pulls the whole deal down. Played cards are
// added back because the bid was made on the full hand; seats still to bid are left out.
double DealWeight(const SeatView& view, const ViewFacts& facts, const std::array<CardMask, kSeats>& hands) {
    double weight = 1.0;
    for (int s = 0; s < kSeats; ++s) {
        if (s == view.seat || !view.bids[s]) continue;
        weight *= BidFit(view.variant, *view.bids[s], hands[s] | facts.played_by[s], view.joker_deuces);
    }
    return weight;
}

// The outcome for `seat` of a round's totals: points ahead of the other side, or, in the last round,
// the game won first and the margin after.
double Outcome(const SeatView& view, const std::array<int, kSeats>& after) {
    const int seat = view.seat;
    double mine = after[seat];
    double theirs = 0;
    double best_other = -1e9;
    if (rules::IsPartnership(view.variant)) {
        theirs = after[rules::NextSeat(seat)];
        best_other = theirs;
    } else {
        // Without partners the margin is against the average of the three others, but winning is
        // judged against the best of them: 100 against 90, 60 and 30 gives a margin of 40 and a
        // best_other of 90.
        for (int s = 0; s < kSeats; ++s) {
            if (s == seat) continue;
            theirs += after[s] / 3.0;
            best_other = std::max(best_other, static_cast<double>(after[s]));
        }
    }
    if (view.round >= view.rounds) {
        const double win = mine > best_other ? 1.0 : mine == best_other ? 0.5 : 0.0;
        // Between two sides, winning by 10 scores 1002.5, a tie 500 and losing by 10 scores -2.5,
        // so the margin mainly separates deals with the same result.
        return 1000.0 * win + 0.25 * (mine - theirs);
    }
    return mine - theirs;
}

// Copies what the table shows, including an unfinished trick. The hands are left out, as they
// differ from deal to deal.
SimRound BaseRound(const SeatView& view) {
    SimRound r;
    r.variant = view.variant;
    r.bag_point = view.bag_point;
    for (int s = 0; s < kSeats; ++s) r.bids[s] = view.bids[s].value_or(0);
    r.tricks = view.tricks;
    r.totals = view.totals;
    r.spades_broken = view.spades_broken;
    r.leader = view.trick.empty() ? view.seat : view.trick.front().seat;
    for (const rules::PlayedCard& p : view.trick) {
        r.trick_seat[r.trick_len] = p.seat;
        r.trick_bit[r.trick_len] = BitOf(p.card);
        ++r.trick_len;
    }
    if (!view.trick.empty()) r.winning = rules::WinningIndex(view.trick);
    return r;
}

bool OverBudget(Clock::time_point start, double cap_ms) {
    // Without a cap the elapsed time is ignored, so the number of samples does not depend on the
    // speed of the machine.
    if (cap_ms <= 0) return false;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() >= cap_ms;
}

// Legal cards with runs of touching cards (no unseen card between them) kept once, as the lowest.
std::vector<Card> Candidates(const std::vector<Card>& legal, CardMask unseen) {
    std::vector<Card> sorted = legal;
    std::sort(sorted.begin(), sorted.end());
    std::vector<Card> out;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (!out.empty() && out.back().suit == sorted[i].suit) {
            const Card prev = sorted[i - 1];
            // The second mask removes the cards from this rank up, leaving the unseen ones
            // strictly between the two. Holding 7, 8 and 10 with the 9 unseen keeps the 7 and the
            // 10. The comparison is with the neighbour in hand, not the last card kept, so a run
            // can be longer than two.
            const CardMask between = Above(unseen, prev) & ~Above(unseen, Card{sorted[i].suit, sorted[i].rank - 1});
            if (prev.suit == sorted[i].suit && between == 0) continue;
        }
        out.push_back(sorted[i]);
    }
    return out;
}

}  // namespace

std::array<CardMask, kSeats> SampleHiddenHands(const SeatView& view, bool use_voids, Rng& rng) {
    const ViewFacts facts = Derive(view);
    std::array<CardMask, kSeats> hands = SampleDeal(RulesFor(view, facts, use_voids), facts.unseen, rng);
    hands[view.seat] = facts.own;
    return hands;
}

Card HardCard(const SeatView& view, const Level& level, Rng& rng) {
    const std::vector<Card> legal = LegalCards(view);
    if (legal.size() == 1) return legal.front();
    const Clock::time_point start = Clock::now();
    const ViewFacts facts = Derive(view);
    const std::vector<Card> candidates = Candidates(legal, facts.unseen);
    if (candidates.size() == 1) return candidates.front();
    const DealRules deal_rules = RulesFor(view, facts, true);
    const SimRound base = BaseRound(view);
    std::vector<double> sums(candidates.size(), 0.0);
    double weights = 0;
    const int samples = std::max(1, level.card_samples);
    for (int i = 0; i < samples; ++i) {
        // The first deal is scored however small the cap is. Time is checked only between deals,
        // so all candidates are compared on the same ones.
        if (i > 0 && OverBudget(start, level.card_ms)) break;
        std::array<CardMask, kSeats> hands = SampleDeal(deal_rules, facts.unseen, rng);
        hands[view.seat] = facts.own;
        // The floor lets a deal that hardly fits the bids count a little; if all weights came out
        // as 0 the sums would tie and the first candidate would win by default.
        const double weight = std::max(1e-6, DealWeight(view, facts, hands));
        weights += weight;
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            SimRound r = base;
            r.hands = hands;
            r.Play(BitOf(candidates[c]));
            PlayOut(r);
            sums[c] += weight * Outcome(view, TotalsAfter(r));
        }
    }
    (void)weights;
    // The candidates share the same total weight, so their sums compare without dividing by it. A
    // near tie stays with the earlier candidate.
    std::size_t best = 0;
    for (std::size_t c = 1; c < candidates.size(); ++c) {
        if (sums[c] > sums[best] + 1e-9) best = c;
    }
    return candidates[best];
}

int HardBid(const SeatView& view, const Level& level, Rng& rng) {
    using rules::Variant;
    if (view.variant == Variant::mirror) return rules::MirrorBid(view.hand);
    const int seat = view.seat;
    const bool partnership = rules::IsPartnership(view.variant);
    const std::optional<int> partner_bid = partnership ? view.bids[rules::PartnerSeat(seat)] : std::optional<int>();
    const rules::BidOptions options = rules::AllowedBids(view.variant, view.hand, partner_bid);
    const std::vector<int> allowed = options.List();
    if (allowed.empty()) return EasyBid(view);
    if (allowed.size() == 1) return allowed.front();
    const Clock::time_point start = Clock::now();

    const int estimate = static_cast<int>(std::lround(EstimateTricks(view.hand, view.joker_deuces)));
    std::vector<int> candidates;
    for (int bid : allowed) {
        const bool nil = rules::IsNilBid(view.variant, bid);
        // An estimate of 4 keeps the bids from 2 to 7. Nil is tried whatever the estimate, and a
        // list of up to four bids is kept whole.
        if (allowed.size() <= 4 || nil || (bid >= estimate - 2 && bid <= estimate + 3)) candidates.push_back(bid);
    }
    if (candidates.empty()) candidates = allowed;

    // The bidding order: the first bidder leads the first trick; the seats without a bid come after this one.
    int leader = seat;
    // Walks back until a seat without a bid: for seat 2, with bids from seats 1 and 0 but none
    // from 3, the leader is 0. Adding kSeats keeps the remainder from going negative.
    for (int k = 1; k < kSeats; ++k) {
        const int before = (seat + kSeats - k) % kSeats;
        if (!view.bids[before]) break;
        leader = before;
    }
    // Kept in bidding order, because each simulated bidder below sees the bids made before its
    // own.
    std::vector<int> later;
    for (int k = 1; k < kSeats; ++k) {
        const int after = (seat + k) % kSeats;
        if (!view.bids[after]) later.push_back(after);
    }

    ViewFacts facts = Derive(view);
    const DealRules deal_rules = RulesFor(view, facts, false);
    std::vector<double> sums(candidates.size(), 0.0);
    const int samples = std::max(1, level.bid_samples);
    SeatView other;
    other.variant = view.variant;
    other.joker_deuces = view.joker_deuces;
    other.bag_point = view.bag_point;
    other.round = view.round;
    other.rounds = view.rounds;
    other.totals = view.totals;
    for (int i = 0; i < samples; ++i) {
        if (i > 0 && OverBudget(start, level.bid_ms)) break;
        std::array<CardMask, kSeats> hands = SampleDeal(deal_rules, facts.unseen, rng);
        hands[seat] = facts.own;
        // Only the bids really made enter the weight, so it is the same for every candidate bid.
        const double weight = std::max(1e-6, DealWeight(view, facts, hands));
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            // Starts again from the real bids for each candidate; otherwise the later seats would
            // see bids simulated for the previous one.
            other.bids = view.bids;
            other.bids[seat] = candidates[c];
            for (int s : later) {
                other.seat = s;
                other.hand = CardsOf(hands[s]);
                other.bids[s] = EasyBid(other);
            }
            SimRound r;
            r.variant = view.variant;
            r.bag_point = view.bag_point;
            r.hands = hands;
            for (int s = 0; s < kSeats; ++s) r.bids[s] = other.bids[s].value_or(0);
            r.totals = view.totals;
            r.leader = leader;
            PlayOut(r);
            sums[c] += weight * Outcome(view, TotalsAfter(r));
        }
    }
    std::size_t best = 0;
    for (std::size_t c = 1; c < candidates.size(); ++c) {
        if (sums[c] > sums[best] + 1e-9) best = c;
    }
    return candidates[best];
}

}  // namespace bots
