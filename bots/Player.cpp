/*
 * Routes a decision to the policy named by the level. The random policy draws uniformly from the
 * moves the rules list for the view, while the others hand the view on to their own module. Only
 * the random and hard policies are given the generator, so the other two leave its sequence
 * untouched.
 */
#include "bots/Player.h"

#include "bots/Easy.h"
#include "bots/Hard.h"
#include "bots/Legacy.h"

namespace bots {

rules::Card ChooseCard(const SeatView& view, const Level& level, Rng& rng) {
    switch (level.policy) {
        case Policy::random: {
            const std::vector<rules::Card> legal = LegalCards(view);
            // Needs a non-empty hand, since an empty list has no element to pick.
            return legal[rng.Below(static_cast<std::uint32_t>(legal.size()))];
        }
        case Policy::legacy: return LegacyCard(view);
        case Policy::easy: return EasyCard(view);
        case Policy::hard: return HardCard(view, level, rng);
    }
    // Reached when the policy holds a value outside the cases above.
    return EasyCard(view);
}

int ChooseBid(const SeatView& view, const Level& level, Rng& rng) {
    if (view.variant == rules::Variant::mirror) return rules::MirrorBid(view.hand);
    switch (level.policy) {
        case Policy::random: {
            const std::optional<int> partner_bid =
                rules::IsPartnership(view.variant) ? view.bids[rules::PartnerSeat(view.seat)] : std::optional<int>();
            const std::vector<int> allowed = rules::AllowedBids(view.variant, view.hand, partner_bid).List();
            // With no allowed bid there is nothing to draw from, so the legacy bid stands in.
            if (allowed.empty()) return LegacyBid(view);
            return allowed[rng.Below(static_cast<std::uint32_t>(allowed.size()))];
        }
        case Policy::legacy: return LegacyBid(view);
        case Policy::easy: return EasyBid(view);
        case Policy::hard: return HardBid(view, level, rng);
    }
    return EasyBid(view);
}

}  // namespace bots
