/*
 * Works out which bids a player may make from the variant, the hand and the partner's bid, and
 * maps variants to and from their names. AllowedBids fills a BidOptions, which Allows and List
 * then read. In mirror no bid is open to choice and MirrorBid supplies it.
 */
#include "rules/Bidding.h"

namespace rules {

namespace {

bool HoldsAceOfSpades(std::span<const Card> hand) { return Holds(hand, Card{kSpades, kAce}); }

}  // namespace

std::string_view VariantName(Variant variant) {
    switch (variant) {
        case Variant::normal: return "normal";
        case Variant::solo: return "solo";
        case Variant::mirror: return "mirror";
        case Variant::whiz: return "whiz";
        case Variant::suicide: return "suicide";
    }
    return "normal";
}

std::optional<Variant> ParseVariant(std::string_view name) {
    // Matching goes through VariantName, so both directions share one spelling; a new variant has
    // to join this list and that switch.
    for (Variant v : {Variant::normal, Variant::solo, Variant::mirror, Variant::whiz, Variant::suicide}) {
        if (VariantName(v) == name) return v;
    }
    return std::nullopt;
}

bool BidOptions::Allows(int bid) const {
    if (server_bids) return false;
    if (bid == kNil) return nil;
    // The range check comes first because bitset::test throws on a position past 13.
    return bid >= 0 && bid <= kMaxBid && numbers.test(static_cast<std::size_t>(bid));
}

std::vector<int> BidOptions::List() const {
    std::vector<int> list;
    if (Allows(kNil)) list.push_back(kNil);
    for (int bid = 0; bid <= kMaxBid; ++bid) {
        if (Allows(bid)) list.push_back(bid);
    }
    return list;
}

BidOptions AllowedBids(Variant variant, std::span<const Card> hand, std::optional<int> partner_bid) {
    BidOptions options;
    const bool ace = HoldsAceOfSpades(hand);
    switch (variant) {
        case Variant::normal:
        case Variant::solo: {
            options.numbers.set();
            options.numbers.reset(ace ? 0 : kMaxBid);
            const int partner = variant == Variant::normal && partner_bid ? *partner_bid : 0;
            // Strikes one bid from 13 downwards for each trick the partner bid: after a 5, bids 13
            // to 9 go and 8 is the highest left. A partner's nil (-1) strikes none.
            for (int top = 0; top < partner && top <= kMaxBid; ++top) options.numbers.reset(kMaxBid - top);
            options.nil = variant == Variant::normal;
            break;
        }
        case Variant::mirror:
            options.server_bids = true;
            break;
        case Variant::whiz:
            if (!ace) options.numbers.set(0);
            // Three spades without the ace allow 0 and 3; no spades at all leave only 0.
            options.numbers.set(static_cast<std::size_t>(CountSuit(hand, kSpades)));
            break;
        case Variant::suicide:
            if (!partner_bid) {
                for (int bid = 4; bid <= kMaxBid; ++bid) options.numbers.set(bid);
                if (!ace) options.numbers.set(0);
            } else if (*partner_bid == 0) {
                for (int bid = 4; bid <= kMaxBid; ++bid) options.numbers.set(bid);
            } else {
                options.numbers.set(0);
            }
            break;
    }
    return options;
}

bool IsNilBid(Variant variant, int bid) {
    if (bid == kNil) return true;
    return bid == 0 && (variant == Variant::whiz || variant == Variant::suicide);
}

int MirrorBid(std::span<const Card> hand) {
    const int spades = CountSuit(hand, kSpades);
    // IsNilBid does not count a 0 as nil in mirror, so an empty suit has to be bid as kNil.
    return spades == 0 ? kNil : spades;
}

}  // namespace rules
