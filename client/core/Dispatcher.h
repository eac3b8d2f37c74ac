#pragma once
// The table of server event handlers, keyed by the event name "en".
//
// Every decoded server message reaches GS::SocketHandler_OnSocketResponse, the only listener of
// GS::OnSocketResponse, which hands it to Dispatcher::Dispatch:
//   1. the gate, if one is set, sees every message first (the events module sets it: the status
//      check, the rejoin gate, lifting the loading overlay, the error alert); returning false stops
//      the message there;
//   2. the handler registered for the message's "en" (exact, case-sensitive) runs with the whole
//      message; a name without a handler is ignored.
// Areas register their rows when their singleton is made and keep the subscriptions:
//
//   subs += Dispatcher::Inst->Register("GT", [this](const JSONObject& m) { OnTableRecord(m); });
//
// A malformed message never takes the client down: an exception escaping the gate or a handler is
// caught, logged with the event name, and that message is abandoned; the next one is processed
// normally. Everything runs on the loop's thread, one message completely before the next.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"

namespace client {

class Dispatcher {
public:
    using Handler = std::function<void(const JSONObject& message)>;
    // `en` is the message's event name as read with checkSTRINGParseAndGetValue(message, "en", "").
    using Gate = std::function<bool(const JSONObject& message, const std::string& en)>;

    static Dispatcher* Inst;   // set by the constructor, cleared by the destructor

    Dispatcher();
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // One handler per name: registering a name again replaces the handler (and logs), and the older
    // subscription then no longer removes anything. Dropping the subscription removes the row.
    [[nodiscard]] engine::Subscription Register(std::string en, Handler handler);
    [[nodiscard]] engine::Subscription SetGate(Gate gate);   // one gate; dropping it removes it

    void Dispatch(const JSONObject& message);                // the two steps above
    bool Has(std::string_view en) const;
    std::vector<std::string> Names() const;                  // registered event names, sorted

    std::uint64_t Dispatched() const { return dispatched_; } // messages that reached a handler
    std::uint64_t Abandoned() const { return abandoned_; }   // messages stopped by an exception
    std::uint64_t Unhandled() const { return unhandled_; }   // messages with no row (logged at debug level)

private:
    struct Row {
        std::uint64_t id;
        Handler handler;
    };
    std::map<std::string, Row, std::less<>> rows_;
    Gate gate_;
    std::uint64_t gate_id_ = 0;
    std::uint64_t next_id_ = 1;
    std::uint64_t dispatched_ = 0;
    std::uint64_t abandoned_ = 0;
    std::uint64_t unhandled_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);   // lets subscriptions outlive the table
};

}  // namespace client
