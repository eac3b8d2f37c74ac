#pragma once
// The automation channel's registry: commands, state sections and unprompted events. The transport
// (JSON lines on stdin and stdout) lives in client/app; this is what every area plugs into.
//
// A request is one JSON object with "cmd"; its answer is one JSON object with "event". A request that
// carries "id" gets the same "id" back in its answer. Unknown commands and bad requests are answered
// with {"event":"error","text":...}. Built in (ClientApp): "click", "state", "wait", "quit", and "type",
// which types into a text field an area registered with AddTextField.
//
// Areas add what they need and keep the subscriptions:
//   subs += Automation::Inst->AddState("table", [this] { return TableState(); });   // a key of "state"
//   subs += Automation::Inst->AddCommand("bid", [this](const JSONObject& req, Automation::Reply reply) {
//       OnBidClick(GS::checkINTParseAndGetValue(req, "value", 0));
//       reply({{"event", "ok"}});
//   });
//   Automation::Inst->Emit({{"event", "sent"}, {"message", wire::Redacted(envelope)}});   // never a token
//
// Events are written only while a sink is set (the client runs with --automation); otherwise Emit
// costs one check. Everything runs on the loop's thread.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"

namespace engine {
class Node;
}

namespace client {

class Automation {
public:
    using Reply = std::function<void(JSONObject answer)>;   // call exactly once, now or later
    using Command = std::function<void(const JSONObject& request, Reply reply)>;
    using StateSection = std::function<JSONObject()>;
    using Sink = std::function<void(const std::string& line)>;   // one compact JSON text, no newline

    static Automation* Inst;   // set by the constructor, cleared by the destructor

    Automation();
    ~Automation();
    Automation(const Automation&) = delete;
    Automation& operator=(const Automation&) = delete;

    [[nodiscard]] engine::Subscription AddCommand(std::string cmd, Command command);       // replaces a same-named one
    [[nodiscard]] engine::Subscription AddState(std::string section, StateSection state);  // a key of the "state" answer
    // A text field the "type" command reaches as {"screen": S, "field": F}; `find` gives the field's node
    // when it is shown, else null. The first field registered for a screen is its default field.
    using FieldFinder = std::function<engine::Node*()>;
    [[nodiscard]] engine::Subscription AddTextField(std::string screen, std::string field, FieldFinder find);
    struct FoundField {
        std::string field;     // the field's name (the screen's default when the request named none)
        engine::Node* node;    // null: no such field, or not shown now
    };
    FoundField FindTextField(const std::string& screen, const std::string& field) const;

    void SetSink(Sink sink);                     // where answers and events go; empty: nowhere
    bool Enabled() const { return static_cast<bool>(sink_); }
    void Emit(const JSONObject& event);          // an unprompted event, e.g. {"event":"toast","text":"..."}

    void HandleLine(const std::string& line);    // parses one request line and handles it
    void Handle(const JSONObject& request);      // runs the command; answers through the sink
    // {"event":"state", <section>: <value>, ...}: every section, sorted by name. A section that throws
    // is reported as {"error": text} in its place.
    JSONObject State() const;

    std::vector<std::string> Commands() const;   // names, sorted

private:
    void Write(const JSONObject& message);
    template <class T>
    struct Entry {
        std::uint64_t id;
        T fn;
    };
    std::map<std::string, Entry<Command>, std::less<>> commands_;
    std::map<std::string, Entry<StateSection>, std::less<>> states_;
    struct Field {
        std::uint64_t id;
        std::string screen, field;
        FieldFinder find;
    };
    std::vector<Field> fields_;   // in the order registered
    Sink sink_;
    std::uint64_t next_id_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace client
