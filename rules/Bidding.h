// The table variants and the bids each allows.
//
// A bid is a number of tricks 0..13, or -1 (kNil) for a nil bid. Which bids are allowed depends on the
// variant, the bidder's hand and, in partnerships, the partner's bid so far. The rules are the bid panel's:
//   normal   every number except 0 when holding the ace of spades ("k-14") and except 13 without it; the
//            partners' bids together never exceed 13; nil (-1) is always allowed.
//   solo     every number except 0 with the ace of spades and except 13 without it; no nil.
//   mirror   nobody chooses: the server bids the number of spades held, nil when there are none.
//   whiz     exactly the number of spades held, or 0 (nil) when not holding the ace of spades.
//   suicide  one partner bids 0 (nil) and the other at least 4: after a partner's non-zero bid only 0,
//            after a partner's 0 only 4..13, first of the two 0 or 4..13 (only 4..13 with the ace).
// In whiz and suicide the bid 0 is the nil bid and is scored as nil; in normal and solo a bid of 0 is a
// contract for no tricks (see Scoring.h).
#pragma once

#include <bitset>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "rules/Card.h"

namespace rules {

enum class Variant : int { normal = 0, solo = 1, mirror = 2, whiz = 3, suicide = 4 };

std::string_view VariantName(Variant variant);                    // "normal", "solo", ...
std::optional<Variant> ParseVariant(std::string_view name);       // exact lower-case names only
constexpr bool IsPartnership(Variant variant) { return variant != Variant::solo; }

constexpr int kNil = -1;
constexpr int kMaxBid = kHandSize;

struct BidOptions {
    std::bitset<kMaxBid + 1> numbers;   // bit n: the bid n is allowed
    bool nil = false;                   // the bid -1 is allowed
    bool server_bids = false;           // mirror: the server bids for everybody, no bid is accepted

    bool Allows(int bid) const;
    std::vector<int> List() const;      // allowed bids ascending, -1 first when allowed
};

// `partner_bid`: the partner's bid this round, nullopt while the partner has not bid (ignored in solo).
BidOptions AllowedBids(Variant variant, std::span<const Card> hand, std::optional<int> partner_bid);

bool IsNilBid(Variant variant, int bid);   // -1 anywhere; 0 in whiz and suicide
int MirrorBid(std::span<const Card> hand);   // the number of spades, or kNil for none

}  // namespace rules
