// The gifts players send at the table: the catalogue and what one order costs. The price always comes
// from here, by the gift's catalogue number; the amount a client names is not read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace server::profile {

inline constexpr int kGiftCount = 10;   // the client's gift pictures "gift-0" .. "gift-9"

// 100 chips for the first gift, 200 for the second, ...; nullopt outside the catalogue.
std::optional<std::int64_t> GiftPrice(std::int64_t index);

struct GiftOrder {
    int gift = 0;
    int from = 0;                // the sender's seat
    int to = 0;                  // the seat whose gift button was used (also for "all")
    bool all = false;
    std::vector<int> receivers;  // seats the gift goes to
    std::int64_t total = 0;      // the price times the receivers
};

// Checks an order against the table: `from_seat` is the sender's own seat, `taken` which seats are
// occupied. "one" goes to seat `to`, which must be another occupied seat; "all" goes to every other
// occupied seat and costs the price once per receiver. nullopt with the reason for the player.
std::optional<GiftOrder> PriceGift(std::int64_t gift, const std::string& type, int from_seat, std::int64_t to,
                                   const std::array<bool, 4>& taken, std::string* error);

}  // namespace server::profile
