/*
 * Holds one encoder against another: EncodeEventFrame must yield the same bytes as
 * wire::EncodeSioEvent for the same event name and JSON value. A fixed table covers the edge cases
 * of numbers, strings and nesting, then a generator builds random trees from a fixed seed. No
 * expected text is written out, so the library's encoder alone decides what is right.
 */
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "server/net/EventFrame.h"
#include "wire/SocketIo.h"

namespace server {
namespace {

using Json = nlohmann::ordered_json;

// The frame must be the library's, byte for byte: clients and the conformance tests read it.
void ExpectSameFrame(std::string_view event, const Json& value) {
    EXPECT_EQ(EncodeEventFrame(event, value), wire::EncodeSioEvent(event, value)) << value.dump();
}

TEST(EventFrame, MatchesTheLibrarysEncodingForEveryKindOfValue) {
    // The integer extremes need two types, since the uint64 maximum does not fit in an int64.
    // Doubles such as 15.0 and -0.0 show whether fraction and sign come out as the library writes
    // them.
    const Json cases[] = {
        Json::object(),
        Json::array(),
        nullptr,
        true,
        false,
        0,
        -1,
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::uint64_t>::max(),
        0.0,
        -0.0,
        15.0,
        0.1,
        1.5e-7,
        1e20,
        123456789012345678.0,
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        "",
        "plain text",
        "quote \" backslash \\ slash /",
        "controls \b\f\n\r\t \x01 \x1f and \x7f",
        "accents: J\xc3\xa9r\xc3\xb4me, emoji \xf0\x9f\x83\x8f",
        "invalid: \xff\xfe, cut \xe2\x82 short, lone \x80 continuation, overlong \xc0\xaf",
        "ends in a cut sequence \xf0\x9f\x83",
        Json::binary({1, 2, 3}),
        Json::parse(R"({"en":"UTS","status":"success","message":"","data":{"nt":2,"turnTime":15.0,"pi":[{"si":0,"n":"Ava","c":5000,"cards":["l-14","U"]}],"nested":{"a":[[],{},[null]]}}})"),
    };
    for (const Json& value : cases) ExpectSameFrame("res", value);
    // Keys are strings too, escaped and checked the same way; the order of members is kept.
    Json keys = Json::object();
    // "z" goes in before "a\"b", so an encoder that sorted its keys would give a different frame.
    keys["z"] = 1;
    keys["a\"b"] = 2;
    keys["\xc3\xa9"] = 3;
    keys["bad \xff"] = 4;
    keys["\n"] = 5;
    ExpectSameFrame("res", keys);
    ExpectSameFrame("hb", Json::object());
    ExpectSameFrame("needs \"escaping\"", 1);
}

// Random trees of the values above, strings of random bytes among them.
Json RandomValue(std::mt19937& rng, int depth) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto text = [&] {
        // Lengths run from 0 to 11. About one character in four is an arbitrary byte, so many
        // strings are not valid UTF-8.
        std::string s(static_cast<std::size_t>(pick(12)), ' ');
        for (char& c : s) c = pick(4) == 0 ? static_cast<char>(pick(256)) : static_cast<char>('a' + pick(26));
        return s;
    };
    // Arrays and objects come from picks 6 and 7, which pick(6) cannot give: from depth 4 on there
    // are only scalars, and the recursion ends.
    switch (depth > 3 ? pick(6) : pick(8)) {
        case 0: return nullptr;
        case 1: return pick(2) == 0;
        case 2: return static_cast<std::int64_t>(rng()) - static_cast<std::int64_t>(rng());
        case 3: return std::ldexp(static_cast<double>(rng()), pick(80) - 40) * (pick(2) ? 1 : -1);
        case 4:
        case 5: return text();
        case 6: {
            Json array = Json::array();
            for (int i = pick(5); i > 0; --i) array.push_back(RandomValue(rng, depth + 1));
            return array;
        }
        default: {
            Json object = Json::object();
            for (int i = pick(5); i > 0; --i) object[text()] = RandomValue(rng, depth + 1);
            return object;
        }
    }
}

TEST(EventFrame, MatchesTheLibrarysEncodingOnRandomValues) {
    std::mt19937 rng(20261224);
    for (int i = 0; i < 3000; ++i) {
        const Json value = RandomValue(rng, 0);
        // The seed is fixed, so the case number is enough to find a failing value again.
        ASSERT_EQ(EncodeEventFrame("res", value), wire::EncodeSioEvent("res", value)) << "case " << i;
    }
}

}  // namespace
}  // namespace server
