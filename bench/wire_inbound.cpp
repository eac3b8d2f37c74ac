// Inbound pipeline throughput: a "res" frame carrying an encrypted server message of about 300 bytes
// and of about 3 KB goes through Engine.IO and Socket.IO parsing, Base64, AES-CBC, JSON parsing and the
// handler look-up. The same frames are run through the same steps in Node in the same run, and the
// ratio of the two rates is printed after Google Benchmark's table.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "wire/Cipher.h"
#include "wire/EngineIo.h"
#include "wire/Envelope.h"
#include "wire/Json.h"
#include "wire/LocalDefaults.h"
#include "wire/SocketIo.h"

namespace {

// A table record like the server's "GT" answer, grown with seats and card lists to about `bytes`.
std::string ServerMessage(std::size_t bytes) {
    nlohmann::ordered_json message;
    message["en"] = "GT";
    message["status"] = "success";
    message["message"] = "";
    nlohmann::ordered_json data;
    data["_id"] = "6512bd43d9caa6e02c990b0a";
    data["boot_amount"] = 500;
    data["totalRound"] = 5;
    data["_varient"] = 0;
    data["users"] = nlohmann::ordered_json::array();
    message["data"] = data;
    for (int seat = 0; wire::DumpJson(message).size() < bytes; seat = (seat + 1) % 4) {
        nlohmann::ordered_json user;
        user["si"] = seat;
        std::string uid = std::to_string(message["data"]["users"].size());
        user["uid"] = uid.insert(0, 1, 'u');
        user["name"] = "Playér ♠";
        user["chips"] = 1234567;
        user["cards"] = {"k-2", "l-14", "c-10"};
        message["data"]["users"].push_back(user);
    }
    return wire::DumpJson(message);
}

std::string Frame(std::size_t bytes) {
    wire::PayloadCodec codec = *wire::PayloadCodec::Create(wire::Encryption::On, wire::kDefaultKey, wire::kDefaultIv);
    nlohmann::ordered_json arg;
    arg["data"] = *codec.GetCipher()->Encrypt(ServerMessage(bytes));
    return wire::EncodeSioEvent("res", arg);
}

const std::vector<std::pair<std::string, std::size_t>> kSizes = {{"300B", 300}, {"3KB", 3000}};

void BM_Inbound(benchmark::State& state) {
    const std::string frame = Frame(kSizes[static_cast<std::size_t>(state.range(0))].second);
    wire::PayloadCodec codec = *wire::PayloadCodec::Create(wire::Encryption::On, wire::kDefaultKey, wire::kDefaultIv);
    const std::unordered_map<std::string, int> handlers = {{"GT", 1}, {"SDC", 2}, {"res", 3}};
    std::size_t dispatched = 0;
    for (auto _ : state) {
        std::optional<wire::EioPacket> eio = wire::ParseEio(frame);
        std::optional<wire::SioPacket> sio = wire::ParseSio(eio->data);
        std::optional<nlohmann::json> message = codec.Unwrap(wire::FirstArgument(*sio));
        const auto en = message->find("en");
        if (en != message->end() && en->is_string()) {
            if (auto h = handlers.find(en->get_ref<const std::string&>()); h != handlers.end()) dispatched += h->second;
        }
        wire::FreeJson(*message);   // as the client does once a message is handled
        benchmark::DoNotOptimize(dispatched);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(kSizes[static_cast<std::size_t>(state.range(0))].first + " message, " +
                   std::to_string(frame.size()) + " B frame");
}
BENCHMARK(BM_Inbound)->Arg(0)->Arg(1)->MinTime(1.0);

// The stages alone, to see where the time goes. They are not part of the comparison with Node.
void BM_StageFrame(benchmark::State& state) {
    const std::string frame = Frame(kSizes[static_cast<std::size_t>(state.range(0))].second);
    for (auto _ : state) {
        std::optional<wire::SioPacket> sio = wire::ParseSio(wire::ParseEio(frame)->data);
        benchmark::DoNotOptimize(sio);
    }
}
BENCHMARK(BM_StageFrame)->Arg(0)->Arg(1);

void BM_StageDecrypt(benchmark::State& state) {
    const std::string frame = Frame(kSizes[static_cast<std::size_t>(state.range(0))].second);
    const std::string b64 = wire::FirstArgument(*wire::ParseSio(wire::ParseEio(frame)->data))["data"];
    wire::Cipher cipher = *wire::Cipher::Create(wire::kDefaultKey, wire::kDefaultIv);
    for (auto _ : state) {
        std::optional<std::string> plain = cipher.Decrypt(b64);
        benchmark::DoNotOptimize(plain);
    }
}
BENCHMARK(BM_StageDecrypt)->Arg(0)->Arg(1);

void BM_StageMessageJson(benchmark::State& state) {
    const std::string text = ServerMessage(kSizes[static_cast<std::size_t>(state.range(0))].second);
    for (auto _ : state) {
        std::optional<nlohmann::json> message = wire::ParseJson(text);
        benchmark::DoNotOptimize(message);
    }
}
BENCHMARK(BM_StageMessageJson)->Arg(0)->Arg(1);

// Building the nlohmann value alone (a deep copy allocates what a parser would): the floor for any
// parser that hands out nlohmann::json.
void BM_StageMessageBuild(benchmark::State& state) {
    const nlohmann::json message = *wire::ParseJson(ServerMessage(kSizes[static_cast<std::size_t>(state.range(0))].second));
    for (auto _ : state) {
        nlohmann::json copy = message;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_StageMessageBuild)->Arg(0)->Arg(1);

// Keeps each run's messages per second for the comparison, by message size: with a filter only some of
// the sizes run, and each rate must meet Node's for the same size.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_name.function_name != "BM_Inbound") continue;
            if (!run.aggregate_name.empty() && run.aggregate_name != "median") continue;
            const std::size_t size = std::strtoul(run.run_name.args.c_str(), nullptr, 10);
            if (auto it = run.counters.find("items_per_second"); it != run.counters.end()) rates[size] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::size_t, double> rates;   // size index -> messages per second
};

// Runs the Node baseline over the same frames; returns its messages per second per frame.
std::vector<double> NodeRates() {
    const auto dir = std::filesystem::temp_directory_path() / ("bench-wire-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream out(dir / "frames.txt");
        for (const auto& [label, bytes] : kSizes) out << Frame(bytes) << '\n';
    }
    const std::string command = "node '" SPADES_BENCH_DIR "/wire_inbound.js' '" + (dir / "frames.txt").string() +
                                "' '" + std::string(wire::kDefaultKey) + "' '" + std::string(wire::kDefaultIv) + "' 2";
    std::vector<double> rates;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::string text;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
        pclose(pipe);
        if (auto json = wire::ParseJson(text); json && json->is_object()) {
            for (std::size_t i = 0; i < kSizes.size(); ++i) {
                const auto it = json->find(std::to_string(i));
                rates.push_back(it != json->end() && it->is_number() ? it->get<double>() : 0.0);
            }
        }
    }
    std::filesystem::remove_all(dir);
    return rates;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const std::vector<double> node = NodeRates();
    std::printf("\n%-6s %16s %16s %8s\n", "size", "C++ msgs/s", "Node msgs/s", "ratio");
    for (const auto& [i, rate] : reporter.rates) {
        if (i >= kSizes.size()) continue;
        const double n = i < node.size() ? node[i] : 0.0;
        std::printf("%-6s %16.0f %16.0f %8s\n", kSizes[i].first.c_str(), rate, n,
                    n > 0 ? (std::to_string(rate / n).substr(0, 5) + "x").c_str() : "n/a");
    }
    if (node.empty()) std::printf("Node baseline did not run (is node on PATH?)\n");
    return 0;
}
