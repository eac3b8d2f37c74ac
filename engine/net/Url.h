// Server addresses as Socket.IO clients accept them, split for connecting.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine::net {

struct SocketIoEndpoint {
    bool tls = false;          // https:// or wss://
    std::string host;          // for DNS, SNI and certificate checks; an IPv6 address without brackets
    std::string port;          // "80" / "443" when the url names none
    std::string host_header;   // Host header: host, plus ":port" when not the scheme's default
    std::string target;        // /socket.io/?EIO=4&transport=websocket[&<the url's query>]
};

// Accepts http://, https://, ws:// and wss:// urls with an optional port and query; the path must be
// empty or "/" (only the default namespace is used). Refuses user info, fragments and bad ports.
std::optional<SocketIoEndpoint> ParseSocketIoUrl(std::string_view url, std::string* error = nullptr);

}  // namespace engine::net
