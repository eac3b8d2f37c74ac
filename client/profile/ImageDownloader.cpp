/*
 * Adapts the engine's HTTP client to the ImageDownloader interface. The constructor has the loop
 * poll the client, and Get turns each response into either a body or an error text.
 */
#include "client/profile/ImageDownloader.h"

#include "engine/core/Loop.h"
#include "engine/net/HttpClient.h"

namespace client {

HttpImageDownloader::HttpImageDownloader(engine::Loop& loop, std::size_t max_bytes, std::string extra_ca_file) {
    engine::net::HttpOptions options;
    options.max_body_bytes = max_bytes;
    options.extra_ca_file = std::move(extra_ca_file);
    http_ = std::make_unique<engine::net::HttpClient>(options);
    poller_ = loop.AddPoller([this] { http_->Poll(); });
}

// Defined here because HttpClient is an incomplete type in the header, where unique_ptr could not
// delete it.
HttpImageDownloader::~HttpImageDownloader() = default;

ImageDownloader::RequestId HttpImageDownloader::Get(const std::string& url, Done done) {
    return http_->Get(url, [done = std::move(done)](const engine::net::HttpResponse& response) {
        Result result;
        // A transport error is tested before the status, so its own text is reported rather than a
        // status number.
        if (!response.error.empty()) {
            result.error = response.error;
        } else if (!response.Ok()) {
            result.error = "HTTP status " + std::to_string(response.status);
        } else {
            result.ok = true;
            result.body = response.body;
        }
        if (done) done(std::move(result));
    });
}

void HttpImageDownloader::Cancel(RequestId id) { http_->Cancel(id); }

}  // namespace client
