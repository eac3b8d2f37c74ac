// A seat's view written out by hand for decision tests.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "bots/SeatView.h"
#include "tests/rules/TestCards.h"

namespace bots::test {

using rules::test::C;
using rules::test::Hand;

inline std::vector<rules::PlayedCard> Plays(std::initializer_list<std::pair<int, const char*>> plays) {
    std::vector<rules::PlayedCard> out;
    for (const auto& [seat, name] : plays) out.push_back({seat, C(name)});
    return out;
}

// Seat 0's view; `history` holds finished tricks of four.
inline SeatView View(std::vector<rules::Card> hand, std::vector<rules::PlayedCard> trick, std::array<std::optional<int>, 4> bids,
                     std::array<int, 4> tricks = {}, std::vector<rules::PlayedCard> history = {}) {
    // Fields not assigned below, the variant among them, keep SeatView's defaults; a test that
    // needs another value sets it on the returned view.
    SeatView view;
    view.seat = 0;
    view.hand = std::move(hand);
    view.trick = std::move(trick);
    view.bids = bids;
    view.tricks = tricks;
    view.history = std::move(history);
    // Broken spades are derived from finished tricks and the open one alike: an open trick holding
    // just "k-4" sets the flag. Replacing the trick or history afterwards does not recompute it.
    for (const auto* list : {&view.history, &view.trick}) {
        for (const rules::PlayedCard& p : *list) view.spades_broken = view.spades_broken || p.card.suit == rules::kSpades;
    }
    return view;
}

}  // namespace bots::test
