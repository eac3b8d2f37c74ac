// The window backend under load. Each figure has its baseline in the same run:
//   - a frame of the table during the deal (13 cards flying into the fan, card backs to three seats) against a
//     frame of an empty scene, both drawn and presented in the window (Xvfb when scripts/bench runs it);
//   - the same deal frame drawn offscreen (no present), against the empty offscreen frame and a frame of the
//     full-screen felt alone;
//   - start-up: time until the first frame is on screen and until the dashboard is, against opening the
//     window alone; the art's drawing time is reported on its own;
//   - peak resident memory, against the process before any window was opened.
// Without a display the window runs on SDL's offscreen video driver (labelled so in the output).

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "client/art/Art.h"
#include "client/core/ClientApp.h"
#include "client/core/FakeConnection.h"
#include "client/core/GS.h"
#include "client/events/SessionEvents.h"
#include "client/lobby/DashboardUI.h"
#include "client/login/LoginUI.h"
#include "client/table/PlayUI.h"
#include "client/table/TableRows.h"
#include "engine/core/Device.h"
#include "engine/sdl/OffscreenRenderer.h"
#include "engine/sdl/SdlWindow.h"

namespace {

using client::JSONObject;
using Clock = std::chrono::steady_clock;

double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

const double kRssAtStart = PeakRssMb();

std::string VideoLabel() {
    const bool display = engine::DisplayAvailable();
    if (!display) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return display ? "x11" : "offscreen video driver";
}

// The art, the fonts and one window for the whole run.
struct Stage {
    engine::FontLibrary fonts;
    engine::Pictures pictures;
    std::unique_ptr<engine::SdlWindow> window;
    std::string label = VideoLabel();
    double art_ms = 0.0;

    Stage() {
        art_ms = client::art::DrawAll(pictures, fonts).seconds * 1000.0;
        engine::WindowOptions options;
        options.title = "spades bench";
        window = engine::SdlWindow::Open(pictures, fonts, options);
    }
    static Stage& Get() {
        static Stage stage;
        return stage;
    }
};

// A client with the table, its loop drawn by `renderer`, a four-seat table and an animated deal started.
struct Table {
    std::filesystem::path dir;
    client::FakeConnection connection;
    std::unique_ptr<client::ClientApp> app;
    client::PlayUI* play = nullptr;

