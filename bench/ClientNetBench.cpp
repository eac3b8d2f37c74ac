// The client's whole inbound pipeline: a "res" frame -> Engine.IO and Socket.IO parsing -> Base64 ->
// AES-CBC -> JSON -> the connection manager's TestResponse -> the gate -> the session row, on a real
// ClientApp with encryption on. Beside it, in the same run, the same frames through the same steps up to
// the parsed JSON without any dispatch (the baseline); the ratio is printed after the table. On a busy
// machine run it with --benchmark_repetitions=5 (the medians are compared).
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include "client/core/ClientApp.h"
#include "client/core/GS.h"
#include "client/events/InstallSession.h"
#include "client/net/FakeSocketIo.h"
#include "client/net/SocketHandler.h"
#include "engine/core/Device.h"
#include "wire/EngineIo.h"
#include "wire/Envelope.h"
#include "wire/Json.h"
#include "wire/LocalDefaults.h"
#include "wire/SocketIo.h"

namespace {

using client::JSONObject;

// A chips update padded to about `bytes` with a note, or (3 KB) a stake list of that size.
std::string ServerMessage(std::size_t bytes) {
    nlohmann::ordered_json message;
    message["status"] = "success";
    message["message"] = "";
    if (bytes < 1000) {
        message["en"] = "UC";
        message["data"] = {{"chips", 1234567}, {"note", ""}};
        while (wire::DumpJson(message).size() < bytes) message["data"]["note"] = message["data"]["note"].get<std::string>() + "x";
    } else {
        message["en"] = "tableList";
        message["data"] = nlohmann::ordered_json::array();
        for (int i = 0; wire::DumpJson(message).size() < bytes; ++i)
            message["data"].push_back({{"bv", 100 * (i + 1)}, {"round", 1 + i % 5}, {"name", "Table ♠ " + std::to_string(i)}});
    }
    return wire::DumpJson(message);
}

std::string Frame(const std::string& message) {
    wire::PayloadCodec codec = *wire::PayloadCodec::Create(wire::Encryption::On, wire::kDefaultKey, wire::kDefaultIv);
    nlohmann::ordered_json arg;
    arg["data"] = *codec.GetCipher()->Encrypt(message);
    return wire::EncodeSioEvent("res", arg);   // the whole WebSocket text frame, "42[...]"
}

constexpr std::size_t kSizes[] = {300, 3000};

// One client for the whole run: building it writes files, which is not what is measured.
struct Client {
    Client() {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("clientnet-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        client::ClientAppOptions options;
        options.settings.isEncrypt = true;
        options.settings.isDirect = true;
        options.engine.data_dir = dir;
        auto device = std::make_unique<engine::FakeDevice>();
        device->cache_dir = dir;
        options.engine.device = std::move(device);
        app = std::make_unique<client::ClientApp>(std::move(options));
        client::SessionOptions session;
        auto fake = std::make_unique<client::FakeSocketIo>();
        socket = fake.get();
        session.socket = std::move(fake);
        client::InstallSession(*app, std::move(session));
        app->GetLoop().Advance(2.0);   // connected, on the login screen
    }
    ~Client() {
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
    std::unique_ptr<client::ClientApp> app;
    client::FakeSocketIo* socket = nullptr;
};

Client& TheClient() {
    static Client client;
    return client;
}

void Record(benchmark::State& state, std::size_t bytes) {
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::to_string(bytes) + " B message");
}

void BM_JsonOnly(benchmark::State& state) {
    const std::size_t bytes = kSizes[state.range(0)];
    const std::string frame = Frame(ServerMessage(bytes));
    wire::PayloadCodec codec = *wire::PayloadCodec::Create(wire::Encryption::On, wire::kDefaultKey, wire::kDefaultIv);
    for (auto _ : state) {
        std::optional<wire::EioPacket> eio = wire::ParseEio(frame);
        std::optional<wire::SioPacket> sio = wire::ParseSio(eio->data);
        std::optional<nlohmann::json> message = codec.Unwrap(wire::FirstArgument(*sio));
        benchmark::DoNotOptimize(message);
    }
    Record(state, bytes);
}
BENCHMARK(BM_JsonOnly)->Arg(0)->Arg(1)->MinTime(1.0);

void BM_Dispatched(benchmark::State& state) {
    const std::size_t bytes = kSizes[state.range(0)];
    const std::string frame = Frame(ServerMessage(bytes));
    Client& c = TheClient();
    client::SocketHandler& handler = *client::SocketHandler::Inst;
    for (auto _ : state) {
        std::optional<wire::EioPacket> eio = wire::ParseEio(frame);
        std::optional<wire::SioPacket> sio = wire::ParseSio(eio->data);
        handler.TestResponse(wire::FirstArgument(*sio));
    }
    benchmark::DoNotOptimize(c.app->GetGS()._myDetail.chips);
    if (bytes < 1000 ? c.app->GetGS()._myDetail.chips != 1234567 : c.app->GetGS().tableList.empty())
        state.SkipWithError("the message was not handled");
    Record(state, bytes);
}
BENCHMARK(BM_Dispatched)->Arg(0)->Arg(1)->MinTime(1.0);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With --benchmark_repetitions the medians are compared; without, the single runs.
            if (!run.aggregate_name.empty() && run.aggregate_name != "median") continue;
            const std::string name = run.benchmark_name();
            const auto rate = run.counters.find("items_per_second");
            if (rate == run.counters.end()) continue;
            const std::string size = name.find("/1/") != std::string::npos ? "3000" : "300";
            rates_[(name.find("Dispatched") != std::string::npos ? "dispatch" : "json") + size] = rate->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* size : {"300", "3000"}) {
            const double json = rates_["json" + std::string(size)];
            const double dispatch = rates_["dispatch" + std::string(size)];
            if (json > 0 && dispatch > 0)
                std::printf("%s B message: %.0f msg/s dispatched, %.0f msg/s up to JSON; dispatched/baseline = %.2f\n", size,
                            dispatch, json, dispatch / json);
        }
    }

private:
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    spdlog::set_level(spdlog::level::warn);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
