/*
 * Adapts the engine's HTTP client to the core's web interface, with a loop poller driving the
 * delivery of answers.
 */
#include "client/app/HttpWebRequest.h"

#include "engine/core/Loop.h"
#include "engine/net/HttpClient.h"

namespace client {

HttpWebRequest::HttpWebRequest(engine::Loop& loop) : http_(std::make_unique<engine::net::HttpClient>()) {
    poller_ = loop.AddPoller([this] { http_->Poll(); });
}

HttpWebRequest::~HttpWebRequest() {
    // The poller's lambda uses `http_`, so it is unregistered before the client is destroyed.
    poller_.Reset();
    http_.reset();
}

void HttpWebRequest::Get(const std::string& url, std::function<void(const WebResponse&)> done) {
    http_->Get(url, [done = std::move(done)](const engine::net::HttpResponse& response) {
        done(WebResponse{static_cast<int>(response.status), response.body, response.error});
    });
}

}  // namespace client
