/*
 * Runs GET and form POST requests on the engine's HTTP client and hands each result back as the
 * core's WebResponse, from within Poll().
 */
#include "client/net/WebClient.h"

#include "engine/core/Loop.h"
#include "engine/net/HttpClient.h"

namespace client {
namespace {

WebResponse Convert(const engine::net::HttpResponse& response) {
    return WebResponse{static_cast<int>(response.status), response.body, response.error};
}

}  // namespace

// Keeps the engine's HTTP types out of the header; the timeouts and the extra certificate file are
// fixed at construction.
struct EngineWebClient::Impl {
    explicit Impl(const EngineWebClientOptions& options)
        : http([&] {
              engine::net::HttpOptions http_options;
              http_options.connect_timeout_s = options.connect_timeout_s;
              http_options.total_timeout_s = options.total_timeout_s;
              http_options.extra_ca_file = options.extra_ca_file;
              return http_options;
          }()) {}
    engine::net::HttpClient http;
};

EngineWebClient::EngineWebClient(EngineWebClientOptions options) : impl_(std::make_unique<Impl>(options)) {}

// Defined here because destroying impl_ needs the complete Impl type.
EngineWebClient::~EngineWebClient() { Detach(); }

void EngineWebClient::Get(const std::string& url, std::function<void(const WebResponse&)> done) {
    impl_->http.Get(url, [done = std::move(done)](const engine::net::HttpResponse& r) {
        // An empty callback is allowed: the request still runs and its result is dropped.
        if (done) done(Convert(r));
    });
}

void EngineWebClient::PostForm(const std::string& url, FormFields fields, std::function<void(const WebResponse&)> done) {
    impl_->http.PostForm(url, std::move(fields), [done = std::move(done)](const engine::net::HttpResponse& r) {
        if (done) done(Convert(r));
    });
}

int EngineWebClient::Poll() { return impl_->http.Poll(); }

void EngineWebClient::AttachTo(engine::Loop& loop) {
    // The poller captures a raw this, so the subscription must end before the object does; the
    // destructor's Detach() sees to that.
    poller_ = loop.AddPoller([this] { Poll(); });
}

void EngineWebClient::Detach() { poller_.Reset(); }

std::size_t EngineWebClient::Pending() const { return impl_->http.Pending(); }

}  // namespace client
