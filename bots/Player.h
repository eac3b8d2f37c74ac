// The computer player shared by the server's computer seats and the client's autoplay.
//
// Each decision is a function of what one seat may see (SeatView), the level and a seeded generator.
// Both return a move the rules accept for the view: a legal card for a non-empty hand, a bid the variant
// allows (nil included; the mirror bid on mirror tables).
#pragma once

#include "bots/Level.h"
#include "bots/Rng.h"
#include "bots/SeatView.h"

namespace bots {

rules::Card ChooseCard(const SeatView& view, const Level& level, Rng& rng);
int ChooseBid(const SeatView& view, const Level& level, Rng& rng);

}  // namespace bots
