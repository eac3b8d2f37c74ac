/*
 * Pins down the rules for player names, avatar and gift prices, and gift orders by calling the
 * rule functions directly, with no server or fixture. Refusals come back in different shapes: the
 * name check returns a reason or nothing, the price lookups return an empty result, and the gift
 * order returns an empty result and fills a reason string. The tests share no state, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include "server/game/Table.h"
#include "server/profile/Avatars.h"
#include "server/profile/Gifts.h"
#include "server/profile/Names.h"

namespace server::profile {
namespace {

TEST(PlayerNames, AcceptsOrdinaryNamesAndRefusesTheRestWithAReason) {
    struct Case {
        std::string name;
        bool ok;
    };
    // Length is tried on both sides of each limit: 3 and 16 characters pass, 2 and 17 fail.
    // "Guestly" passes while "Guest1042" fails, so the prefix alone does not reserve a name.
    const Case cases[] = {
        {"Maria", true},
        {"Jo Ann", true},
        {"Zoë_99", true},
        {"abc", true},
        {"sixteen-chars-ok", true},
        {"", false},
        {"ab", false},                        // too short
        {"seventeen-chars-x", false},         // too long
        {" Maria", false},                    // leading blank
        {"Maria ", false},                    // trailing blank
        {"Maria\xC2\xA0", false},             // trailing no-break space
        {"Ma\tria", false},                   // control character
        {"Ma\xE2\x80\x8Bria", false},         // zero-width space
        {"\xE2\x80\xAEMaria", false},         // right-to-left override
        {"Mar\xEF\xBB\xBFia", false},         // byte order mark inside
        {"Ma\xC0\xAFria", false},             // overlong UTF-8
        {"Ma\xFFria", false},                 // not UTF-8
        {"leo", false},                       // a computer player's name, any case
        {"ZOE", false},
        {"Guest1042", false},                 // the form new guests get
        {"Guestly", true},
    };
    for (const Case& c : cases) {
        const auto why = CheckPlayerName(c.name, ComputerPlayerNames());
        // No reason means accepted, hence the negation before comparing with ok.
        EXPECT_EQ(!why.has_value(), c.ok) << "'" << c.name << "': " << why.value_or("accepted");
        if (why) {
            EXPECT_FALSE(why->empty());
        }
    }
}

TEST(Catalogues, PricesFollowThePosition) {
    EXPECT_EQ(AvatarPrice(0), 100);
    // Position i costs 100 * (i + 1); one step past either end has no price.
    EXPECT_EQ(AvatarPrice(kAvatarCount - 1), 100 * kAvatarCount);
    EXPECT_FALSE(AvatarPrice(-1));
    EXPECT_FALSE(AvatarPrice(kAvatarCount));
    EXPECT_EQ(GiftPrice(0), 100);
    EXPECT_EQ(GiftPrice(3), 400);
    EXPECT_FALSE(GiftPrice(kGiftCount));
}

TEST(GiftOrders, OneGoesToTheTargetAndAllToEveryOtherTakenSeatAtThePriceEach) {
    const std::array<bool, 4> full{true, true, true, true};
    std::string why;
    auto one = PriceGift(2, "one", 0, 3, full, &why);
    ASSERT_TRUE(one) << why;
    EXPECT_EQ(one->receivers, std::vector<int>{3});
    EXPECT_EQ(one->total, 300);

    // Seat 1 sends gift 2, at 300 each, to the three other seats: 900. The order still carries
    // seat 3 as its target although everyone receives.
    auto all = PriceGift(2, "all", 1, 3, full, &why);
    ASSERT_TRUE(all) << why;
    EXPECT_EQ(all->receivers, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(all->total, 900);
    EXPECT_EQ(all->to, 3);

    // With only seats 0 and 2 taken, a gift to all from seat 0 reaches one player and costs 100.
    const std::array<bool, 4> two{true, false, true, false};
    auto fewer = PriceGift(0, "all", 0, 2, two, &why);
    ASSERT_TRUE(fewer);
    EXPECT_EQ(fewer->total, 100);

    struct Refused {
        std::int64_t gift;
        const char* type;
        int from;
        std::int64_t to;
    };
    // The last row has a valid gift, type and sender, so it is the empty seat 1 that refuses it.
    for (const Refused& r : {Refused{10, "one", 0, 1}, Refused{-1, "one", 0, 1}, Refused{0, "some", 0, 1},
                             Refused{0, "one", -1, 1}, Refused{0, "one", 0, 0}, Refused{0, "one", 0, 4},
                             Refused{0, "one", 0, 1}}) {
        // Cleared per row, so a reason left by the previous row cannot satisfy the check below.
        why.clear();
        EXPECT_FALSE(PriceGift(r.gift, r.type, r.from, r.to, two, &why)) << r.gift << r.type << r.from << r.to;
        EXPECT_FALSE(why.empty());
    }
}

}  // namespace
}  // namespace server::profile
