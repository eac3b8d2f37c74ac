/*
 * Checks the economy's calculations with fixed inputs and no client, screen or clock: wheel
 * geometry, time texts, date stamps, the order form, paging and colours. The wheel functions are
 * checked as a chain: AnglePerItem gives the sector width, SpinTurn turns a sector into a
 * rotation, and LandedSector must read the same sector back. The tests share no state and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include "client/economy/EconomyRules.h"

namespace client::economy {
namespace {

TEST(Wheel, EverySpinLandsExactlyOnTheServersSectorFromRest) {
    const int n = 12;
    const int angle = AnglePerItem(n);
    ASSERT_EQ(angle, 30);
    // Covers each sector with 20 to 24 full turns. For sector 3 and 20 turns the rotation is 7200
    // + 270 = 7470 degrees, and reading it back must give 3 again.
    for (int k = 0; k < n; ++k) {
        for (int r = 20; r <= 24; ++r) {
            const double turn = SpinTurn(angle, n, k, r);
            EXPECT_EQ(LandedSector(turn, angle, n), k) << "k " << k << " r " << r;
            // r full turns and the offset to k, less than one more turn.
            EXPECT_GE(turn, 360.0 * r);
            EXPECT_LE(turn, 360.0 * (r + 1));
        }
    }
    EXPECT_DOUBLE_EQ(SpinTurn(angle, n, 0, 20), 360.0 + 360.0 * 20);   // sector 0: back to 0 after r + 1 turns
    // With no full turns the offset alone is left: 360 - 3 * 30 = 270.
    EXPECT_DOUBLE_EQ(SpinTurn(angle, n, 3, 0), 270.0);
    // 360 / 7 is about 51.43 and the fraction is dropped, so seven such sectors cover 357 degrees.
    EXPECT_EQ(AnglePerItem(7), 51);   // whole numbers, as the wheel fixes it
}

// Both ends are compared exactly, and input beyond 1 holds at 1. In between, each of the hundred
// steps must be strictly greater than the one before, so a flat stretch fails as well as a dip.
TEST(Wheel, TheCurveRisesFromZeroToOne) {
    EXPECT_EQ(SpinCurve(0.0), 0.0);
    EXPECT_EQ(SpinCurve(1.0), 1.0);
    EXPECT_EQ(SpinCurve(1.5), 1.0);
    double last = 0.0;
    for (int i = 1; i <= 100; ++i) {
        const double v = SpinCurve(i / 100.0);
        EXPECT_GT(v, last);
        last = v;
    }
}

// The countdown shows hours from 3600 seconds on. The age text leaves out units that are zero, and
// "Ago" comes with the seconds, so 60 gives "1 Minute " with a trailing space and 245 gives 4
// minutes 5 seconds. Zero still prints its seconds.
TEST(Texts, CountdownAndAgeTextsFollowTheirFormats) {
    struct Case {
        long long seconds;
        const char* countdown;
        const char* age;
    };
    const Case cases[] = {
        {0, "00:00", "0 Second Ago"},
        {59, "00:59", "59 Second Ago"},
        {60, "01:00", "1 Minute "},
        {245, "04:05", "4 Minute 5 Second Ago"},
        {3600, "01:00:00", "1 Hour "},
        {2 * 3600 + 5 * 60, "02:05:00", "2 Hour 5 Minute "},
        {25 * 3600 + 1, "01:00:01", "1 Hour 1 Second Ago"},   // whole days are dropped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatCollectSpan(c.seconds), c.countdown) << c.seconds;
        EXPECT_EQ(AgeText(c.seconds), c.age) << c.seconds;
    }
}

// The first 19 characters are needed and the separator may be T or a space. The third bad stamp
// has 18 characters; the later ones fail on month 13, a letter in the year and hour 25.
TEST(Texts, ServerStampsAreReadByPositionAsUtc) {
    EXPECT_EQ(ParseUtcStamp("2024-05-01T10:20:30.000Z"), 1714558830);
    EXPECT_EQ(ParseUtcStamp("2024-05-01 10:20:30"), 1714558830);   // anything after position 18 ignored
    EXPECT_EQ(ParseUtcStamp("1970-01-01T00:00:00"), 0);
    EXPECT_EQ(ParseUtcStamp("2000-02-29T23:59:59Z"), 951868799);
    for (const char* bad : {"", "2024-05-01", "2024-05-01T10:20:3", "2024-13-01T10:20:30", "20x4-05-01T10:20:30",
                            "2024-05-01T25:20:30"}) {
        EXPECT_FALSE(ParseUtcStamp(bad).has_value()) << bad;
    }
}

TEST(Shop, TheFormStopsAtTheFirstEmptyFieldInOrder) {
    const ShopForm full{"Riley", "Ireland", "1 Main St", "Cork", "Munster", "T12", "+353 1"};
    EXPECT_FALSE(CheckShopForm(full).has_value());
    // The order of this table is the order in which the form is checked, so it has to follow
    // CheckShopForm.
    const std::pair<std::string ShopForm::*, const char*> order[] = {
        {&ShopForm::full_name, "Please enter fullname!"}, {&ShopForm::country, "Please enter country!"},
        {&ShopForm::address, "Please enter address!"},    {&ShopForm::city, "Please enter city!"},
        {&ShopForm::state, "Please enter state!"},        {&ShopForm::postal_code, "Please enter postal code!"},
        {&ShopForm::telephone, "Please enter telephone!"},
    };
    for (std::size_t i = 0; i < std::size(order); ++i) {
        ShopForm form = full;
        // Odd positions get spaces and even ones an empty string, so a field of blanks counts as
        // empty too.
        form.*order[i].first = i % 2 ? "   " : "";
        // Every later field empty too: the first one is reported.
        for (std::size_t j = i + 1; j < std::size(order); ++j) form.*order[j].first = "";
        EXPECT_EQ(CheckShopForm(form), order[i].second);
    }
}

TEST(Shop, PagingAndColours) {
    // The last argument is the last page number, not a page count: 4 is a valid page and "next"
    // stops there. An unknown direction keeps the page.
    EXPECT_EQ(PageAfter("next", 4, 4), 4);
    EXPECT_EQ(PageAfter("next", 3, 4), 4);
    EXPECT_EQ(PageAfter("prev", 0, 4), 0);
    EXPECT_EQ(PageAfter("other", 2, 4), 2);
    EXPECT_DOUBLE_EQ(PageScroll(2, 4), 0.5);
    // With a single page the last page is 0, and the result is 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(PageScroll(0, 0), 0.0);
    EXPECT_EQ(PageAfterSwipe(-150, 1, 4), 1);   // a short swipe springs back
    // A leftward, negative swipe goes forward. The limit lies between 150 and 250, and the result
    // still stays within the pages.
    EXPECT_EQ(PageAfterSwipe(-250, 1, 4), 2);
    EXPECT_EQ(PageAfterSwipe(250, 1, 4), 0);
    EXPECT_EQ(PageAfterSwipe(-250, 0, 0), 0);
    EXPECT_EQ(ParseHtmlColour("#FF0000"), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    // Three digits are doubled, so 0f0 reads as 00ff00. Alpha is 255 unless eight digits supply
    // it.
    EXPECT_EQ(ParseHtmlColour("#0f0"), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(ParseHtmlColour("#11223344"), (std::array<std::uint8_t, 4>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(ParseHtmlColour("Blue"), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    for (const char* bad : {"", "#", "#12345", "#GGGGGG", "FF0000", "bluish"}) EXPECT_FALSE(ParseHtmlColour(bad)) << bad;
}

}  // namespace
}  // namespace client::economy
