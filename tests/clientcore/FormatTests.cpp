// Chip amount text, capitalisation, the Bezier path and hex colours.
#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "client/core/GSHelpers.h"
#include "client/core/NumberFormat.h"

using client::Color;
using client::GSHelpers;
using client::Vector3;

// The sign is dropped and the size of the amount picks the form: from 10,000,000 it is divided
// into crores, from 100,000 into lakhs, and below that it is only grouped by thousands. For
// example 12,345,678 / 10,000,000 = 1.2345678, shown as "1.23 Cr". The unit is chosen before
// rounding, which is why 9,999,999 gives "100.00 Lac". The smallest long long is included because
// its magnitude does not fit in a long long.
TEST(FormatNumber, LakhAndCroreWithGrouping) {
    const std::pair<long long, const char*> cases[] = {
        {12'345'678, "1.23 Cr"}, {15'000'000'000, "1,500.00 Cr"}, {250'000, "2.50 Lac"}, {100'000, "1.00 Lac"},
        {99'999, "99,999"}, {-5'000, "5,000"}, {0, "0"}, {999, "999"}, {1'000, "1,000"},
        {1'234'500, "12.35 Lac"},       // exact half rounds away from zero
        {9'999'999, "100.00 Lac"},      // below a crore stays in lakh even when it rounds up
        {99'999'999, "10.00 Cr"}, {10'000'000, "1.00 Cr"}, {-250'000, "2.50 Lac"},
        {std::numeric_limits<long long>::min(), "922,337,203,685.48 Cr"},
    };
    for (auto [amount, text] : cases) EXPECT_EQ(GSHelpers::FormatNumber(amount), text) << amount;
}

// The double version rounds to a whole amount before grouping, so 1234.6 becomes "1,235". Infinity
// has no digits to show and yields "0".
TEST(FormatNumber, FractionalAmountsRound) {
    EXPECT_EQ(client::NumberFormat::FormatNumber(1234.6), "1,235");
    EXPECT_EQ(client::NumberFormat::FormatNumber(123456.0), "1.23 Lac");
    EXPECT_EQ(client::NumberFormat::FormatNumber(1e300), client::NumberFormat::FormatNumber(1e300));   // no throw, stable
    EXPECT_EQ(client::NumberFormat::FormatNumber(std::numeric_limits<double>::infinity()), "0");
}

// Only an ASCII first letter changes. Empty text, a leading digit and the two-byte UTF-8 letter in
// the last row come back byte for byte, since altering one byte of that letter would change or
// break it.
TEST(FirstLetterToUpper, UpperCasesOnlyTheFirstLetter) {
    const std::pair<const char*, const char*> cases[] = {
        {"a", "A"}, {"abc", "Abc"}, {"", ""}, {"Z", "Z"}, {"aBC", "ABC"}, {"1x", "1x"}, {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}};
    for (auto [in, out] : cases) EXPECT_EQ(GSHelpers::FirstLetterToUpper(in), out) << in;
}

TEST(Bezier, PointFollowsTheCubicFormula) {
    const Vector3 p0{0, 0, 0}, p1{0, 1, 0}, p2{1, 1, 2}, p3{1, 0, 4};
    // t = 0.5: weights 1/8, 3/8, 3/8, 1/8.
    const Vector3 mid = GSHelpers::CalculateBezierPoint(0.5f, p0, p1, p2, p3);
    // Each coordinate is the weighted sum of the four points. For z this is 3/8 * 2 + 1/8 * 4 =
    // 1.25.
    EXPECT_FLOAT_EQ(mid.x, 0.5f);
    EXPECT_FLOAT_EQ(mid.y, 0.75f);
    EXPECT_FLOAT_EQ(mid.z, 1.25f);
    // t = 0.25: weights 27/64, 27/64, 9/64, 1/64.
    const Vector3 quarter = GSHelpers::CalculateBezierPoint(0.25f, p0, p1, p2, p3);
    EXPECT_FLOAT_EQ(quarter.x, 10.0f / 64);
    EXPECT_FLOAT_EQ(quarter.y, 36.0f / 64);
    // The same sum at t = 0.25: 9/64 * 2 + 1/64 * 4 = 22/64.
    EXPECT_FLOAT_EQ(quarter.z, 22.0f / 64);
}

TEST(Bezier, CurveSamplesEvenlyFromFirstToLastControlPoint) {
    const std::vector<Vector3> control{{-3, 1, 0}, {0, 5, 0}, {2, 5, 0}, {7, -2, 0}};
    // Two samples is the smallest count that has both ends, and they must equal the outer control
    // points exactly, not just nearly.
    const auto two = GSHelpers::AddCurve(control, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], control[0]);
    EXPECT_EQ(two[1], control[3]);

    const auto twenty = GSHelpers::AddCurve(control, 20);
    ASSERT_EQ(twenty.size(), 20u);
    EXPECT_EQ(twenty.front(), control[0]);
    EXPECT_EQ(twenty.back(), control[3]);
    // With n samples, sample i lies at t = i / (n - 1), so index 5 of 20 is at 5/19 and not 5/20.
    // Dividing by n would leave the curve short of its last control point.
    const Vector3 fifth = GSHelpers::CalculateBezierPoint(5.0f / 19, control[0], control[1], control[2], control[3]);
    EXPECT_FLOAT_EQ(twenty[5].x, fifth.x);
    EXPECT_FLOAT_EQ(twenty[5].y, fifth.y);

    EXPECT_TRUE(GSHelpers::AddCurve({{0, 0, 0}, {1, 1, 1}}, 5).empty());   // too few control points
    EXPECT_TRUE(GSHelpers::AddCurve(control, 0).empty());
}

// The digits are read as red, green, blue, alpha, in either letter case and with an optional
// leading "#". "#00000080" is therefore black with alpha 0x80. "+1FFFFFF" has eight characters,
// but a sign is not a hex digit, so it falls back to white like the rows of the wrong length.
TEST(HexToColor, YieldsTheColourTheDigitsSpell) {
    const std::pair<const char*, Color> cases[] = {
        {"FFFFFFFF", Color::White()},
        {"BABABAFF", Color::FromRgba8(0xBA, 0xBA, 0xBA, 0xFF)},
        {"A7FFBDFF", Color::FromRgba8(0xA7, 0xFF, 0xBD, 0xFF)},
        {"ffffaaff", Color::FromRgba8(0xFF, 0xFF, 0xAA, 0xFF)},
        {"#00000080", Color::FromRgba8(0, 0, 0, 0x80)},
        // Not eight hex digits: the neutral tint.
        {"FFF", Color::White()}, {"", Color::White()}, {"GGGGGGGG", Color::White()}, {"00FF00FF00", Color::White()}, {"+1FFFFFF", Color::White()},
    };
    for (const auto& [hex, colour] : cases) {
        const Color got = GSHelpers::HexToColor(hex);
        // Channels are compared one by one with float tolerance, and the hex text names the
        // failing row.
        EXPECT_FLOAT_EQ(got.r, colour.r) << hex;
        EXPECT_FLOAT_EQ(got.g, colour.g) << hex;
        EXPECT_FLOAT_EQ(got.b, colour.b) << hex;
        EXPECT_FLOAT_EQ(got.a, colour.a) << hex;
    }
}
