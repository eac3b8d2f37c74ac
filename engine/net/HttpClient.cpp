/*
 * Runs HTTP and HTTPS requests on a background thread and hands each result back on the thread
 * that polls for it. A request is posted to the worker's io_context, where a transfer parses the
 * address, builds the body, gets a connection (an idle one, a new one, or a turn in the host's
 * queue), sends, and follows redirects until it has an answer or an error. The result goes into a
 * queue that Poll empties to run the callbacks. Transfers and connections belong to the worker
 * thread and have no lock; the result queue is shared and has one. The callback table has no lock
 * either, so requests, cancels and polls must come from one thread.
 */
#include "engine/net/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace engine::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace detail {

// What the caller's thread hands to the worker. A Get uses the url alone, a Form adds the fields,
// and a Multipart adds the fields and the file. The id links the later result to its callback.
struct HttpJob {
    enum class Kind { Get, Form, Multipart };
    HttpClient::RequestId id = 0;
    Kind kind = Kind::Get;
    std::string url;
    FormFields fields;
    FilePart file;
};

// An absolute http(s) address split for connecting.
struct HttpTarget {
    bool tls = false;
    // Kept without brackets because the address parser, the resolver and the certificate check
    // take the bare form; host_header puts the brackets back.
    std::string host;          // lower case; an IPv6 address without brackets
    std::string port;          // "80" / "443" when the address names none
    std::string host_header;   // host, brackets for IPv6, ":port" when not the scheme's default
    std::string target;        // path and query, percent-encoded; at least "/"
    std::string Origin() const { return (tls ? "https://" : "http://") + host_header; }
    std::string Url() const { return Origin() + target; }
    // Key of the connection pool, such as "s|example.com|443". The scheme is part of it, so a
    // plain connection is never handed to a transfer that needs TLS, even on the same host and
    // port.
    std::string PoolKey() const { return (tls ? "s|" : "p|") + host + "|" + port; }
};

namespace {

// Five redirects are followed; a sixth one fails the request.
constexpr int kMaxRedirects = 5;
// 65536 bytes, applied to each answer head separately, so an interim 1xx answer does not use up
// the allowance of the final one.
constexpr std::uint32_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kReadBufferBytes = 16 * 1024;
constexpr int kMaxConnectionsPerHost = 6;   // open at once, busy or idle; more requests wait their turn
// Counted over all hosts together, unlike the limit above, which applies to each pool key.
constexpr std::size_t kMaxIdle = 16;
// Age is checked when a request looks for an idle connection to the same host. No timer closes
// idle connections in the meantime.
constexpr auto kMaxIdleAge = std::chrono::seconds(60);

// True for a literal IPv4 or IPv6 address (IPv6 without brackets). The result decides whether a
// certificate is matched by address or by name.
bool IsIpAddress(const std::string& host) {
    error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char above 0x7f can have.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Writes `text` into a request target: blanks and bytes outside ASCII are percent-encoded (as browsers
// do with a typed address); other control characters refuse the address.
bool AppendTarget(std::string& out, std::string_view text) {
    // An existing '%' is copied as it stands, so an address that is already encoded, such as the
    // target of an earlier hop, is not encoded twice. The two bytes of "é", C3 A9, become
    // "%C3%A9".
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ' || c >= 0x80) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else if (c < 0x20 || c == 0x7f) {
            return false;
        } else {
            out += ch;
        }
    }
    return true;
}

// Removes "." and ".." segments from a path, as a browser does before sending it.
std::string RemoveDotSegments(std::string_view path) {
    std::vector<std::string_view> kept;
    bool ends_in_dots = false;
    // Walks the path one segment at a time: "/a/b/../c" keeps a and b, drops b at "..", then adds
    // c, giving "/a/c". With <= a trailing slash yields a last empty segment, which keeps the
    // slash in "/a/".
    for (std::size_t at = 1; at <= path.size();) {   // past the leading '/'
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view segment = path.substr(at, end - at);
        ends_in_dots = segment == "." || segment == "..";
        if (segment == "..") {
            // A ".." at the root has nothing to remove and is dropped, so "/../x" becomes "/x".
            if (!kept.empty()) kept.pop_back();
        } else if (segment != ".") {
            kept.push_back(segment);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string_view segment : kept) {
        out += '/';
        out += segment;
    }
    // A path that ends in a dot segment names a directory: "/a/b/.." becomes "/a/", not "/a". An
    // empty result becomes "/".
    if (out.empty() || ends_in_dots) out += '/';
    return out;
}

// Splits an absolute address into its parts and normalises them, so that two spellings of one host
// share a pool key. On failure it returns nothing and fills error, which must not be null.
// Redirect targets pass through here too and meet the same checks.
std::optional<HttpTarget> ParseUrl(std::string_view url, std::string* error) {
    const auto fail = [&](std::string why) -> std::optional<HttpTarget> {
        *error = std::move(why);
        return std::nullopt;
    };
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return fail("malformed URL: " + std::string(url));
    const std::string scheme = Lower(url.substr(0, scheme_end));
    HttpTarget t;
    if (scheme == "https") t.tls = true;
    else if (scheme != "http") return fail("unsupported URL scheme: " + scheme);
    std::string_view rest = url.substr(scheme_end + 3);
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    const auto authority_end = rest.find_first_of("/?");
    const std::string_view authority = rest.substr(0, authority_end);
    const std::string_view path = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
    if (authority.find('@') != std::string_view::npos) return fail("user names in URLs are not supported");
    std::string_view host = authority;
    std::string_view port;
    bool bracketed = false;
    // An IPv6 address is full of colons, so the port is looked for after the closing bracket.
    // "[::1]:8080" gives host "::1" and port ":8080", whose colon is then removed.
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos) return fail("malformed URL: " + std::string(url));
        port = host.substr(close + 1);
        host = host.substr(1, close - 1);
        bracketed = true;
        if (!port.empty() && port.front() != ':') return fail("malformed URL: " + std::string(url));
        if (!port.empty()) port.remove_prefix(1);
    } else if (const auto colon = host.find(':'); colon != std::string_view::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    if (host.empty()) return fail("no host in URL: " + std::string(url));
    // A strict set of characters, because the host goes into the Host header and into error texts.
    // A colon passes inside brackets alone, and the result must then parse as an address.
    for (const char c : host) {
        const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || (bracketed && c == ':');
        if (!ok) return fail("malformed host in URL: " + std::string(url));
    }
    if (bracketed && !IsIpAddress(std::string(host))) return fail("malformed host in URL: " + std::string(url));
    const std::string default_port = t.tls ? "443" : "80";
    if (!port.empty()) {
        // Five digits at most keep stoi within range: the largest input is 99999, which the range
        // check below refuses.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return fail("bad port in URL: " + std::string(url));
        }
        const int number = std::stoi(std::string(port));
        if (number < 1 || number > 65535) return fail("bad port in URL: " + std::string(url));
        // Written back from the number, so "0443" becomes "443". It then compares equal to the
        // default port and shares its pool key. An empty port, as in "host:", takes the default.
        t.port = std::to_string(number);
    } else {
        t.port = default_port;
    }
    t.host = Lower(host);
    t.host_header = bracketed ? "[" + t.host + "]" : t.host;
    if (t.port != default_port) t.host_header += ":" + t.port;
    // With no '?' the start is the end of path, so query is empty and path_only is the whole path.
    const std::string_view query = path.substr(std::min(path.find('?'), path.size()));
    const std::string_view path_only = path.substr(0, path.size() - query.size());
    // Dot segments are removed from the path alone; a "/../" inside the query is data and stays. A
    // name such as "/.hidden" also takes the slower route and comes out unchanged.
    const std::string clean = path_only.find("/.") == std::string_view::npos ? std::string(path_only.empty() ? "/" : path_only)
                                                                               : RemoveDotSegments(path_only);
    if (!AppendTarget(t.target, clean) || !AppendTarget(t.target, query)) return fail("malformed URL: control characters");
    return t;
}

