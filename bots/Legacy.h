// The earlier computer player, unchanged in its choices: the baseline the other levels are measured
// against. It wins as cheaply as it can, covers its partner's nil, ducks bags near the penalty and bids
// by counting likely tricks. It does not defend against an opponent's nil.
#pragma once

#include "bots/SeatView.h"

namespace bots {

rules::Card LegacyCard(const SeatView& view);
int LegacyBid(const SeatView& view);

}  // namespace bots
