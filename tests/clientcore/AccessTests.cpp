// The six typed readers: a present value is read from its text form and yields the type's zero when
// that does not parse; an absent key yields the caller's default; nothing throws.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "client/core/GSHelpers.h"

using client::GSHelpers;
using client::JSONObject;

namespace {

// {"k": <value>} from the JSON text of the value; nullptr gives an object without "k".
JSONObject With(const char* value_json) {
    JSONObject obj = JSONObject::object();
    obj["other"] = 1;
    if (value_json) obj["k"] = JSONObject::parse(value_json);
    return obj;
}

template <class T>
struct Case {
    const char* value_json;   // nullptr: key absent
    T expected;
};

}  // namespace

TEST(Access, IntReadsTheUnquotedTextForm) {
    const int def = 7;
    const Case<int> cases[] = {
        {"2", 2}, {R"("2")", 2}, {R"("  2  ")", 2}, {R"(" +4")", 4}, {R"("-13")", -13}, {"-2147483648", std::numeric_limits<int>::min()},
        {"2.0", 2},                                  // plain decimal form of 2.0 is "2"
        {nullptr, def},                              // absent: the default
        {"2.5", 0}, {"null", 0}, {R"("x")", 0}, {"true", 0}, {"[]", 0}, {"{}", 0}, {R"("")", 0},
        {"3000000000", 0}, {R"("3000000000")", 0},   // outside 32 bits does not parse
        {R"("2 3")", 0}, {R"("1e2")", 0}, {R"("0x10")", 0}, {R"("+-1")", 0}, {R"("- 1")", 0},
        {R"("\"5\"")", 0},                           // the text form keeps the escapes: \"5\ after stripping
        {R"("\t2")", 0},                             // an escaped tab is not white space in the text form
    };
    for (const auto& c : cases)
        EXPECT_EQ(GSHelpers::checkINTParseAndGetValue(With(c.value_json), "k", def), c.expected) << (c.value_json ? c.value_json : "(absent)");
}

TEST(Access, LongCoversSixtyFourBitsAndRejectsBeyond) {
    const long long def = -1;
    const Case<long long> cases[] = {
        {"3000000000", 3'000'000'000LL},
        {"9223372036854775807", std::numeric_limits<long long>::max()},
        {R"("-9223372036854775808")", std::numeric_limits<long long>::min()},
        {"9223372036854775808", 0}, {"18446744073709551615", 0}, {R"("9223372036854775808")", 0},
        {"1e3", 1000},   // parsed as the float 1000.0, whose plain form is "1000"
        {nullptr, def}, {"2.5", 0}, {"false", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GSHelpers::checkLONGParseAndGetValue(With(c.value_json), "k", def), c.expected) << (c.value_json ? c.value_json : "(absent)");
}

TEST(Access, FloatAndDoubleParseFiniteDecimals) {
    const Case<double> cases[] = {
        {"2.5", 2.5}, {R"("2.5")", 2.5}, {R"(" -1e3 ")", -1000}, {R"(".5")", 0.5}, {"30", 30}, {R"("+7")", 7},
        {nullptr, 9.0},
        {R"("x")", 0}, {"null", 0}, {"true", 0}, {R"("NaN")", 0}, {R"("inf")", 0}, {R"("Infinity")", 0},
        {R"("1e400")", 0}, {R"("2,5")", 0}, {R"("0x1p3")", 0}, {"{}", 0},
    };
    for (const auto& c : cases) {
        const char* label = c.value_json ? c.value_json : "(absent)";
        EXPECT_DOUBLE_EQ(GSHelpers::checkDOUBLEParseAndGetValue(With(c.value_json), "k", 9.0), c.expected) << label;
        EXPECT_FLOAT_EQ(GSHelpers::checkFLOATParseAndGetValue(With(c.value_json), "k", 9.0f), static_cast<float>(c.expected)) << label;
    }
    // Beyond float's range a number is a double but not a float.
    EXPECT_DOUBLE_EQ(GSHelpers::checkDOUBLEParseAndGetValue(With("1e40"), "k", 9.0), 1e40);
    EXPECT_EQ(GSHelpers::checkFLOATParseAndGetValue(With("1e40"), "k", 9.0f), 0.0f);
}

TEST(Access, BoolIsTrueOnlyForTheJsonLiteral) {
    const Case<bool> cases[] = {
        {"true", true}, {"false", false}, {nullptr, true},
        {R"("true")", false},   // the quotes stay part of the text form
        {R"("TRUE")", false}, {"1", false}, {"null", false}, {"{}", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GSHelpers::checkBOOLParseAndGetValue(With(c.value_json), "k", true), c.expected) << (c.value_json ? c.value_json : "(absent)");
}

TEST(Access, StringIsTheTextFormWithoutSurroundingQuotes) {
    const Case<std::string> cases[] = {
        {R"("abc")", "abc"}, {"5", "5"}, {"-7", "-7"}, {"2.5", "2.5"}, {"1e20", "100000000000000000000"}, {"0.0001", "0.0001"},
        {"null", "null"}, {"true", "true"}, {nullptr, "dflt"}, {R"("")", ""},
        {R"({"b":1,"a":[1,"x"]})", R"({"a":[1,"x"],"b":1})"},   // objects print compactly, keys sorted
        {R"(["a"])", R"(["a"])"},
        {R"("say \"hi\"")", R"(say \"hi\)"},                    // escapes stay, every trailing quote goes
        {R"("\"q\"")", R"(\"q\)"},
        {R"("line\nnext")", R"(line\nnext)"},
        {R"("caf\u00e9")", "caf\xc3\xa9"},                         // non-ASCII needs no escape
    };
    for (const auto& c : cases)
        EXPECT_EQ(GSHelpers::checkSTRINGParseAndGetValue(With(c.value_json), "k", "dflt"), c.expected) << (c.value_json ? c.value_json : "(absent)");
}

TEST(Access, ANonObjectIsReadAsAnObjectWithoutKeys) {
    const JSONObject not_objects[] = {JSONObject(), JSONObject::array({1, 2}), JSONObject("k"), JSONObject(5), JSONObject::parse(R"([{"k":1}])")};
    for (const auto& obj : not_objects) {
        EXPECT_EQ(GSHelpers::checkINTParseAndGetValue(obj, "k", 3), 3) << obj.dump();
        EXPECT_EQ(GSHelpers::checkLONGParseAndGetValue(obj, "k", 4), 4) << obj.dump();
        EXPECT_EQ(GSHelpers::checkFLOATParseAndGetValue(obj, "k", 1.5f), 1.5f) << obj.dump();
        EXPECT_EQ(GSHelpers::checkDOUBLEParseAndGetValue(obj, "k", 2.5), 2.5) << obj.dump();
        EXPECT_TRUE(GSHelpers::checkBOOLParseAndGetValue(obj, "k", true)) << obj.dump();
        EXPECT_EQ(GSHelpers::checkSTRINGParseAndGetValue(obj, "k", "d"), "d") << obj.dump();
        EXPECT_FALSE(GSHelpers::HasKey(obj, "k")) << obj.dump();
    }
}

TEST(Access, StringsBuiltWithBadUtf8AreReadWithoutThrowing) {
    JSONObject obj = {{"k", std::string("a\xff\"")}, {"n", std::string("\xfe")}};
    EXPECT_NO_THROW(GSHelpers::checkSTRINGParseAndGetValue(obj, "k", ""));
    EXPECT_EQ(GSHelpers::checkINTParseAndGetValue(obj, "k", 5), 0);
    EXPECT_EQ(GSHelpers::checkSTRINGParseAndGetValue(obj, "n", ""), "\xfe");
}