    Table() {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("enginesdl-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(dir / "cache");
        client::ClientAppOptions options;
        options.engine.data_dir = dir;
        auto device = std::make_unique<engine::FakeDevice>();
        device->cache_dir = dir / "cache";
        options.engine.device = std::move(device);
        app = std::make_unique<client::ClientApp>(std::move(options));
        app->SetConnection(&connection);
        connection.connected = true;
        app->Add<client::SessionEvents>(app->GetGS());
        app->Add<client::LoginUI>(app->ScreensLayer(), app->GetGS());
        play = &app->Add<client::PlayUI>(app->ScreensLayer(), app->GetGS(), app->GetEngine().GetRandom());
        app->Add<client::TableRows>(*play, app->GetGS(), app->GetDispatcher());
        app->GetGS()._myDetail._id = "me";
        app->GetLoop().Advance(1.0);
        client::GS::OpenScreenUI("LoginUI");
        app->GetLoop().Advance(0.5);
        JSONObject pi = JSONObject::array();
        for (int si = 0; si < 4; ++si) {
            pi.push_back({{"_id", si == 0 ? "me" : "robot-" + std::to_string(si)}, {"si", si}, {"name", "Seat " + std::to_string(si)},
                          {"pp", std::to_string(si * 3)}, {"chips", 5000}, {"isRobot", si != 0}});
        }
        Send("GT", {{"_id", "t1"}, {"tblBootedAmount", 100}, {"gameType", "normal"}, {"round", 1}, {"totalRound", 5},
                    {"pi", pi}, {"userPoint", JSONObject::array()}, {"tst", ""}});
    }
    ~Table() {
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Send(const std::string& en, JSONObject data) {
        app->GetGS().OnReceiveData({{"en", en}, {"status", "success"}, {"message", ""}, {"data", std::move(data)}});
    }
    void Deal() {
        const char* hand[] = {"l-2", "l-9", "l-14", "c-3", "c-7", "c-11", "f-4", "f-8", "f-13", "k-3", "k-6", "k-10", "k-14"};
        JSONObject seats = JSONObject::array();
        for (int si = 0; si < 4; ++si) {
            JSONObject cards = JSONObject::array();
            for (const char* c : hand) cards.push_back(si == 0 ? c : "U");
            seats.push_back({{"si", si}, {"cards", cards}});
        }
        Send("SDC", {{"round", 1}, {"s", seats}});
    }
};

constexpr int kDealFrames = 528;   // 8.8 s at 60 frames a second: the whole animated deal

void RunFrames(benchmark::State& state, engine::Renderer& renderer, bool with_deal) {
    Table table;
    table.app->GetLoop().SetRenderer(&renderer);
    if (with_deal) table.Deal();
    int frame = 0;
    const double cpu0 = CpuSeconds();
    for (auto _ : state) {
        table.app->GetLoop().Frame(1.0 / 60.0);
        if (with_deal && ++frame == kDealFrames) {
            state.PauseTiming();
            table.Deal();
            frame = 0;
            state.ResumeTiming();
        }
    }
    const double cpu = CpuSeconds() - cpu0;
    table.app->GetLoop().SetRenderer(nullptr);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / static_cast<double>(state.iterations());
    state.counters["peak_rss_mb"] = PeakRssMb();
}

void BM_WindowFrame_Empty(benchmark::State& state) {
    Stage& stage = Stage::Get();
    if (!stage.window) return state.SkipWithError("no window");
    state.SetLabel(stage.label + ", " + stage.window->DriverName() + " renderer");
    engine::Node empty;
    const double cpu0 = CpuSeconds();
    for (auto _ : state) {
        stage.window->RequestRedraw();   // an unchanged scene is otherwise not drawn again
        stage.window->Render(empty, {});
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] = (CpuSeconds() - cpu0) * 1000.0 / static_cast<double>(state.iterations());
}

void BM_WindowFrame_Deal(benchmark::State& state) {
    Stage& stage = Stage::Get();
    if (!stage.window) return state.SkipWithError("no window");
    state.SetLabel(stage.label + ", " + stage.window->DriverName() + " renderer");
    RunFrames(state, *stage.window, true);
}

void BM_OffscreenFrame_Empty(benchmark::State& state) {
    Stage& stage = Stage::Get();
    engine::OffscreenRenderer offscreen(stage.pictures, stage.fonts);
    engine::Node empty;
    for (auto _ : state) offscreen.Render(empty, {});
}

// Only the table's felt, full screen: the share of a frame that the background alone costs.
void BM_OffscreenFrame_Felt(benchmark::State& state) {
    Stage& stage = Stage::Get();
    engine::OffscreenRenderer offscreen(stage.pictures, stage.fonts);
    engine::Node root;
    engine::Node& felt = root.AddChild<engine::Node>("felt");
    felt.size = {engine::kReferenceWidth, engine::kReferenceHeight};
    felt.AddImage().picture = "table-felt";
    for (auto _ : state) offscreen.Render(root, {});
}

void BM_OffscreenFrame_Deal(benchmark::State& state) {
    Stage& stage = Stage::Get();
    engine::OffscreenRenderer offscreen(stage.pictures, stage.fonts);
    RunFrames(state, offscreen, true);
}

void BM_DrawAllArt(benchmark::State& state) {
    engine::FontLibrary fonts;
    for (auto _ : state) {
        engine::Pictures pictures;
        const auto report = client::art::DrawAll(pictures, fonts);
        state.counters["megabytes"] = static_cast<double>(report.bytes) / 1e6;
    }
}

// One start, measured once: window open (the baseline), art registered, client built, first frame presented, the
// dashboard opened and presented. Runs in the same process as the rest, so fonts may be warm.
void BM_StartUp(benchmark::State& state) {
    for (auto _ : state) {
        const auto t0 = Clock::now();
        engine::FontLibrary fonts;
        engine::Pictures pictures;
        engine::WindowOptions options;
        options.title = "spades bench start-up";
        auto window = engine::SdlWindow::Open(pictures, fonts, options);
        if (!window) return state.SkipWithError("no window");
        window->PresentBlank();
        const auto t_window = Clock::now();
        client::art::AddAll(pictures, fonts);   // as the program does: each picture drawn when first shown
        Table table;   // builds the client with its screens; its splash is on screen
        table.app->GetLoop().SetRenderer(window.get());
        table.app->GetLoop().Frame(1.0 / 60.0);
        const auto t_first = Clock::now();
        client::GS::OpenScreenUI("Dashboard");
        table.app->GetLoop().Frame(1.0 / 60.0);
        const auto t_dashboard = Clock::now();
        table.app->GetLoop().SetRenderer(nullptr);
        auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
        state.counters["window_open_ms"] = ms(t0, t_window);
        state.counters["first_frame_ms"] = ms(t0, t_first);
        state.counters["dashboard_ms"] = ms(t0, t_dashboard);
        state.counters["first_frame_vs_window_open"] = ms(t0, t_first) / ms(t0, t_window);
    }
}

void BM_PeakRss(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(PeakRssMb());
    state.counters["rss_before_window_mb"] = kRssAtStart;
    state.counters["peak_rss_mb"] = PeakRssMb();
    state.counters["peak_vs_start"] = PeakRssMb() / kRssAtStart;
}

}  // namespace

BENCHMARK(BM_StartUp)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawAllArt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowFrame_Empty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowFrame_Deal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffscreenFrame_Empty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffscreenFrame_Felt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffscreenFrame_Deal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakRss)->Iterations(1);
BENCHMARK_MAIN();
