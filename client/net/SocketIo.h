#pragma once
// The Socket.IO operations the connection manager relies on, behind an interface so that tests can
// script the socket: set the address, connect, close, is-connected, a handler per event name, emit an
// event with a JSON object, the session id, and Poll() once a frame to run the handlers.
//
// EngineSocketIo is the real one (engine::net::SocketIoClient, WebSocket only); FakeSocketIo.h is the
// scripted one. Every call belongs to the loop's thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "client/core/JSONObject.h"

namespace client {

class SocketIo {
public:
    using Handler = std::function<void(const JSONObject& arg)>;

    virtual ~SocketIo() = default;

    virtual void SetUrl(std::string url) = 0;                   // http(s):// or ws(s)://; /socket.io/ is added
    virtual const std::string& Url() const = 0;
    virtual bool Connect() = 0;                                 // false: already connecting or connected
    virtual void Close() = 0;                                   // "close" follows on a later Poll()
    virtual bool IsConnected() const = 0;
    virtual void On(std::string event, Handler handler) = 0;    // "open", "error", "close" or a server event
    virtual bool Emit(std::string_view name, const OrderedJSON& arg) = 0;   // false: not connected or too large
    virtual int Poll() = 0;                                     // runs the handlers of what arrived
    virtual const std::string& Sid() const = 0;
    virtual void ClearSid() = 0;
};

// The engine's client. `extra_ca_file` adds one trusted PEM file for wss:// ("" for none).
std::unique_ptr<SocketIo> MakeEngineSocketIo(const std::string& extra_ca_file = "");

}  // namespace client
