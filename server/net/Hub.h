// The seam between the server's transport (Socket.IO connections) and its game logic.
//
// The transport owns sockets, the Engine.IO/Socket.IO framing, pings, the "hb" heartbeat and the payload
// encryption. The game logic sees only decoded request envelopes and answers with server messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace server {

using ConnectionId = std::uint64_t;   // unique for the life of the process; never reused

// Implemented by the game logic. Called on transport threads: calls for one connection arrive in
// order and never overlap, calls for different connections may run at the same time.
class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    virtual void OnOpen(ConnectionId id, const std::string& remote) = 0;   // Socket.IO connect completed
    virtual void OnRequest(ConnectionId id, nlohmann::json envelope) = 0;  // one "req": {en, did, token, data}, already decrypted
    // The same, from a transport that knows the length of the WebSocket frame that carried the request:
    // an upper bound for the envelope's own text, which spares the handler measuring it again.
    virtual void OnFramedRequest(ConnectionId id, nlohmann::json envelope, std::size_t frame_bytes) {
        (void)frame_bytes;
        OnRequest(id, std::move(envelope));
    }
    virtual void OnClose(ConnectionId id) = 0;                             // connection gone, for whatever reason
};

// Implemented by the transport. Thread-safe; calls for an unknown or closed connection are ignored.
class Outbound {
public:
    virtual ~Outbound() = default;
    // One server message {en, status, message, data[, token]}; sent as the "res" event, encrypted when
    // the server runs with encryption on. Messages to one connection leave in the order given.
    virtual void Send(ConnectionId id, const nlohmann::ordered_json& message) = 0;
    // The same message to several connections, as if sent to each in turn. A transport may encode it
    // once for all of them; the default sends to each.
    virtual void SendToEach(std::span<const ConnectionId> ids, const nlohmann::ordered_json& message) {
        for (const ConnectionId id : ids) Send(id, message);
    }
    // Server-side disconnect: a Socket.IO disconnect packet, then the socket closes.
    virtual void Close(ConnectionId id) = 0;
};

}  // namespace server
