/*
 * Turns a gift request into a priced order or a refusal, from the arguments alone and without any
 * state. The receivers are settled first, because the total is the price times their number.
 */
#include "server/profile/Gifts.h"

namespace server::profile {

std::optional<std::int64_t> GiftPrice(std::int64_t index) {
    if (index < 0 || index >= kGiftCount) return std::nullopt;
    return 100 * (index + 1);
}

std::optional<GiftOrder> PriceGift(std::int64_t gift, const std::string& type, int from_seat, std::int64_t to,
                                   const std::array<bool, 4>& taken, std::string* error) {
    const auto fail = [&](const char* why) -> std::optional<GiftOrder> {
        if (error) *error = why;
        return std::nullopt;
    };
    const auto price = GiftPrice(gift);
    if (!price) return fail("There is no such gift.");
    if (type != "one" && type != "all") return fail("A gift goes to one player or to all.");
    if (from_seat < 0 || from_seat >= 4) return fail("Only a seated player can send a gift.");
    // The range test stands before the lookup in `taken`, since `to` may be any number and would
    // otherwise index outside the array.
    const bool target_ok = to >= 0 && to < 4 && taken[static_cast<std::size_t>(to)] && to != from_seat;
    GiftOrder order;
    order.gift = static_cast<int>(gift);
    order.from = from_seat;
    order.all = type == "all";
    if (order.all) {
        // `to` only says whose button opened the picker; it need not be a valid target.
        order.to = target_ok ? static_cast<int>(to) : from_seat;
        for (int seat = 0; seat < 4; ++seat) {
            if (seat != from_seat && taken[static_cast<std::size_t>(seat)]) order.receivers.push_back(seat);
        }
        if (order.receivers.empty()) return fail("There is nobody else at the table.");
    } else {
        if (!target_ok) return fail("That player is not at your table.");
        order.to = static_cast<int>(to);
        order.receivers.push_back(order.to);
    }
    // Gift 2 costs 300; sent to all from seat 0 with seats 0, 1 and 3 taken, it has receivers 1
    // and 3 and a total of 600.
    order.total = *price * static_cast<std::int64_t>(order.receivers.size());
    return order;
}

}  // namespace server::profile
