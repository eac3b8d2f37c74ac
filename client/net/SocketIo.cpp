/*
 * Adapts the engine's Socket.IO client to the SocketIo interface by forwarding each call
 * unchanged, so code that holds a SocketIo depends on neither the engine client nor its options.
 */
#include "client/net/SocketIo.h"

#include "engine/net/SocketIoClient.h"

namespace client {
namespace {

class EngineSocketIo : public SocketIo {
public:
    explicit EngineSocketIo(const std::string& extra_ca_file)
        : client_([&] {
              // client_ takes its options at construction, so a lambda run in the initialiser list
              // fills them in first; fields not set here keep the engine's defaults.
              engine::net::SocketIoOptions options;
              options.extra_ca_file = extra_ca_file;
              return options;
          }()) {}

    void SetUrl(std::string url) override { client_.SetUrl(std::move(url)); }
    const std::string& Url() const override { return client_.Url(); }
    bool Connect() override { return client_.Connect(); }
    void Close() override { client_.Close(); }
    bool IsConnected() const override { return client_.IsConnected(); }
    void On(std::string event, Handler handler) override { client_.On(std::move(event), std::move(handler)); }
    bool Emit(std::string_view name, const OrderedJSON& arg) override { return client_.Emit(name, arg); }
    int Poll() override { return client_.Poll(); }
    const std::string& Sid() const override { return client_.Sid(); }
    void ClearSid() override { client_.ClearSid(); }

private:
    engine::net::SocketIoClient client_;
};

}  // namespace

// EngineSocketIo is local to this file, so this factory is how other code obtains one; the caller
// owns the result.
std::unique_ptr<SocketIo> MakeEngineSocketIo(const std::string& extra_ca_file) {
    return std::make_unique<EngineSocketIo>(extra_ca_file);
}

}  // namespace client
