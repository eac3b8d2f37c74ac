// The table's cost per frame, headless: during the animated deal of 52 cards and during the collection of
// a won trick, beside an idle frame of the same seated table as the baseline. An iteration is one whole
// stretch of frames (60 idle frames, the deal's 8.8 s, a trick's second of collection); the counter
// frame_us is the time of one frame, the figure to compare.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include <spdlog/spdlog.h>

#include "client/core/ClientApp.h"
#include "client/core/FakeConnection.h"
#include "client/core/GS.h"
#include "client/events/SessionEvents.h"
#include "client/table/InstallTable.h"
#include "engine/core/Device.h"
#include "engine/core/Loop.h"
#include "tests/support/FakeDeviceApp.h"
#include "tests/support/TempDir.h"

namespace {

using client::JSONObject;

constexpr double kFrame = 1.0 / 60.0;

class Table {
public:
    Table() {
        app_ = testsupport::MakeFakeDeviceApp(dir_.Path(), 3);
        app_->SetConnection(&connection_);
        app_->Add<client::SessionEvents>(app_->GetGS());
        client::InstallTable(*app_);
        app_->GetGS()._myDetail._id = "me";
        app_->GetLoop().Advance(0.1);
        JSONObject pi = JSONObject::array();
        for (int si = 0; si < 4; ++si)
            pi.push_back({{"_id", si == 0 ? "me" : "bot" + std::to_string(si)}, {"si", si}, {"name", "P"}, {"chips", 5000}});
        Send("GT", {{"_id", "t"}, {"gameType", "normal"}, {"totalRound", 5}, {"pi", pi}, {"tst", ""}});
        app_->GetLoop().Advance(2.0);
    }
    ~Table() { app_.reset(); }

    void Send(const std::string& en, JSONObject data) {
        app_->GetGS().OnReceiveData({{"en", en}, {"status", "success"}, {"message", ""}, {"data", std::move(data)}});
    }

    void Deal() {
        static const char* kSuits = "lcfk";
        JSONObject s = JSONObject::array();
        for (int si = 0; si < 4; ++si) {
            JSONObject cards = JSONObject::array();
            for (int rank = 2; rank <= 14; ++rank) {
                cards.push_back(si == 0 ? std::string(1, kSuits[(rank - 2) % 4]) + "-" + std::to_string(rank) : std::string("U"));
            }
            s.push_back({{"si", si}, {"cards", cards}});
        }
        Send("SDC", {{"round", 1}, {"s", s}});
    }

    // Runs `frames` frames and returns the seconds they took.
    double Frames(int frames) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) app_->GetLoop().Frame(kFrame);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::size_t Tweens() { return app_->GetLoop().TweenCount(); }

private:
    testsupport::TempDir dir_{"tablebench"};
    client::FakeConnection connection_;
    std::unique_ptr<client::ClientApp> app_;
};

// Records one stretch of `frames` frames that took `seconds`.
void Record(benchmark::State& state, double seconds, int frames, double& total, long long& count) {
    state.SetIterationTime(seconds);
    total += seconds;
    count += frames;
}

void Report(benchmark::State& state, double total, long long count) {
    state.counters["frame_us"] = count > 0 ? total * 1e6 / static_cast<double>(count) : 0.0;
}

void BM_IdleFrame(benchmark::State& state) {
    Table table;
    double total = 0;
    long long count = 0;
    for (auto _ : state) Record(state, table.Frames(60), 60, total, count);
    Report(state, total, count);
}
BENCHMARK(BM_IdleFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The 8.8 s of the animated deal: 52 cards, each with its own delayed tweens.
void BM_DealFrame(benchmark::State& state) {
    Table table;
    const int frames = static_cast<int>(8.8 / kFrame) + 1;
    std::size_t peak_tweens = 0;
    double total = 0;
    long long count = 0;
    for (auto _ : state) {
        table.Deal();
        peak_tweens = std::max(peak_tweens, table.Tweens());
        Record(state, table.Frames(frames), frames, total, count);
    }
    Report(state, total, count);
    state.counters["tweens_at_start"] = static_cast<double>(peak_tweens);
}
BENCHMARK(BM_DealFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// One trick: four cards land on the table, then the won trick slides to its winner for a second.
void BM_TrickCollectionFrame(benchmark::State& state) {
    Table table;
    table.Deal();
    table.Frames(600);
    const int frames = static_cast<int>(1.0 / kFrame) + 2;
    const char* cards[] = {"f-5", "f-9", "f-12"};
    double total = 0;
    long long count = 0;
    for (auto _ : state) {
        for (int si = 1; si <= 3; ++si) table.Send("throwCard", {{"si", si}, {"card", cards[si - 1]}});
        table.Frames(40);   // the cards land
        table.Send("handWon", {{"si", 2}});
        Record(state, table.Frames(frames), frames, total, count);
    }
    Report(state, total, count);
}
BENCHMARK(BM_TrickCollectionFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    spdlog::set_level(spdlog::level::warn);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
