#pragma once
// The picture widgets' downloads: GET an address, hand back the body. One interface, so that tests can
// count and answer requests by hand; HttpImageDownloader does it with the engine's HTTP client.
//
// Callbacks run on the loop's thread, once per request, unless the request was cancelled first.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Broadcast.h"

namespace engine {
class Loop;
}
namespace engine::net {
class HttpClient;
}

namespace client {

class ImageDownloader {
public:
    using RequestId = std::uint64_t;   // never 0
    struct Result {
        bool ok = false;      // a 2xx answer arrived whole
        std::string body;     // the file when ok
        std::string error;    // why not, when not ok
    };
    using Done = std::function<void(Result)>;

    virtual ~ImageDownloader() = default;
    virtual RequestId Get(const std::string& url, Done done) = 0;
    virtual void Cancel(RequestId id) = 0;   // its callback will not run; unknown ids are ignored
};

// Downloads through engine/net's HttpClient, polled at the start of every frame. Answers longer than
// `max_bytes` fail (the transfer stops there), as do answers whose status is not 2xx.
class HttpImageDownloader final : public ImageDownloader {
public:
    HttpImageDownloader(engine::Loop& loop, std::size_t max_bytes, std::string extra_ca_file = "");
    ~HttpImageDownloader() override;

    RequestId Get(const std::string& url, Done done) override;
    void Cancel(RequestId id) override;

private:
    std::unique_ptr<engine::net::HttpClient> http_;
    engine::Subscription poller_;
};

}  // namespace client