// The address a Location header names, resolved against the address that answered.
std::optional<HttpTarget> ResolveLocation(const HttpTarget& base, std::string_view location, std::string* error) {
    const auto colon = location.find(':');
    const auto first_delimiter = location.find_first_of("/?#");
    const bool has_scheme = colon != std::string_view::npos && colon > 0 &&
                            (first_delimiter == std::string_view::npos || colon < first_delimiter) &&
                            std::isalpha(static_cast<unsigned char>(location[0]));
    if (has_scheme) return ParseUrl(location, error);
    if (location.substr(0, 2) == "//") return ParseUrl((base.tls ? "https:" : "http:") + std::string(location), error);
    std::string path_and_query = base.target;
    // With the base target "/a/b?x=1", the location "?y=2" gives "/a/b?y=2", "c" gives "/a/c" and
    // "/c" replaces the whole target. ParseUrl then resolves any "../" and drops a fragment.
    const std::string base_path = path_and_query.substr(0, path_and_query.find('?'));
    std::string joined;
    if (!location.empty() && location.front() == '/') joined = std::string(location);
    else if (!location.empty() && location.front() == '?') joined = base_path + std::string(location);
    else if (!location.empty() && location.front() == '#') joined = path_and_query;
    else joined = base_path.substr(0, base_path.rfind('/') + 1) + std::string(location);
    return ParseUrl(base.Origin() + joined, error);
}

// Percent-encodes everything but the unreserved characters, a blank as %20.
std::string FormEscape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Stricter than the escaping of a request target: '&', '=', '+' and '%' are encoded as
        // well, because they would change how the form is split. "a b&c" becomes "a%20b%26c".
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// A quoted name or file name in a Content-Disposition header: quotes and line breaks encoded.
std::string DispositionEscape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // A raw quote would end the quoted name early, and a raw line break would end the header
        // line.
        if (c == '"') out += "%22";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out;
}

// Makes 24 dashes and 24 random base-36 digits, 48 characters in all, within the 70 that multipart
// allows. The body is not searched for the boundary; uniqueness rests on the randomness. The
// generator is seeded once per thread.
std::string NewBoundary() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string boundary = "------------------------";
    for (int i = 0; i < 24; ++i) boundary += kDigits[rng() % 36];
    return boundary;
}

// Whole milliseconds, rounded down.
std::string Millis(Clock::duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + " ms";
}

// What one exchange on a connection brought back.
struct Answer {
    unsigned status = 0;
    std::string location;
    std::string body;
};

// Decides the wording of the error: a failed handshake can have a certificate reason, a failed
// connect cannot.
enum class Stage { Connect, Tls };   // where opening a connection failed

