/*
 * Keeps named commands, state sections and text fields in one registry, and turns a request line
 * into an answer line. HandleLine parses the text and hands the object to Handle, which finds the
 * command and gives it a reply callback that leads back through Write to the sink. Each
 * registration takes a number from one shared counter, and its subscription removes that
 * registration alone. Subscriptions and replies hold the alive flag weakly, so they do nothing
 * once the registry is gone.
 */
#include "client/core/Automation.h"

#include <exception>

#include <spdlog/spdlog.h>

#include "client/core/GSHelpers.h"

namespace client {

Automation* Automation::Inst = nullptr;

Automation::Automation() { Inst = this; }

Automation::~Automation() {
    *alive_ = false;
    // A newer instance may already have taken the pointer over; it is then left alone.
    if (Inst == this) Inst = nullptr;
}

engine::Subscription Automation::AddCommand(std::string cmd, Command command) {
    // The number tells a replaced entry from its successor. If a name is added as 1 and again as
    // 2, ending the first subscription finds 2 under that name and erases nothing.
    const std::uint64_t id = next_id_++;
    commands_.insert_or_assign(cmd, Entry<Command>{id, std::move(command)});
    std::weak_ptr<bool> alive = alive_;
    return engine::Subscription([this, alive, cmd = std::move(cmd), id] {
        auto flag = alive.lock();
        if (!flag || !*flag) return;
        if (auto it = commands_.find(cmd); it != commands_.end() && it->second.id == id) commands_.erase(it);
    });
}

engine::Subscription Automation::AddTextField(std::string screen, std::string field, FieldFinder find) {
    const std::uint64_t id = next_id_++;
    // Unlike commands, fields with the same names are kept side by side, and the lookup takes the
    // earliest.
    fields_.push_back(Field{id, std::move(screen), std::move(field), std::move(find)});
    std::weak_ptr<bool> alive = alive_;
    return engine::Subscription([this, alive, id] {
        auto flag = alive.lock();
        if (!flag || !*flag) return;
        std::erase_if(fields_, [id](const Field& f) { return f.id == id; });
    });
}

Automation::FoundField Automation::FindTextField(const std::string& screen, const std::string& field) const {
    for (const Field& f : fields_) {
        if (f.screen != screen || (!field.empty() && f.field != field)) continue;
        // The search ends at the first match even if its finder gives null; a later duplicate is
        // not tried.
        return FoundField{f.field, f.find ? f.find() : nullptr};
    }
    return FoundField{field, nullptr};
}

engine::Subscription Automation::AddState(std::string section, StateSection state) {
    const std::uint64_t id = next_id_++;
    states_.insert_or_assign(section, Entry<StateSection>{id, std::move(state)});
    std::weak_ptr<bool> alive = alive_;
    return engine::Subscription([this, alive, section = std::move(section), id] {
        auto flag = alive.lock();
        if (!flag || !*flag) return;
        if (auto it = states_.find(section); it != states_.end() && it->second.id == id) states_.erase(it);
    });
}

void Automation::SetSink(Sink sink) { sink_ = std::move(sink); }

void Automation::Write(const JSONObject& message) {
    // Invalid UTF-8 in a string would make dump throw; with this handler the bad bytes become
    // replacement characters. The indent of -1 keeps the text on one line.
    if (sink_) sink_(message.dump(-1, ' ', false, JSONObject::error_handler_t::replace));
}

void Automation::Emit(const JSONObject& event) {
    if (sink_) Write(event);
}

void Automation::HandleLine(const std::string& line) {
    // Requests come from the local driver; a line that is not JSON is answered, never thrown.
    JSONObject request = JSONObject::parse(line, nullptr, false);
    if (request.is_discarded()) {
        Write({{"event", "error"}, {"text", "request is not JSON"}});
        return;
    }
    Handle(request);
}

void Automation::Handle(const JSONObject& request) {
    if (!request.is_object()) {
        Write({{"event", "error"}, {"text", "a request is a JSON object with \"cmd\""}});
        return;
    }
    std::optional<JSONObject> id;
    // Copied as whatever JSON value it is, so a number returns as a number. The optional keeps an
    // absent id apart from one that is null.
    if (auto it = request.find("id"); it != request.end()) id = *it;
    const std::string cmd = GSHelpers::checkSTRINGParseAndGetValue(request, "cmd", "");
    std::weak_ptr<bool> alive = alive_;
    Reply reply = [this, alive, id](JSONObject answer) {
        auto flag = alive.lock();
        if (!flag || !*flag) return;
        if (id && answer.is_object()) answer["id"] = *id;
        Write(answer);
    };
    auto it = commands_.find(cmd);
    if (it == commands_.end()) {
        reply({{"event", "error"}, {"text", cmd.empty() ? "request has no \"cmd\"" : "unknown command \"" + cmd + "\""}});
        return;
    }
    // Run from a copy, because a command may remove or replace its own entry while it is running,
    // which would destroy the function being executed.
    Command command = it->second.fn;
    try {
        command(request, reply);
    } catch (const std::exception& e) {
        spdlog::error("[automation] command \"{}\" failed: {}", cmd, e.what());
        reply({{"event", "error"}, {"text", "command \"" + cmd + "\" failed: " + e.what()}});
    }
}

JSONObject Automation::State() const {
    JSONObject state = {{"event", "state"}};
    for (const auto& [name, entry] : states_) {
        try {
            state[name] = entry.fn();
        } catch (const std::exception& e) {
            state[name] = {{"error", e.what()}};
        }
    }
    return state;
}

std::vector<std::string> Automation::Commands() const {
    std::vector<std::string> names;
    for (const auto& [name, entry] : commands_) names.push_back(name);
    return names;
}

}  // namespace client
