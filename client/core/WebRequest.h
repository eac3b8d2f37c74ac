#pragma once
// The core's HTTP seam: what the internet watch (and, through the same interface, the connection
// manager's server choice) needs from the engine's HTTP client. client/app adapts engine/net's
// HttpClient to it; tests use a scripted fake.
//
// Completion callbacks run on the loop's thread (the implementation polls its worker each frame),
// exactly once per request, also on failure. A request whose owner has gone must not call back into
// freed memory: callers capture a weak or shared state, as the watch loop does.

#include <functional>
#include <string>

namespace client {

struct WebResponse {
    int status = 0;            // HTTP status; 0 when no answer arrived
    std::string body;          // the whole body (capped by the implementation)
    std::string error;         // transport failure text (refused, time-out, TLS); "" when an answer arrived

    bool Succeeded() const { return error.empty() && status >= 200 && status < 300; }   // "finished without an error"
};

class WebRequest {
public:
    virtual ~WebRequest() = default;
    virtual void Get(const std::string& url, std::function<void(const WebResponse&)> done) = 0;
};

}  // namespace client