// One connection to one host: connects, then carries exchanges one after the other. Runs only on the
// worker thread; each asynchronous step keeps it alive through shared_from_this.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    using Opened = std::function<void(error_code, Stage)>;
    using Exchanged = std::function<void(error_code, bool got_some, Answer)>;

    virtual ~Connection() = default;
    virtual void Connect(const std::vector<tcp::endpoint>& endpoints, Clock::time_point deadline, Opened done) = 0;
    virtual void Exchange(std::shared_ptr<http::request<http::string_body>> request, Clock::time_point deadline,
                          std::size_t max_body, Exchanged done) = 0;
    virtual void Close() = 0;
    virtual std::string TlsFailure(error_code ec) const = 0;   // why a TLS handshake failed
    bool Reusable() const { return reusable_; }

    // Set when the connection is parked in the idle pool, and compared with kMaxIdleAge when it is
    // next looked for.
    Clock::time_point idle_since{};

protected:
    // False from the start of an exchange until its answer has been read in full, so a failed or
    // half-read connection is not pooled.
    bool reusable_ = false;
};

// One implementation for plain and TLS streams; kTls selects the parts that differ at compile
// time. An exchange runs from Exchange to ReadHead, OnHead and OnRead, and each step passes the
// done callback on until one of them calls it. One exchange at a time: request, parser and buffer
// are members.
template <class Stream>
class ConnectionImpl final : public Connection {
public:
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    ConnectionImpl(asio::io_context& io, ssl::context* tls, std::string host) : stream_(MakeStream(io, tls)), host_(std::move(host)) {
        buffer_.reserve(kReadBufferBytes);   // a picture arrives in a few reads, not in 512-byte steps
    }

    void Connect(const std::vector<tcp::endpoint>& endpoints, Clock::time_point deadline, Opened done) override {
        auto& tcp_layer = beast::get_lowest_layer(stream_);
        // One deadline for the whole opening. It covers the attempts on all the endpoints and,
        // since it is not set again, the TLS handshake that follows.
        tcp_layer.expires_at(deadline);
        tcp_layer.async_connect(endpoints, [self = Self(), done = std::move(done)](error_code ec, const tcp::endpoint&) mutable {
            self->OnConnect(ec, std::move(done));
        });
    }

    void Exchange(std::shared_ptr<http::request<http::string_body>> request, Clock::time_point deadline,
                  std::size_t max_body, Exchanged done) override {
        reusable_ = false;
        // async_write works on a reference to the request, so the connection shares ownership of
        // it until the answer has been read.
        request_ = std::move(request);
        max_body_ = max_body;
        beast::get_lowest_layer(stream_).expires_at(deadline);
        http::async_write(stream_, *request_, [self = Self(), done = std::move(done)](error_code ec, std::size_t) mutable {
            if (ec) return done(ec, false, {});
            self->ReadHead(std::move(done));
        });
    }

    void Close() override {
        // Closing makes pending operations complete with an error. Their handlers still run and
        // hold their own reference to this object.
        reusable_ = false;
        beast::get_lowest_layer(stream_).close();
    }

    std::string TlsFailure(error_code ec) const override {
        // When the certificate was accepted, the failure lies elsewhere in the handshake and the
        // plain error text is used.
        if constexpr (kTls) {
            // The verification result names the check that failed: the chain, the name, the dates.
            const long verify = SSL_get_verify_result(const_cast<Stream&>(stream_).native_handle());
            if (verify != X509_V_OK) return std::string("certificate rejected: ") + X509_verify_cert_error_string(verify);
        }
        return ec.message();
    }

private:
    // With if constexpr the plain version does not compile the dereference of tls, so a null
    // context is valid there.
    static Stream MakeStream(asio::io_context& io, [[maybe_unused]] ssl::context* tls) {
        if constexpr (kTls) return Stream(io, *tls);
        else return Stream(io);
    }

    // shared_from_this yields the base type; handlers need the derived one to reach the private
    // steps.
    std::shared_ptr<ConnectionImpl> Self() { return std::static_pointer_cast<ConnectionImpl>(shared_from_this()); }

