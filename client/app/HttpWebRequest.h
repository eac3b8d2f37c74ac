#pragma once
// The core's HTTP seam over the engine's HTTP client (Beast on a worker thread). Its answers are
// collected each frame by a poller on the loop, so the callbacks run on the loop's thread.

#include <memory>

#include "client/core/WebRequest.h"
#include "engine/core/Broadcast.h"

namespace engine {
class Loop;
namespace net {
class HttpClient;
}
}  // namespace engine

namespace client {

class HttpWebRequest : public WebRequest {
public:
    explicit HttpWebRequest(engine::Loop& loop);
    ~HttpWebRequest() override;   // cancels what is still running; those callbacks never run

    void Get(const std::string& url, std::function<void(const WebResponse&)> done) override;
    engine::net::HttpClient& Client() { return *http_; }   // for the connection manager's other requests

private:
    std::unique_ptr<engine::net::HttpClient> http_;
    engine::Subscription poller_;
};

}  // namespace client
