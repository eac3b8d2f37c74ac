/*
 * Keeps the route table that the transport searches for each plain HTTP request, and fills it with
 * the server's own handlers. Find returns a pointer into the vector, which a session holds until
 * its answer is ready, so adding a route while requests are served could leave that pointer
 * dangling. The handlers own or share what they capture, because they run long after the call that
 * added them has returned.
 */
#include "server/net/HttpRoutes.h"

#include <algorithm>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "server/net/ImageFiles.h"

namespace server {

HttpAnswer NotFoundAnswer() { return {404, "text/plain; charset=utf-8", "not found"}; }

void HttpRoutes::Add(Route route) { routes_.push_back(std::move(route)); }

// The method is compared exactly, so POST /ping gives nullptr and the session answers 404, just as
// for an unknown path.
const HttpRoutes::Route* HttpRoutes::Find(std::string_view method, std::string_view path) const {
    for (const Route& route : routes_) {
        if (route.method != method) continue;
        const bool hit = route.match == Match::Exact ? path == route.path : path.starts_with(route.path);
        if (hit) return &route;
    }
    return nullptr;
}

// Start() reads this once, after adding the standard routes, as the parser's body limit while the
// route is still unknown; an empty table gives 0.
std::size_t HttpRoutes::LargestBody() const {
    std::size_t largest = 0;
    for (const Route& route : routes_) largest = std::max(largest, route.max_body);
    return largest;
}

void AddStandardRoutes(HttpRoutes& routes, std::string config_body, bool config_encrypted,
                       std::shared_ptr<const ImageFiles> images) {
    const std::string config_type = config_encrypted ? "text/plain; charset=utf-8" : "application/json";
    routes.Add({"GET", "/config", HttpRoutes::Match::Exact, 0,
                [body = std::move(config_body), config_type](const HttpRequestView&) {
                    return HttpAnswer{200, config_type, body};
                }});
    routes.Add({"GET", "/ping", HttpRoutes::Match::Exact, 0,
                [](const HttpRequestView&) { return HttpAnswer{200, "text/plain; charset=utf-8", "ok"}; }});
    routes.Add({"GET", "/images/", HttpRoutes::Match::Prefix, 0, [images](const HttpRequestView& request) {
                    std::string reason;
                    // The prefix match guarantees that substr stays in range: /images/a.png leaves
                    // a.png, and /images/ leaves an empty rest, which Read refuses.
                    const std::string_view rest = request.path.substr(std::string_view("/images/").size());
                    std::optional<ImageFiles::File> file = images->Read(rest, &reason);
                    if (!file) {
                        spdlog::debug("http: image {} refused: {}", request.path, reason);
                        return NotFoundAnswer();
                    }
                    return HttpAnswer{200, std::move(file->content_type), std::move(file->bytes)};
                }, true});
}

void AddHealthRoute(HttpRoutes& routes, std::function<NodeHealth()> health) {
    routes.Add({"GET", "/health", HttpRoutes::Match::Exact, 0, [health = std::move(health)](const HttpRequestView&) {
                    const NodeHealth h = health();
                    nlohmann::ordered_json body;
                    body["status"] = "ok";
                    body["node"] = h.node;
                    body["store"] = h.store;
                    body["redis"] = h.redis == NodeHealth::Redis::off         ? "off"
                                    : h.redis == NodeHealth::Redis::reachable ? "reachable"
                                                                              : "unreachable";
                    // With the default error handler, dump would throw on a name that is not valid
                    // UTF-8.
                    return HttpAnswer{200, "application/json", body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
                }});
}

}  // namespace server
