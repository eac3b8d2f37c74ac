/*
 * Checks and converts the cluster's messages between Envelope and JSON text. Both directions lean
 * on the same limits, and Decode() tests size, syntax, shape and names in that order before it
 * builds an Envelope.
 */
#include "server/cluster/ClusterMessage.h"

namespace server::cluster {

bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    for (const char c : name) {
        // Plain ASCII ranges do not depend on the locale, and the bytes of a UTF-8 letter such as
        // é fail them.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-' || c == ':';
        if (!ok) return false;
    }
    return true;
}

std::string Encode(const Envelope& envelope) {
    nlohmann::json j;
    j["node"] = envelope.node;
    j["topic"] = envelope.topic;
    j["body"] = envelope.body;
    // With `replace`, text that is not valid UTF-8 goes out with replacement characters; the
    // default handler would throw here.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Envelope> Decode(std::string_view text, std::string* why) {
    auto refuse = [why](const char* reason) -> std::optional<Envelope> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (text.size() > kMaxMessageBytes) return refuse("the message is too long");
    // The false turns exceptions off: bad syntax yields a discarded value, tested next.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return refuse("the message is not JSON");
    if (!j.is_object()) return refuse("the message is not an object");
    const auto node = j.find("node");
    const auto topic = j.find("topic");
    if (node == j.end() || !node->is_string() || !ValidName(node->get_ref<const std::string&>())) {
        return refuse("the message names no valid node");
    }
    if (topic == j.end() || !topic->is_string() || !ValidName(topic->get_ref<const std::string&>())) {
        return refuse("the message names no valid topic");
    }
    Envelope e;
    e.node = node->get<std::string>();
    e.topic = topic->get<std::string>();
    if (const auto body = j.find("body"); body != j.end()) {
        if (!body->is_object()) return refuse("the message's body is not an object");
        // A message without a body keeps the Envelope's default, an empty object.
        e.body = std::move(*body);
    }
    return e;
}

}  // namespace server::cluster
