// The rules-of-thumb player: the legacy player's counting, mended where it gave games away.
//   - Nil defence: it never overtakes a live opponent nil's card that is taking the trick when a lower
//     card also loses, plays low in front of a nil still to play, and leads low to set a nil.
//   - Nil cover: it takes its nil partner's tricks away and plays high in front of the partner.
//   - Seat-aware play: in second seat it keeps a card that two unseen cards can beat (second hand low),
//     it never trumps a partner's sure winner and keeps its trumps instead of taking bags.
//   - Bids look at the other bids, the partner's nil and the bags already carried.
#pragma once

#include "bots/SeatView.h"

namespace bots {

rules::Card EasyCard(const SeatView& view);
int EasyBid(const SeatView& view);

}  // namespace bots
