// The server's one TCP port: Socket.IO (Engine.IO 4 over WebSocket) on /socket.io/ and the HTTP
// routes (configuration, internet check, pictures) on every other path, with keep-alive.
//
//   IoPool pool(ReactorCount(settings.net));
//   SocketIoServer transport(pool, options);           // each connection on one of the pool's reactors
//   GameServer game(pool.Context(), transport, ...);   // the game sends through `transport` (Outbound)
//   game.SpreadTables([&pool]() -> io_context& { return pool.Next(); });
//   transport.SetHandler(game);                        // and receives requests as RequestHandler
//   if (!transport.Start(&error)) ...;                 // Port() is known from here on
//   pool.Start();
//   ...
//   transport.Stop(); transport.WaitForConnections(1s); pool.Stop(); pool.Join();
//
// Per connection: the Engine.IO open packet, a ping every ping interval and a close when its pong is
// late, a close when no Socket.IO connect follows in time, "hb" answered here, "req" unwrapped
// (decrypted when encryption is on) and handed to RequestHandler::OnRequest, and a bounded write
// queue: a client that stops reading is disconnected once its queue passes the bound.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "server/net/Hub.h"
#include "server/net/NetSettings.h"
#include "wire/Envelope.h"

namespace boost::asio {
class io_context;
}

namespace server {

class HttpRoutes;
class IoPool;

struct SocketIoServerOptions {
    std::string host = "127.0.0.1";     // address to listen on
    std::uint16_t port = 8370;          // 0 picks a free port; Port() tells which after Start()
    NetSettings net;
    wire::Encryption encryption = wire::Encryption::Off;   // "req"/"res" payloads and the /config body
    std::string key;                    // AES key text (16, 24 or 32 chars); used when encryption is on
    std::string iv;                     // AES IV text (16 chars)
    nlohmann::ordered_json config = nlohmann::ordered_json::object();   // served by GET /config
    std::filesystem::path images_dir;   // served under GET /images/
};

class SocketIoServer final : public Outbound {
public:
    // Every connection and the acceptor on `io`.
    SocketIoServer(boost::asio::io_context& io, SocketIoServerOptions options);
    // The acceptor on the pool's accepting reactor; each new connection on the pool's next one.
    SocketIoServer(IoPool& pool, SocketIoServerOptions options);
    ~SocketIoServer() override;   // Stop(); connections still running end when the io_context does
    SocketIoServer(const SocketIoServer&) = delete;
    SocketIoServer& operator=(const SocketIoServer&) = delete;

    // Before Start(). Without a handler every "req" is dropped with a log line. The handler must
    // outlive every io_context thread that runs this server's connections.
    void SetHandler(RequestHandler& handler);
    // Before Start(): further routes (a picture upload) go here, ahead of the standard ones.
    HttpRoutes& Routes();

    // Checks the options, binds and listens. false with a reason in `error` (bad key, port in use, ...).
    bool Start(std::string* error = nullptr);
    std::uint16_t Port() const;   // the bound port; 0 before Start()

    // Stops accepting and closes every Socket.IO connection with a disconnect packet. Idempotent;
    // returns at once. The OnClose calls follow on the io_context's threads.
    void Stop();
    // Waits until no Socket.IO connection is left or `timeout` passes; true when none is left. Never
    // call from an io_context thread.
    bool WaitForConnections(std::chrono::milliseconds timeout) const;

    std::size_t ConnectionCount() const;   // open Socket.IO connections (WebSocket accepted)

    void Send(ConnectionId id, const nlohmann::ordered_json& message) override;
    // Encodes (and encrypts) the message once and queues the same frame for every connection.
    void SendToEach(std::span<const ConnectionId> ids, const nlohmann::ordered_json& message) override;
    void Close(ConnectionId id) override;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace server
