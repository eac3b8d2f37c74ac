// libFuzzer target over the client's dispatcher: arbitrary JSON messages into
// GS::SocketHandler_OnSocketResponse on a fresh ClientApp with the session parts installed, then a few
// frames so that whatever the handlers started runs too. Nothing may crash, leak or trip a sanitizer.
//
// Input: the first byte picks a registered event name; the rest is JSON text. The text is dispatched as
// a whole message, and once more as the "data" of a success message carrying the picked name, so that
// the handlers' own readers see arbitrary data without the fuzzer having to find every name.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

#include "client/core/ClientApp.h"
#include "client/core/Dispatcher.h"
#include "client/core/GS.h"
#include "client/events/InstallSession.h"
#include "client/net/FakeSocketIo.h"
#include "engine/core/Device.h"
#include "wire/Json.h"

namespace {

const std::filesystem::path& DataDir() {
    static const std::filesystem::path dir = [] {
        auto path = std::filesystem::temp_directory_path() / "clientevents-fuzz";
        std::filesystem::create_directories(path);
        return path;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const bool quiet = [] {
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    auto parsed = wire::ParseJson(text);
    if (!parsed) return 0;

    client::ClientAppOptions options;
    options.settings.isDirect = true;
    options.engine.data_dir = DataDir();
    options.engine.random_seed = 1;
    auto device = std::make_unique<engine::FakeDevice>();
    device->cache_dir = DataDir();
    options.engine.device = std::move(device);
    client::ClientApp app(std::move(options));
    client::SessionOptions session;
    session.socket = std::make_unique<client::FakeSocketIo>();
    client::InstallSession(app, std::move(session));
    app.GetLoop().AdvanceFrames(2);

    client::GS& gs = app.GetGS();
    const std::vector<std::string> names = app.GetDispatcher().Names();
    gs.SocketHandler_OnSocketResponse(*parsed);
    if (!names.empty()) {
        const std::string& en = names[bytes[0] % names.size()];
        gs.SocketHandler_OnSocketResponse(client::JSONObject{{"en", en}, {"status", "success"}, {"data", *parsed}});
    }
    app.GetLoop().Advance(1.0);
    return 0;
}