    void OnConnect(error_code ec, Opened done) {
        if (ec) return done(ec, Stage::Connect);
        // Turns off the delay that gathers small packets, so a short request leaves at once.
        beast::get_lowest_layer(stream_).socket().set_option(tcp::no_delay(true), ec);
        if constexpr (kTls) {
            SSL* ssl = stream_.native_handle();
            // The chain against the trusted store, and the name (or address) in the certificate.
            if (IsIpAddress(host_)) {
                X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host_.c_str());
            } else {
                // Tells the server which name is wanted, so that one address can serve several
                // certificates. The checking of the name is set up separately, by SSL_set1_host.
                SSL_set_tlsext_host_name(ssl, host_.c_str());
                // Refuses certificates whose wildcard is just part of a label, such as
                // "w*.example.com"; "*.example.com" still matches.
                SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
                SSL_set1_host(ssl, host_.c_str());
            }
            stream_.set_verify_mode(ssl::verify_peer);
            stream_.async_handshake(ssl::stream_base::client, [self = Self(), done = std::move(done)](error_code ec) mutable {
                done(ec, Stage::Tls);
            });
        } else {
            done(ec, Stage::Connect);
        }
    }

    void ReadHead(Exchanged done) {
        // A parser handles one message, so each answer head gets a fresh one, also after a 1xx.
        // buffer_ is kept, as it may already hold the start of the next message.
        parser_.emplace();
        parser_->header_limit(kMaxHeaderBytes);
        parser_->body_limit(max_body_);
        http::async_read_header(stream_, buffer_, *parser_, [self = Self(), done = std::move(done)](error_code ec, std::size_t) mutable {
            self->OnHead(ec, std::move(done));
        });
    }

    void OnHead(error_code ec, Exchanged done) {
        // Bytes count as an answer whether the parser has taken them or they still lie in the
        // buffer. False here means the server sent nothing at all, which lets the transfer try
        // once more.
        if (ec) return done(ec, parser_->got_some() || buffer_.size() > 0, {});
        const unsigned status = parser_->get().result_int();
        // Interim answers are skipped and the next head is read. 101 is final, as the connection
        // then stops speaking HTTP.
        if (status >= 100 && status < 200 && status != 101) return ReadHead(std::move(done));   // 100 Continue and kin
        // The parser lets a declared length over its limit through when the body is already buffered.
        if (const auto length = parser_->content_length(); length && *length > max_body_) {
            return done(http::error::body_limit, true, {});
        }
        // An answer without a body, such as a 204 or one with length 0, is complete after its
        // head.
        if (parser_->is_done()) return OnRead({}, std::move(done));
        http::async_read(stream_, buffer_, *parser_, [self = Self(), done = std::move(done)](error_code ec, std::size_t) mutable {
            self->OnRead(ec, std::move(done));
        });
    }

    void OnRead(error_code ec, Exchanged done) {
        if (ec) return done(ec, true, {});
        const auto& message = parser_->get();
        const unsigned status = message.result_int();
        Answer answer;
        answer.status = status;
        if (auto it = message.find(http::field::location); it != message.end()) answer.location = std::string(it->value());
        // Leftover bytes would be taken for the start of the next answer, so the connection is
        // given up if there are any. keep_alive is also false when the body ended by the server
        // closing the connection.
        reusable_ = parser_->keep_alive() && buffer_.size() == 0 && status != 101;
        // release hands over the message, so the body is moved out, not copied. The status and
        // location were taken before this, because the parser no longer holds the message
        // afterwards.
        answer.body = std::move(parser_->release().body());
        parser_.reset();
        request_.reset();
        done({}, true, std::move(answer));
    }

    Stream stream_;
    std::string host_;
    beast::flat_buffer buffer_;
    std::optional<http::response_parser<http::string_body>> parser_;
    std::shared_ptr<http::request<http::string_body>> request_;
    std::size_t max_body_ = 0;
};

}  // namespace

class HttpTransfer;

// The worker thread: an io_context, the running transfers and the idle connections (touched only on
// that thread), and the queue of results for Poll().
class HttpWorker {
public:
    // The work guard keeps run() from returning while there is nothing to do, so the thread lives
    // until the destructor stops it.
    explicit HttpWorker(HttpOptions options)
        : options_(std::move(options)), guard_(asio::make_work_guard(io_)), thread_([this] { io_.run(); }) {}

    // The abort is posted because transfers and connections belong to the worker thread. Once it
    // has stopped the io_context, the thread ends and join returns. Requests still running then
    // deliver no result.
    ~HttpWorker() {
        asio::post(io_, [this] {
            AbortAll();
            io_.stop();
        });
        thread_.join();
    }

    void Submit(HttpJob job);
    void Cancel(HttpClient::RequestId id);

    // Called on the client's thread. It swaps the whole queue out under the lock, so callbacks run
    // later without holding it.
    std::deque<std::pair<HttpClient::RequestId, HttpResponse>> Drain() {
        std::lock_guard lock(mutex_);
        return std::exchange(finished_, {});
    }

    // Worker thread only, from here on.
    void Finish(HttpClient::RequestId id, HttpResponse response) {
        transfers_.erase(id);
        std::lock_guard lock(mutex_);
        finished_.emplace_back(id, std::move(response));
    }

    // Connections per host: each one open (busy or idle) holds one of the host's places. A transfer
    // takes an idle connection, or a place for a new one, or waits for either.
    std::shared_ptr<Connection> TakeIdle(const std::string& key) {
        auto it = idle_.find(key);
        if (it == idle_.end()) return nullptr;
        std::shared_ptr<Connection> found;
        while (!it->second.empty() && !found) {
            std::shared_ptr<Connection> candidate = std::move(it->second.back());
            it->second.pop_back();
            --idle_count_;
            // A connection taken here keeps its place in open_, which passes to the transfer.
            if (Clock::now() - candidate->idle_since < kMaxIdleAge) {
                found = std::move(candidate);
            } else {
                candidate->Close();
                --open_[key];
            }
        }
        if (it->second.empty()) idle_.erase(it);
        return found;
    }

    // A host not seen before starts at 0. When this returns true the caller owes exactly one
    // Release for the key.
    bool TakePlace(const std::string& key) {
        int& open = open_[key];
        if (open >= kMaxConnectionsPerHost) return false;
        ++open;
        return true;
    }

    // Held weakly and in order of arrival: a transfer that ends while queued is skipped later,
    // with no need to search the queue.
    void Wait(const std::string& key, const std::shared_ptr<HttpTransfer>& transfer) { waiting_[key].push_back(transfer); }

    // A transfer is done with its place: `connection` is the connection when it may carry another
    // request, null when it was closed (or never opened).
    void Release(const std::string& key, std::shared_ptr<Connection> connection);

    // The TLS settings, made on the first https request    // The TLS settings, made on the first https request: a client that never speaks TLS never loads
    // the trust store.
    ssl::context* Tls(std::string* error) {
        if (tls_) return tls_.get();
        auto tls = std::make_unique<ssl::context>(ssl::context::tls_client);
        // TLS 1.2 is the lowest version accepted.
        SSL_CTX_set_min_proto_version(tls->native_handle(), TLS1_2_VERSION);
        error_code ec;
        tls->set_default_verify_paths(ec);
        if (ec) {
            *error = "cannot load the system's trusted certificates: " + ec.message();
            return nullptr;
        }
        // The extra certificate is added to the system's store and does not replace it.
        if (!options_.extra_ca_file.empty()) {
            tls->load_verify_file(options_.extra_ca_file, ec);
            if (ec) {
                *error = "cannot load the trusted certificate " + options_.extra_ca_file + ": " + ec.message();
                return nullptr;
            }
        }
        tls->set_verify_mode(ssl::verify_peer);
        tls_ = std::move(tls);
        return tls_.get();
    }

