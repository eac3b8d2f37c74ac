// The baseline player the other levels are measured against in the arena. It wins as cheaply as it can,
// covers its partner's nil, ducks bags near the penalty and bids by counting likely tricks; it does not
// defend against an opponent's nil and does not look at the seats still to play.
#pragma once

#include "bots/SeatView.h"

namespace bots {

rules::Card LegacyCard(const SeatView& view);
int LegacyBid(const SeatView& view);

}  // namespace bots
