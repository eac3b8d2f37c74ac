/*
 * Turns command-line text into the values a run works with. ParseMode and ModeName map the same
 * three names in opposite directions, while ParseUrl cuts an address into host and port and checks
 * both before it fills an Endpoint. Refused input comes back as nullopt.
 */
#include "tools/loadgen/LoadOptions.h"

#include <charconv>

#include <boost/asio/ip/address.hpp>

namespace loadgen {

std::optional<Mode> ParseMode(std::string_view name) {
    if (name == "game") return Mode::game;
    if (name == "echo") return Mode::echo;
    if (name == "idle") return Mode::idle;
    return std::nullopt;
}

std::string_view ModeName(Mode mode) {
    switch (mode) {
        case Mode::game: return "game";
        case Mode::echo: return "echo";
        case Mode::idle: return "idle";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

std::optional<Endpoint> ParseUrl(std::string_view url, std::string* error) {
    // Lets a check refuse in one statement; with a null `error` the reason is dropped.
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    constexpr std::string_view kScheme = "ws://";
    if (!url.starts_with(kScheme)) return fail("the address must start with ws://");
    std::string_view rest = url.substr(kScheme.size());
    // One trailing slash goes here, so that the next check can take a remaining one as a path.
    if (rest.ends_with('/')) rest.remove_suffix(1);
    if (rest.find('/') != std::string_view::npos) return fail("the address must not name a path");

    std::string_view host;
    std::string_view port_text;
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            return fail("an IPv6 address needs the form [::1]:port");
        }
        // For "[::1]:8370" close is 4, so the host is "::1" and the port text starts at 6.
        host = rest.substr(1, close - 1);
        port_text = rest.substr(close + 2);
    } else {
        const auto colon = rest.rfind(':');
        if (colon == std::string_view::npos) return fail("the address must name a port");
        host = rest.substr(0, colon);
        port_text = rest.substr(colon + 1);
    }
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // The number must use up the whole text, which refuses "80x"; an empty or overflowing port
    // sets ec.
    if (ec != std::errc() || end != port_text.data() + port_text.size() || port == 0 || port > 65535) {
        std::string why = "bad port \"";
        why.append(port_text).append("\"");
        return fail(why);
    }

    Endpoint endpoint;
    // make_address reads numeric text and looks up no names, so localhost is replaced first.
    endpoint.address = host == "localhost" ? "127.0.0.1" : std::string(host);
    boost::system::error_code bad;
    const auto address = boost::asio::ip::make_address(endpoint.address, bad);
    if (bad) {
        std::string why = "\"";
        why.append(host).append("\" is not an IP address or localhost");
        return fail(why);
    }
    if (!address.is_loopback()) return fail("only loopback addresses may be loaded, not " + endpoint.address);
    endpoint.port = static_cast<std::uint16_t>(port);
    // An IPv6 address gets its brackets back, since its own colons would run into the port's.
    endpoint.host_header = address.is_v6() ? "[" + endpoint.address + "]" : endpoint.address;
    endpoint.host_header.append(":").append(std::to_string(port));
    return endpoint;
}

}  // namespace loadgen