    const HttpOptions& Options() const { return options_; }
    asio::io_context& Io() { return io_; }

private:
    void AbortAll();
    std::shared_ptr<HttpTransfer> NextWaiting(const std::string& key);

    const HttpOptions options_;
    std::unique_ptr<ssl::context> tls_;   // before io_: outlives every connection made from it
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::map<HttpClient::RequestId, std::shared_ptr<HttpTransfer>> transfers_;
    std::map<std::string, std::vector<std::shared_ptr<Connection>>> idle_;
    std::size_t idle_count_ = 0;
    // Open connections by pool key, busy and idle alike, including places taken for connections
    // still being opened.
    std::map<std::string, int> open_;
    std::map<std::string, std::deque<std::weak_ptr<HttpTransfer>>> waiting_;
    // Set once at shutdown. From then on a released place starts no waiting transfer.
    bool stopping_ = false;
    std::mutex mutex_;
    std::deque<std::pair<HttpClient::RequestId, HttpResponse>> finished_;
    std::thread thread_;   // last: starts after everything above exists
};

// One request from its first address to its answer, following redirects. Worker thread only.
class HttpTransfer : public std::enable_shared_from_this<HttpTransfer> {
public:
    HttpTransfer(HttpWorker& worker, HttpJob job)
        : worker_(worker), job_(std::move(job)), resolver_(worker.Io()), timer_(worker.Io()) {}

    // Starts the clock, then checks the address and builds the body before any connection is used,
    // so bad input fails without touching the network. The deadline covers everything after it:
    // waiting, redirects and retries.
    void Start() {
        started_ = Clock::now();
        deadline_ = started_ + ToDuration(worker_.Options().total_timeout_s);
        std::string error;
        std::optional<HttpTarget> target = ParseUrl(job_.url, &error);
        if (!target) return Fail(error);
        starts_https_ = target->tls;
        if (!BuildBody(&error)) return Fail(error);
        target_ = std::move(*target);
        Hop();
    }

    // Ends the transfer without a result, for a cancel or shutdown. done_ is set first, because
    // the cancelled operations still call their handlers, which must then do nothing.
    void Abort() {
        done_ = true;
        resolver_.cancel();
        timer_.cancel();
        if (connection_) connection_->Close();
        connection_.reset();
        ReleasePlace(nullptr);
    }

    // Lets the queue and the wait timer recognise an entry that has since ended or been resumed.
    bool Waiting() const { return waiting_ && !done_; }

    // The place this transfer waited for: an idle connection, or room for a new one.
    void Resume(std::shared_ptr<Connection> connection) {
        waiting_ = false;
        // Ends the wait timer; Connect uses the same timer for the resolver.
        timer_.cancel();
        // The place is already counted in open_, handed on by whoever released it, so TakePlace
        // must not be called here.
        holds_place_ = true;
        place_key_ = target_.PoolKey();
        if (!connection) return Connect();
        connection_ = std::move(connection);
        Send(true);
    }

private:
    static Clock::duration ToDuration(double seconds) {
        // A negative setting counts as zero, and zero means an immediate time-out, not an
        // unlimited one.
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
    }

    // Runs once per request. The finished body is kept in body_, so a retry or a 307 redirect can
    // send it again without reading the file a second time.
    bool BuildBody(std::string* error) {
        switch (job_.kind) {
            case HttpJob::Kind::Get: return true;
            case HttpJob::Kind::Form:
                for (const auto& [name, value] : job_.fields) {
                    // Puts '&' between pairs: a=1 and b="x y" give "a=1&b=x%20y".
                    if (!body_.empty()) body_ += '&';
                    body_ += FormEscape(name) + '=' + FormEscape(value);
                }
                content_type_ = "application/x-www-form-urlencoded";
                post_ = true;
                return true;
            case HttpJob::Kind::Multipart: {
                std::string bytes = job_.file.data;
                // A path takes precedence over data given in memory. The file is read whole, on
                // the worker thread, so other transfers wait meanwhile.
                if (!job_.file.path.empty()) {
                    std::ifstream in(job_.file.path, std::ios::binary);
                    if (!in) {
                        *error = "cannot read the file to upload: " + job_.file.path;
                        return false;
                    }
                    bytes.assign(std::istreambuf_iterator<char>(in), {});
                    if (in.bad()) {
                        *error = "cannot read the file to upload: " + job_.file.path;
                        return false;
                    }
                }
                const std::string boundary = NewBoundary();
                for (const auto& [name, value] : job_.fields) {
                    body_ += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + DispositionEscape(name) +
                             "\"\r\n\r\n" + value + "\r\n";
                }
                body_ += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + DispositionEscape(job_.file.field) + "\"";
                if (!job_.file.filename.empty()) body_ += "; filename=\"" + DispositionEscape(job_.file.filename) + "\"";
                body_ += "\r\nContent-Type: " + job_.file.content_type + "\r\n\r\n";
                body_ += bytes;
                // The line break before each boundary belongs to the boundary, not to the part, so
                // the file's bytes arrive unchanged. The two dashes at the end mark the last part.
                body_ += "\r\n--" + boundary + "--\r\n";
                content_type_ = "multipart/form-data; boundary=" + boundary;
                post_ = true;
                return true;
            }
        }
        return true;
    }

