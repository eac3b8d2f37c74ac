/*
 * Turns the public record of a round into facts about the hands. WithSeats rebuilds who played
 * each card from the first leader and the order of play. Derive walks the finished tricks and then
 * the open one, noting shown voids, played cards, unseen cards and hand sizes. The remaining
 * functions answer questions about nil bids and legal cards from the same view.
 */
#include "bots/SeatView.h"

#include <algorithm>

namespace bots {

// With first_leader 2 the first four cards go to seats 2, 3, 0 and 1; if seat 0 wins, the fifth
// card is seat 0's. A trailing unfinished trick gets its seats too.
std::vector<rules::PlayedCard> WithSeats(int first_leader, std::span<const rules::Card> plays) {
    std::vector<rules::PlayedCard> out;
    out.reserve(plays.size());
    int leader = first_leader;
    for (std::size_t i = 0; i < plays.size(); ++i) {
        const std::size_t in_trick = i % rules::kSeats;
        out.push_back({(leader + static_cast<int>(in_trick)) % rules::kSeats, plays[i]});
        if (in_trick == rules::kSeats - 1) {
            // The subspan covers the last four cards in out: at i = 7 it starts at index 4.
            leader = rules::TrickWinner(std::span<const rules::PlayedCard>(out).subspan(i + 1 - rules::kSeats));
        }
    }
    return out;
}

namespace {

void NoteTrick(std::span<const rules::PlayedCard> trick, bool spades_broken_before, ViewFacts& facts) {
    if (trick.empty()) return;
    const rules::Suit led = trick.front().card.suit;
    // A spade led before spades were broken shows a hand of nothing but spades.
    if (led == rules::kSpades && !spades_broken_before) {
        facts.voids[trick.front().seat] |= ~kSpadeMask;
    }
    for (const rules::PlayedCard& p : trick) {
        if (p.seat < 0 || p.seat >= rules::kSeats) continue;
        // Failing to follow suit proves the seat has no card of the led suit left.
        if (p.card.suit != led) facts.voids[p.seat] |= SuitMask(led);
    }
}

}  // namespace

ViewFacts Derive(const SeatView& view) {
    ViewFacts facts;
    facts.own = MaskOf(view.hand);
    CardMask seen = facts.own;
    int done = 0;
    for (int t : view.tricks) done += t;
    // A history that starts late says nothing about when spades were broken: treat them as broken.
    const bool complete = view.history.size() == static_cast<std::size_t>(rules::kSeats * done);
    bool broken = !complete;
    // Leaves out a trailing group of fewer than four cards, which could not be read as a trick.
    const std::size_t full = view.history.size() - view.history.size() % rules::kSeats;
    for (std::size_t start = 0; start < full; start += rules::kSeats) {
        const auto trick = std::span<const rules::PlayedCard>(view.history).subspan(start, rules::kSeats);
        // Must come before the loop that updates broken, because a spade lead is judged by the
        // state before its trick.
        NoteTrick(trick, broken, facts);
        for (const rules::PlayedCard& p : trick) {
            if (p.card.suit == rules::kSpades) broken = true;
        }
    }
    NoteTrick(view.trick, broken, facts);
    for (const auto* list : {&view.history, &view.trick}) {
        for (const rules::PlayedCard& p : *list) {
            seen |= MaskOf(p.card);
            if (p.seat >= 0 && p.seat < rules::kSeats) facts.played_by[p.seat] |= MaskOf(p.card);
        }
    }
    facts.unseen = MaskOf(rules::Deck(view.joker_deuces)) & ~seen;
    for (int s = 0; s < rules::kSeats; ++s) {
        bool in_open = false;
        for (const rules::PlayedCard& p : view.trick) in_open = in_open || p.seat == s;
        // One card is gone per finished trick, plus one if the seat has already played to the open
        // trick. The count uses the tricks taken, not the history, so a late-starting history does
        // not distort it.
        facts.hand_sizes[s] = std::max(0, rules::kHandSize - done - (in_open ? 1 : 0));
    }
    // The view holds the deciding seat's hand itself, so the real count replaces the estimate, and
    // voids inferred from its plays are dropped.
    facts.hand_sizes[view.seat] = static_cast<int>(view.hand.size());
    facts.voids[view.seat] = 0;
    return facts;
}

bool IsNilSeat(const SeatView& view, int seat) {
    // A seat that has not bid yet is not a nil seat.
    return view.bids[seat] && rules::IsNilBid(view.variant, *view.bids[seat]);
}

bool IsLiveNil(const SeatView& view, int seat) { return IsNilSeat(view, seat) && view.tricks[seat] == 0; }

std::vector<rules::Card> LegalCards(const SeatView& view) {
    std::vector<rules::Card> legal = rules::LegalPlays(view.hand, rules::LedSuit(view.trick), view.spades_broken);
    if (legal.empty()) legal = view.hand;
    return legal;
}

}  // namespace bots
