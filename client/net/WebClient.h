#pragma once
// HTTP for the connection manager and the form requests: the core's WebRequest (GET) plus URL-encoded
// form POST. EngineWebClient runs both on the engine's HttpClient (Beast, TLS verified) and must be
// polled once a frame (AttachTo does that); FakeWebClient records requests and lets a test answer them.
//
// Callbacks run on the loop's thread, exactly once per request, also on failure; destroying the client
// drops the callbacks of requests still running.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/core/WebRequest.h"
#include "engine/core/Broadcast.h"

namespace engine {
class Loop;
}

namespace client {

using FormFields = std::vector<std::pair<std::string, std::string>>;   // name, value; sent in this order

class WebClient : public WebRequest {
public:
    virtual void PostForm(const std::string& url, FormFields fields, std::function<void(const WebResponse&)> done) = 0;
};

struct EngineWebClientOptions {
    double connect_timeout_s = 10.0;   // until the connection stands
    double total_timeout_s = 30.0;     // the whole request
    std::string extra_ca_file;         // PEM trusted besides the system store; "" for none
};

class EngineWebClient : public WebClient {
public:
    explicit EngineWebClient(EngineWebClientOptions options = {});
    ~EngineWebClient() override;

    void Get(const std::string& url, std::function<void(const WebResponse&)> done) override;
    void PostForm(const std::string& url, FormFields fields, std::function<void(const WebResponse&)> done) override;

    int Poll();                          // runs the callbacks of finished requests
    void AttachTo(engine::Loop& loop);   // Poll() at the start of every frame of `loop` until detached
    void Detach();                       // stops polling (also done by the destructor)
    std::size_t Pending() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    engine::Subscription poller_;
};

class FakeWebClient : public WebClient {
public:
    struct Request {
        std::string method;              // "GET" or "POST"
        std::string url;
        FormFields fields;               // POST only
        std::function<void(const WebResponse&)> done;
        bool answered = false;
    };
    std::vector<Request> requests;       // every request, oldest first

    void Get(const std::string& url, std::function<void(const WebResponse&)> done) override {
        requests.push_back({"GET", url, {}, std::move(done)});
    }
    void PostForm(const std::string& url, FormFields fields, std::function<void(const WebResponse&)> done) override {
        requests.push_back({"POST", url, std::move(fields), std::move(done)});
    }

    // Answers request `index` (once); false when it does not exist or was answered.
    bool Respond(std::size_t index, const WebResponse& response) {
        if (index >= requests.size() || requests[index].answered) return false;
        requests[index].answered = true;
        auto done = std::move(requests[index].done);
        if (done) done(response);
        return true;
    }
    // Answers the oldest open request for `url`; false when there is none.
    bool RespondTo(const std::string& url, const WebResponse& response) {
        for (std::size_t i = 0; i < requests.size(); ++i)
            if (!requests[i].answered && requests[i].url == url) return Respond(i, response);
        return false;
    }
    std::size_t CountFor(const std::string& url) const {
        std::size_t n = 0;
        for (const auto& r : requests) n += r.url == url ? 1 : 0;
        return n;
    }
    std::size_t Open() const {
        std::size_t n = 0;
        for (const auto& r : requests) n += r.answered ? 0 : 1;
        return n;
    }

    static WebResponse Ok(std::string body) { return {200, std::move(body), ""}; }
    static WebResponse Failed(std::string error = "Couldn't connect to server") { return {0, "", std::move(error)}; }
};

}  // namespace client
