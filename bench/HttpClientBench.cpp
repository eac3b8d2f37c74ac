// Picture downloads through the engine's HTTP client from the game server's picture route on
// 127.0.0.1: one after the other (the widget's pattern when a list of players appears) and all at once.
// The same file compiled against another build of engine/net gives the figures to compare; the
// baseline in this binary is one download (the ratio of N downloads to it shows what reuse gains).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "engine/net/HttpClient.h"
#include "server/net/IoPool.h"
#include "server/net/SocketIoServer.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPictureBytes = 24 * 1024;

// The game server serving one picture file, for the whole run.
struct PictureServer {
    PictureServer() {
        dir = fs::temp_directory_path() / ("http-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        std::string bytes(kPictureBytes, '\0');
        std::mt19937 rng(7);
        for (char& c : bytes) c = static_cast<char>(rng());
        std::ofstream(dir / "pic.png", std::ios::binary) << bytes;
        server::SocketIoServerOptions options;
        options.host = "127.0.0.1";
        options.port = 0;
        options.net.threads = 1;
        options.images_dir = dir;
        pool = std::make_unique<server::IoPool>(1);
        transport = std::make_unique<server::SocketIoServer>(pool->Context(), std::move(options));
        std::string error;
        ok = transport->Start(&error);
        pool->Start();
        url = "http://127.0.0.1:" + std::to_string(transport->Port()) + "/images/pic.png";
    }
    ~PictureServer() {
        transport->Stop();
        pool->Stop();
        pool->Join();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    std::unique_ptr<server::IoPool> pool;
    std::unique_ptr<server::SocketIoServer> transport;
    std::string url;
    bool ok = false;
};

PictureServer& Server() {
    static PictureServer server;
    return server;
}

// Polls like a frame loop would, without sleeping, until `expected` answers have come.
bool Drain(engine::net::HttpClient& http, const int& answered, int expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answered < expected) {
        http.Poll();
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

void Download(benchmark::State& state, bool all_at_once) {
    PictureServer& server = Server();
    if (!server.ok) return state.SkipWithError("the picture server did not start");
    const int count = static_cast<int>(state.range(0));
    engine::net::HttpClient http;   // one client for the run, as the picture service keeps one
    int failed = 0;
    for (auto _ : state) {
        int answered = 0;
        const auto done = [&](const engine::net::HttpResponse& r) {
            if (!r.Ok() || r.body.size() != kPictureBytes) ++failed;
            ++answered;
        };
        if (all_at_once) {
            for (int i = 0; i < count; ++i) http.Get(server.url, done);
            if (!Drain(http, answered, count)) return state.SkipWithError("downloads did not finish");
        } else {
            for (int i = 0; i < count; ++i) {
                http.Get(server.url, done);
                if (!Drain(http, answered, i + 1)) return state.SkipWithError("a download did not finish");
            }
        }
    }
    if (failed) state.SkipWithError("a download failed");
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * count * static_cast<std::int64_t>(kPictureBytes));
}

void BM_PicturesOneAfterAnother(benchmark::State& state) { Download(state, false); }
void BM_PicturesAllAtOnce(benchmark::State& state) { Download(state, true); }

BENCHMARK(BM_PicturesOneAfterAnother)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PicturesAllAtOnce)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
