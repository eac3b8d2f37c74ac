// The plain HTTP side of the server: a table of routes, each a method, a path and a handler. The
// Socket.IO endpoint /socket.io/ is not in the table; the transport takes it before routing.
//
//   HttpRoutes routes;
//   routes.Add({"GET", "/ping", HttpRoutes::Match::Exact, 0, [](const HttpRequestView&) { return HttpAnswer{200, "text/plain", "ok"}; }});
//
// A route that takes a body (a picture upload) names its own body limit; the transport reads the
// headers first, finds the route, and only then reads at most that many body bytes (413 beyond).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace server {

class ImageFiles;

struct HttpRequestView {
    std::string_view method;         // "GET", "POST", ...
    std::string_view target;         // path and query as sent, still percent-encoded
    std::string_view path;           // target up to the '?'
    std::string_view content_type;   // the Content-Type header, "" when absent
    std::string_view body;
};

struct HttpAnswer {
    unsigned status = 200;
    std::string content_type = "text/plain; charset=utf-8";
    std::string body;
};

HttpAnswer NotFoundAnswer();

class HttpRoutes {
public:
    using Handler = std::function<HttpAnswer(const HttpRequestView&)>;   // called on many threads at once
    // A handler that answers later, for work that must not hold a network thread (the database): it
    // copies what it needs from the request before returning and calls `reply` once, from any thread.
    using Reply = std::function<void(HttpAnswer)>;
    using AsyncHandler = std::function<void(const HttpRequestView&, Reply reply)>;
    enum class Match { Exact, Prefix };
    struct Route {
        std::string method;
        std::string path;          // "/ping", or "/images/" with Match::Prefix
        Match match = Match::Exact;
        std::size_t max_body = 0;  // bytes; 0 refuses any body with 413
        Handler handler;           // one of the two handlers is set
        bool off_io = false;       // `handler` reads files: it runs on the file threads, not the I/O threads
        AsyncHandler async_handler = {};
    };

    void Add(Route route);
    // The first route, in the order added, whose method and path match; nullptr when none does.
    const Route* Find(std::string_view method, std::string_view path) const;
    std::size_t LargestBody() const;   // the largest max_body of any route

private:
    std::vector<Route> routes_;
};

// The server's own routes:
//   GET /config          `config_body` (JSON text, or its Base64 ciphertext when `config_encrypted`)
//   GET /ping            200 "ok", the client's internet check
//   GET /images/<path>   a picture from `images`, 404 for anything it refuses
// Picture upload (POST /images/uploadImage, multipart) belongs in this table as its own route with
// its own body limit, added ahead of the /images/ prefix.
void AddStandardRoutes(HttpRoutes& routes, std::string config_body, bool config_encrypted,
                       std::shared_ptr<const ImageFiles> images);

// What GET /health tells a load balancer or an operator about this node.
struct NodeHealth {
    std::string node;            // the node's name
    std::string store;           // "sqlite" or "postgresql"
    enum class Redis { off, reachable, unreachable } redis = Redis::off;   // off: a single server, no cluster
};
// GET /health: 200 {"status": "ok", "node", "store", "redis": "off"|"reachable"|"unreachable"}. A node
// without Redis still serves its own players, so it still answers 200. `health` runs on the I/O threads.
void AddHealthRoute(HttpRoutes& routes, std::function<NodeHealth()> health);

}  // namespace server