    // Built anew for each send, because the target changes with redirects. The body is copied, not
    // moved, so it is still there for a later send. 11 stands for HTTP/1.1.
    std::shared_ptr<http::request<http::string_body>> MakeRequest() const {
        auto request = std::make_shared<http::request<http::string_body>>(post_ ? http::verb::post : http::verb::get,
                                                                          target_.target, 11);
        request->set(http::field::host, target_.host_header);
        request->set(http::field::user_agent, worker_.Options().user_agent);
        request->set(http::field::accept, "*/*");
        if (post_) {
            request->set(http::field::content_type, content_type_);
            request->body() = body_;
            // Sets the Content-Length from the body, so it must come after the body is assigned.
            request->prepare_payload();
        }
        return request;
    }

    // Sends the request to target_: on an idle connection to the same host when there is one, else on
    // a new one when the host has room, else once a connection to it is free.
    void Hop() {
        if (done_) return;
        const std::string key = target_.PoolKey();
        if (auto idle = worker_.TakeIdle(key)) {
            holds_place_ = true;
            place_key_ = key;
            connection_ = std::move(idle);
            return Send(true);
        }
        if (worker_.TakePlace(key)) {
            holds_place_ = true;
            place_key_ = key;
            return Connect();
        }
        // waiting_ is set before the transfer is queued, as NextWaiting passes over entries that
        // are not waiting. The wait is bounded by the total deadline, not by the connect time-out,
        // which starts later in Connect.
        waiting_ = true;
        worker_.Wait(key, shared_from_this());
        timer_.expires_at(deadline_);
        timer_.async_wait([self = shared_from_this()](error_code ec) {
            // The timer may have expired just before Resume cancelled it, and its handler then
            // runs without an error. Waiting() catches that case.
            if (!ec && self->Waiting()) self->Fail(self->TimedOut(false));
        });
    }

    void ReleasePlace(std::shared_ptr<Connection> connection) {
        // Makes a second call harmless, so each ending path can call this without knowing whether
        // the place was already given back.
        if (!holds_place_) return;
        // Cleared before the call, because Release can start another transfer at once, within this
        // call.
        holds_place_ = false;
        worker_.Release(place_key_, std::move(connection));
    }

    void Connect() {
        // The connect time-out never reaches past the total deadline. With 10 s allowed for
        // connecting and 4 s left in all, connecting gets 4 s.
        connect_deadline_ = std::min(deadline_, Clock::now() + ToDuration(worker_.Options().connect_timeout_s));
        error_code ec;
        const asio::ip::address address = asio::ip::make_address(target_.host, ec);
        if (!ec) {   // an address needs no resolver (whose lookups run one at a time on a thread of their own)
            return Open({tcp::endpoint(address, static_cast<unsigned short>(std::stoi(target_.port)))});
        }
        timer_.expires_at(connect_deadline_);
        timer_.async_wait([self = shared_from_this()](error_code ec) {
            // Cancelling makes the lookup complete with operation_aborted, which OnResolve reports
            // as a connect time-out.
            if (!ec && !self->done_) self->resolver_.cancel();
        });
        resolver_.async_resolve(target_.host, target_.port,
                                [self = shared_from_this()](error_code ec, tcp::resolver::results_type results) {
                                    self->timer_.cancel();
                                    self->OnResolve(ec, results);
                                });
    }

    void OnResolve(error_code ec, const tcp::resolver::results_type& results) {
        if (done_) return;
        if (ec == asio::error::operation_aborted) return Fail(TimedOut(true));
        if (ec) return Fail("cannot resolve " + target_.host + ": " + ec.message());
        std::vector<tcp::endpoint> endpoints;
        for (const auto& entry : results) endpoints.push_back(entry.endpoint());
        Open(endpoints);
    }

    // The caller must already hold a place. host goes along for the certificate check, and
    // connect_deadline_ must be set, since Connect on the stream uses what is left of it.
    void Open(const std::vector<tcp::endpoint>& endpoints) {
        if (target_.tls) {
            std::string error;
            ssl::context* tls = worker_.Tls(&error);
            if (!tls) return Fail(error);
            connection_ = std::make_shared<ConnectionImpl<beast::ssl_stream<beast::tcp_stream>>>(worker_.Io(), tls, target_.host);
        } else {
            connection_ = std::make_shared<ConnectionImpl<beast::tcp_stream>>(worker_.Io(), nullptr, target_.host);
        }
        connection_->Connect(endpoints, connect_deadline_, [self = shared_from_this()](error_code ec, Stage stage) {
            self->OnConnected(ec, stage);
        });
    }

    void OnConnected(error_code ec, Stage stage) {
        if (done_) return;
        if (ec == beast::error::timeout) return Fail(TimedOut(true));
        if (ec && stage == Stage::Connect) return Fail("cannot connect to " + target_.host_header + ": " + ec.message());
        // The connection is still held at this point, as it is the one that knows why the
        // certificate was refused.
        if (ec) return Fail("TLS handshake with " + target_.host_header + " failed: " + connection_->TlsFailure(ec));
        Send(false);
    }

    // reused tells OnAnswer whether the connection had been idle. Only then is silence from the
    // server worth a second attempt.
    void Send(bool reused) {
        connection_->Exchange(MakeRequest(), deadline_, worker_.Options().max_body_bytes,
                              [self = shared_from_this(), reused](error_code ec, bool got_some, Answer answer) {
                                  self->OnAnswer(ec, got_some, reused, std::move(answer));
                              });
    }

