// Cost of one field read through the access helpers, beside a plain nlohmann find + get of the same
// field as the baseline, on a table-record-sized message.
#include <benchmark/benchmark.h>

#include "client/core/GSHelpers.h"

using client::GSHelpers;
using client::JSONObject;

namespace {

// The text is parsed once, on the first call, and later calls return the same object by reference.
// Fetch it before the timed loop, as the benchmarks below do, so that no parsing is timed.
const JSONObject& Message() {
    static const JSONObject message = JSONObject::parse(R"({
        "_id": "64f0c2a9e1b2c3d4e5f60718", "si": 2, "name": "Rowan Vale", "pp": "https://img.example/p/7.png",
        "chips": 1250000, "isRobot": false, "isBid": 1, "bid": -1, "handsWon": 3, "tblBootedAmount": 500,
        "gameType": "mirror", "joker_deuces": true, "spades_deuce": false, "round": 2, "totalRound": 5})");
    return message;
}

void HelperInt(benchmark::State& state) {
    const JSONObject& m = Message();
    for (auto _ : state) benchmark::DoNotOptimize(GSHelpers::checkINTParseAndGetValue(m, "round", 0));
}
void BaselineInt(benchmark::State& state) {
    const JSONObject& m = Message();
    for (auto _ : state) {
        // The end check must come before the type check, as an end iterator may not be
        // dereferenced, and get<int> would throw on a string. Here "round" holds 2, so the
        // fallback 0 is not taken.
        auto it = m.find("round");
        benchmark::DoNotOptimize(it != m.end() && it->is_number_integer() ? it->get<int>() : 0);
    }
}

void HelperString(benchmark::State& state) {
    const JSONObject& m = Message();
    for (auto _ : state) benchmark::DoNotOptimize(GSHelpers::checkSTRINGParseAndGetValue(m, "name", ""));
}
void BaselineString(benchmark::State& state) {
    const JSONObject& m = Message();
    for (auto _ : state) {
        auto it = m.find("name");
        // get<std::string> returns a copy, so building the string is part of the baseline's time.
        benchmark::DoNotOptimize(it != m.end() && it->is_string() ? it->get<std::string>() : std::string());
    }
}

void HelperBool(benchmark::State& state) {
    const JSONObject& m = Message();
    for (auto _ : state) benchmark::DoNotOptimize(GSHelpers::checkBOOLParseAndGetValue(m, "joker_deuces", false));
}
void BaselineBool(benchmark::State& state) {
    const JSONObject& m = Message();
    for (auto _ : state) {
        auto it = m.find("joker_deuces");
        benchmark::DoNotOptimize(it != m.end() && it->is_boolean() ? it->get<bool>() : false);
    }
}

// The slow path: an integer sent as text ("si": "2"), which the baseline cannot read at all.
void HelperIntFromText(benchmark::State& state) {
    // The nested braces make an object, {"si": "2"}, because the inner pair starts with a string.
    // The shared message won't do here: its "si" is the number 2.
    const JSONObject m = {{"si", "2"}};
    for (auto _ : state) benchmark::DoNotOptimize(GSHelpers::checkINTParseAndGetValue(m, "si", 0));
}

}  // namespace

// Benchmarks run in registration order, so each baseline prints just above its helper.
BENCHMARK(BaselineInt);
BENCHMARK(HelperInt);
BENCHMARK(BaselineString);
BENCHMARK(HelperString);
BENCHMARK(BaselineBool);
BENCHMARK(HelperBool);
BENCHMARK(HelperIntFromText);

BENCHMARK_MAIN();
