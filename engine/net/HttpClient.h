// An HTTP/1.1 client for GET, URL-encoded form POST and multipart POST with a file (Boost.Beast).
//
//   engine::net::HttpClient http;
//   http.Get("https://example.test/config", [](const engine::net::HttpResponse& r) {
//       if (!r.error.empty()) return Log(r.error);   // no answer at all: DNS, refused, TLS, time-out, cap
//       if (r.status == 200) Apply(r.body);
//   });
//   http.PostForm(url, {{"method", "post"}, {"game", "spades"}}, OnAnswer);   // fields keep their order
//   each frame: http.Poll();                                                 // callbacks run here
//
// Requests run on one worker thread (an Asio io_context), several at a time; idle keep-alive
// connections are reused for the next request to the same host, which gets at most six connections at
// once (further requests wait for a free one, within their time-out). Results wait in a queue until Poll()
// runs their callbacks on the caller's thread; nothing else is called back.
// Redirects (301, 302, 303, 307, 308): at most 5 are followed, over http and https; after an https
// start only to https. 301/302/303 turn a POST into a GET without a body; 307/308 keep both.
// TLS 1.2 or later: certificate chain and host name (or IP address) are always verified against the
// system store, with SNI; HttpOptions::extra_ca_file adds one trusted PEM file (for tests against a
// locally made certificate). The trust store is loaded on the first https request.
// Bad answers (cut short, malformed or chunked wrongly, headers over 64 KB, a body over the cap) end
// the request with an error; so does the total time-out, however slowly the server trickles.
// Destroying the client cancels every request still running; their callbacks never run.
// Every public function must be called from one thread, the one calling Poll().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine::net {

namespace detail {
class HttpWorker;   // the worker thread; defined in HttpClient.cpp
struct HttpJob;
}

struct HttpOptions {
    double connect_timeout_s = 10.0;          // until the TCP (and TLS) connection stands
    double total_timeout_s = 30.0;            // the whole request, body included
    std::size_t max_body_bytes = 16 << 20;    // a longer answer fails with an error
    std::string extra_ca_file;                // PEM file trusted besides the system store; "" for none
    std::string user_agent = "spades-client";
};

struct HttpResponse {
    long status = 0;      // HTTP status; 0 when no answer arrived
    std::string body;     // the answer's body, whatever the status
    std::string error;    // "" when an answer arrived; otherwise why not
    bool Ok() const { return error.empty() && status >= 200 && status < 300; }
};

using FormFields = std::vector<std::pair<std::string, std::string>>;   // name, value; sent in this order

// One file part of a multipart POST: the bytes come from `path` when it is set, else from `data`.
struct FilePart {
    std::string field = "file";                              // the form field name
    std::string filename;                                    // sent as the part's filename
    std::string content_type = "application/octet-stream";
    std::string path;                                        // a file on disk, read when sending
    std::string data;                                        // the bytes, when `path` is empty
};

class HttpClient {
public:
    using RequestId = std::uint64_t;   // never 0
    using Callback = std::function<void(const HttpResponse&)>;

    explicit HttpClient(HttpOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    RequestId Get(std::string url, Callback done);
    // application/x-www-form-urlencoded body; names and values are percent-encoded.
    RequestId PostForm(std::string url, FormFields fields, Callback done);
    // multipart/form-data: the fields in order, then the file part.
    RequestId PostMultipart(std::string url, FormFields fields, FilePart file, Callback done);

    // Stops a request; its callback will not run. Unknown or finished ids are ignored.
    void Cancel(RequestId id);

    // Runs the callbacks of the requests that finished since the last call. Returns how many ran.
    int Poll();

    std::size_t Pending() const { return callbacks_.size(); }   // requests whose callback has not run

private:
    RequestId Submit(detail::HttpJob job, Callback done);

    RequestId next_id_ = 1;
    std::unordered_map<RequestId, Callback> callbacks_;
    std::unique_ptr<detail::HttpWorker> worker_;
};

}  // namespace engine::net