    void OnAnswer(error_code ec, bool got_some, bool reused, Answer answer) {
        if (done_) return;
        if (ec) {
            connection_->Close();
            connection_.reset();
            // An idle connection the server had closed meanwhile: once more on a new one.
            if (reused && !got_some && ec != beast::error::timeout) return Connect();
            return Fail(ReceiveError(ec, got_some));
        }
        // The connection goes back before the redirect is looked at, so a redirect to the same
        // host can pick it up again. If it went back with its place, the ReleasePlace(nullptr)
        // below does nothing; if it was closed, that call frees the place.
        if (!connection_->Reusable()) connection_->Close();
        else ReleasePlace(std::move(connection_));
        connection_.reset();
        ReleasePlace(nullptr);

        const unsigned status = answer.status;
        const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        // A redirect status without a Location is passed to the caller as an ordinary answer, as
        // are 300 and 304.
        if (!redirect || answer.location.empty()) {
            HttpResponse response;
            response.status = static_cast<long>(status);
            response.body = std::move(answer.body);
            return Succeed(std::move(response));
        }
        if (++redirects_ > kMaxRedirects) return Fail("more than " + std::to_string(kMaxRedirects) + " redirects");
        std::string error;
        std::optional<HttpTarget> next = ResolveLocation(target_, answer.location, &error);
        if (!next) return Fail("bad redirect: " + error);
        // A request that starts on https follows redirects on https only: no downgrade to plain http.
        if (starts_https_ && !next->tls) return Fail("refused a redirect from https to plain http: " + next->Url());
        // 301 and 302 turn a POST into a GET, 303 turns anything into a GET; 307 and 308 keep both.
        if (post_ && (status == 301 || status == 302 || status == 303)) {
            post_ = false;
            body_.clear();
            content_type_.clear();
        }
        target_ = std::move(*next);
        Hop();
    }

    std::string TimedOut(bool connecting) const {
        const Clock::time_point now = Clock::now();
        // Names the host while the total deadline has not passed, as the connect time-out was then
        // the cause. The time shown counts from the start of the request, earlier hops included.
        if (connecting && now < deadline_) {
            return "timed out connecting to " + target_.host_header + " after " + Millis(now - started_);
        }
        return "timed out after " + Millis(now - started_);
    }

    std::string ReceiveError(error_code ec, bool got_some) const {
        if (ec == beast::error::timeout) return TimedOut(false);
        if (ec == http::error::body_limit) {
            return "answer body exceeds " + std::to_string(worker_.Options().max_body_bytes) + " bytes";
        }
        if (ec == http::error::header_limit) {
            return "answer headers from " + target_.host_header + " exceed " + std::to_string(kMaxHeaderBytes) + " bytes";
        }
        // Must come before the next check, which shares two of these codes: the same end of stream
        // means no answer if nothing arrived, and a truncated one if something did.
        if (!got_some && (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset)) {
            return target_.host_header + " closed the connection without an answer";
        }
        if (ec == http::error::partial_message || ec == http::error::end_of_stream || ec == asio::error::eof ||
            ec == ssl::error::stream_truncated) {
            return "the answer from " + target_.host_header + " was cut short";
        }
        // Compares categories, not one code, so the remaining HTTP parser errors all get this
        // text.
        if (ec.category() == http::make_error_code(http::error::bad_version).category()) {
            return "malformed answer from " + target_.host_header + ": " + ec.message();
        }
        return "connection to " + target_.host_header + " failed: " + ec.message();
    }

    // An error takes the same way out as an answer; the filled error field tells the two apart.
    void Fail(std::string error) {
        HttpResponse response;
        response.error = std::move(error);
        Succeed(std::move(response));
    }

    // The common end for answers and errors. done_ lets the first result through and drops later
    // ones. Connection and place are given back before Finish, since this object may be gone
    // afterwards.
    void Succeed(HttpResponse response) {
        if (done_) return;
        done_ = true;
        waiting_ = false;
        timer_.cancel();
        if (connection_) connection_->Close();
        connection_.reset();
        ReleasePlace(nullptr);
        worker_.Finish(job_.id, std::move(response));   // may drop the last reference to this transfer
    }

    HttpWorker& worker_;
    HttpJob job_;
    tcp::resolver resolver_;
    asio::steady_timer timer_;   // the resolver's time-out, or the end of a wait for a connection
    std::shared_ptr<Connection> connection_;
    bool holds_place_ = false;   // one of the host's connection places is this transfer's
    // The key under which the place was taken, needed to give it back to the same host.
    std::string place_key_;
    bool waiting_ = false;
    HttpTarget target_;
    // Taken from the first address and kept over all hops.
    bool starts_https_ = false;
    bool post_ = false;
    std::string body_;
    std::string content_type_;
    int redirects_ = 0;
    bool done_ = false;
    Clock::time_point started_{};
    Clock::time_point deadline_{};
    Clock::time_point connect_deadline_{};
};

void HttpWorker::Submit(HttpJob job) {
    asio::post(io_, [this, job = std::move(job)]() mutable {
        const HttpClient::RequestId id = job.id;
        auto transfer = std::make_shared<HttpTransfer>(*this, std::move(job));
        // Entered in the map before Start, because Start can fail at once and Finish then removes
        // the entry. The local pointer keeps the transfer alive until Start returns.
        transfers_[id] = transfer;
        transfer->Start();
    });
}

