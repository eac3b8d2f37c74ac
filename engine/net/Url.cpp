/*
 * Splits a server address into what a WebSocket connection needs, or gives a reason for refusing
 * it. The parser cuts the url down step by step: scheme, query, path, then host and port, so each
 * check sees only its own part. The views point into the caller's text, and the finished endpoint
 * owns copies. A refusal fills the optional error text and yields no endpoint.
 */
#include "engine/net/Url.h"

#include <algorithm>
#include <cctype>

namespace engine::net {
namespace {

// The calls below drop the returned false through the comma operator and return std::nullopt
// instead.
bool Fail(std::string* error, std::string_view reason) {
    if (error) error->assign(reason);
    return false;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: where char is signed, a byte above 0x7f would be
    // negative, and std::tolower is undefined for such values.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool IsHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

}  // namespace

std::optional<SocketIoEndpoint> ParseSocketIoUrl(std::string_view url, std::string* error) {
    SocketIoEndpoint endpoint;
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return Fail(error, "url has no scheme"), std::nullopt;
    const std::string scheme = Lower(url.substr(0, scheme_end));
    if (scheme == "https" || scheme == "wss") endpoint.tls = true;
    else if (scheme != "http" && scheme != "ws") return Fail(error, "url scheme must be http, https, ws or wss"), std::nullopt;
    const std::string_view default_port = endpoint.tls ? "443" : "80";

    std::string_view rest = url.substr(scheme_end + 3);
    if (rest.find('#') != std::string_view::npos) return Fail(error, "url must not have a fragment"), std::nullopt;
    std::string_view query;
    // The query is cut off before the search for a slash because it may hold one itself, as in
    // "host?a=/b".
    if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    std::string_view path;
    if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
        path = rest.substr(slash);
        rest = rest.substr(0, slash);
    }
    if (!path.empty() && path != "/") return Fail(error, "url path must be empty: only the default namespace is used"), std::nullopt;
    // The query is copied unchanged into the request target, where a space or line break would end
    // it early.
    const bool query_ok = std::all_of(query.begin(), query.end(), [](char c) { return c > ' ' && c < 0x7f && c != '"' && c != '<' && c != '>'; });
    if (!query_ok) return Fail(error, "url query has characters that must be percent-encoded"), std::nullopt;
    if (rest.find('@') != std::string_view::npos) return Fail(error, "url must not carry user info"), std::nullopt;

    std::string_view host;
    std::string_view port;
    bool has_port = false;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return Fail(error, "url has an unclosed IPv6 address"), std::nullopt;
        host = rest.substr(1, close - 1);
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty() && after.front() != ':') return Fail(error, "url has text after the IPv6 address"), std::nullopt;
        if (!after.empty()) port = after.substr(1), has_port = true;
        const bool ok = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        });
        if (!ok) return Fail(error, "url has a bad IPv6 address"), std::nullopt;
    } else {
        const std::size_t colon = rest.find(':');
        // Without a colon, substr takes the whole rest. An IPv6 address without brackets is
        // refused: "fe80::1" splits into host "fe80" and port ":1", which is not all digits.
        host = rest.substr(0, colon);
        if (colon != std::string_view::npos) port = rest.substr(colon + 1), has_port = true;
        if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostChar)) {
            return Fail(error, "url has an empty or bad host name"), std::nullopt;
        }
    }
    if (has_port) {
        // Five digits at most keep std::stol from overflowing; 99999 still passes here and fails
        // the range check.
        const bool digits = !port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
        const long value = digits ? std::stol(std::string(port)) : 0;
        if (value < 1 || value > 65535) return Fail(error, "url has a bad port"), std::nullopt;
        // Printing the number again drops leading zeros, so "0443" equals the default "443" below.
        endpoint.port = std::to_string(value);
    } else {
        endpoint.port = default_port;
    }

    endpoint.host = Lower(host);
    // With ws, "[::1]:8370" gives the host "::1" and the header "[::1]:8370"; with port 80 the
    // header is "[::1]".
    const std::string bracketed = host.find(':') != std::string_view::npos ? "[" + endpoint.host + "]" : endpoint.host;
    endpoint.host_header = endpoint.port == default_port ? bracketed : bracketed + ":" + endpoint.port;
    endpoint.target = "/socket.io/?EIO=4&transport=websocket";
    if (!query.empty()) {
        endpoint.target += '&';
        endpoint.target += query;
    }
    return endpoint;
}

}  // namespace engine::net