void HttpWorker::Cancel(HttpClient::RequestId id) {
    asio::post(io_, [this, id] {
        auto it = transfers_.find(id);
        // The transfer may have finished before the posted cancel ran; there is then nothing to
        // stop.
        if (it == transfers_.end()) return;
        // The local reference keeps the transfer alive through Abort. The entry is erased first,
        // because Abort can pass its place to a waiting transfer, which may itself fail at once
        // and change the map.
        std::shared_ptr<HttpTransfer> transfer = std::move(it->second);
        transfers_.erase(it);
        transfer->Abort();
    });
}

// Returns the longest-waiting transfer that still wants a connection. Entries whose transfer is
// gone or no longer waiting are dropped on the way. An emptied queue is removed from the map.
std::shared_ptr<HttpTransfer> HttpWorker::NextWaiting(const std::string& key) {
    auto it = waiting_.find(key);
    if (it == waiting_.end()) return nullptr;
    std::shared_ptr<HttpTransfer> next;
    while (!it->second.empty() && !next) {
        next = it->second.front().lock();
        it->second.pop_front();
        if (next && !next->Waiting()) next.reset();
    }
    if (it->second.empty()) waiting_.erase(it);
    return next;
}

// Decides what becomes of a place. An open connection goes to the next waiting transfer, else to
// the idle pool, where it keeps its place. Without a connection the place alone goes to a waiting
// transfer, or is freed. With six open and one waiting, a closed connection leaves the count at
// six; with none waiting it falls to five.
void HttpWorker::Release(const std::string& key, std::shared_ptr<Connection> connection) {
    if (stopping_) {
        if (connection) connection->Close();
        return;
    }
    if (connection) {
        if (std::shared_ptr<HttpTransfer> next = NextWaiting(key)) return next->Resume(std::move(connection));
        if (idle_count_ < kMaxIdle) {
            connection->idle_since = Clock::now();
            idle_[key].push_back(std::move(connection));
            ++idle_count_;
            return;
        }
        // The idle pool is full. The connection is closed and its place treated as that of a
        // closed one.
        connection->Close();
    }
    if (std::shared_ptr<HttpTransfer> next = NextWaiting(key)) return next->Resume(nullptr);   // the place passes on
    // Removes the entry at zero, so the map does not keep one for each host ever contacted.
    if (--open_[key] <= 0) open_.erase(key);
}

void HttpWorker::AbortAll() {
    // Must be set before the transfers are aborted: each Abort releases its place, which would
    // otherwise start a waiting transfer in the middle of the shutdown.
    stopping_ = true;
    waiting_.clear();
    // The map is emptied first and the loop runs over the detached entries, so nothing done by
    // Abort can disturb the iteration.
    for (auto& [id, transfer] : std::exchange(transfers_, {})) transfer->Abort();
    for (auto& [key, list] : std::exchange(idle_, {})) {
        for (auto& connection : list) connection->Close();
    }
    idle_count_ = 0;
    open_.clear();
}

}  // namespace detail

HttpClient::HttpClient(HttpOptions options)
    : worker_(std::make_unique<detail::HttpWorker>(std::move(options))) {}

// Defined here because HttpWorker is a complete type only in this file. Destroying the worker
// joins its thread; callbacks not yet run are dropped without being called.
HttpClient::~HttpClient() = default;

// Returns at once with an id for Cancel. The job's kind is Get by default. Errors, even a
// malformed address, arrive through the callback during a later Poll.
HttpClient::RequestId HttpClient::Get(std::string url, Callback done) {
    detail::HttpJob job;
    job.url = std::move(url);
    return Submit(std::move(job), std::move(done));
}

HttpClient::RequestId HttpClient::PostForm(std::string url, FormFields fields, Callback done) {
    detail::HttpJob job;
    job.kind = detail::HttpJob::Kind::Form;
    job.url = std::move(url);
    job.fields = std::move(fields);
    return Submit(std::move(job), std::move(done));
}

HttpClient::RequestId HttpClient::PostMultipart(std::string url, FormFields fields, FilePart file, Callback done) {
    detail::HttpJob job;
    job.kind = detail::HttpJob::Kind::Multipart;
    job.url = std::move(url);
    job.fields = std::move(fields);
    job.file = std::move(file);
    return Submit(std::move(job), std::move(done));
}

HttpClient::RequestId HttpClient::Submit(detail::HttpJob job, Callback done) {
    const RequestId id = next_id_++;
    job.id = id;
    // Stays on the client's side and is not given to the worker, so the callback runs on the
    // thread that calls Poll.
    callbacks_[id] = std::move(done);
    worker_->Submit(std::move(job));
    return id;
}

void HttpClient::Cancel(RequestId id) {
    // Once the callback is erased it cannot run, even if the result is already queued: Poll finds
    // no entry and skips it. An unknown or finished id erases nothing, and the worker is not
    // bothered.
    if (callbacks_.erase(id)) worker_->Cancel(id);
}

// Runs the callbacks of the requests finished so far and returns how many results were handled,
// including those with an empty callback. It does not wait for running requests. Results that
// arrive during the loop are left for the next call.
int HttpClient::Poll() {
    int ran = 0;
    for (auto& [id, response] : worker_->Drain()) {
        auto it = callbacks_.find(id);
        if (it == callbacks_.end()) continue;   // cancelled
        // Moved out and erased before the call, so the callback may itself start or cancel
        // requests.
        Callback done = std::move(it->second);
        callbacks_.erase(it);
        if (done) done(response);
        ++ran;
    }
    return ran;
}

}  // namespace engine::net
