/*
 * Maps event names to handlers and runs each message through the optional gate and then the
 * matching handler, inside one try block. Handlers and gates draw their ids from the same counter,
 * and a subscription removes its target only while that id is still the current one. Three
 * counters record how messages that pass the gate end, and exceptions from the gate as well.
 */
#include "client/core/Dispatcher.h"

#include <exception>

#include <spdlog/spdlog.h>

#include "client/core/GSHelpers.h"

namespace client {

Dispatcher* Dispatcher::Inst = nullptr;

Dispatcher::Dispatcher() { Inst = this; }

Dispatcher::~Dispatcher() {
    *alive_ = false;
    if (Inst == this) Inst = nullptr;
}

engine::Subscription Dispatcher::Register(std::string en, Handler handler) {
    if (!handler) return {};
    const std::uint64_t id = next_id_++;
    // The name is copied into the map because the warning and the closure below still need it.
    auto [it, inserted] = rows_.insert_or_assign(en, Row{id, std::move(handler)});
    if (!inserted) spdlog::warn("[dispatch] a second handler for \"{}\" replaces the first", en);
    std::weak_ptr<bool> alive = alive_;
    return engine::Subscription([this, alive, en = std::move(en), id] {
        auto flag = alive.lock();
        if (!flag || !*flag) return;
        // If "GT" is registered as id 1 and again as id 2, dropping the first subscription finds
        // id 2 in the row and leaves it in place.
        if (auto row = rows_.find(en); row != rows_.end() && row->second.id == id) rows_.erase(row);
    });
}

engine::Subscription Dispatcher::SetGate(Gate gate) {
    if (gate_) spdlog::warn("[dispatch] a second gate replaces the first");
    gate_ = std::move(gate);
    const std::uint64_t id = gate_id_ = next_id_++;
    std::weak_ptr<bool> alive = alive_;
    return engine::Subscription([this, alive, id] {
        auto flag = alive.lock();
        if (!flag || !*flag || gate_id_ != id) return;
        gate_ = nullptr;
    });
}

void Dispatcher::Dispatch(const JSONObject& message) {
    const std::string en = GSHelpers::checkSTRINGParseAndGetValue(message, "en", "");
    try {
        if (gate_) {
            Gate gate = gate_;   // a copy: the gate may replace itself while it runs
            if (!gate(message, en)) return;
        }
        // Looked up after the gate has run, so a handler the gate adds or removes counts for this
        // same message.
        auto row = rows_.find(en);
        if (row == rows_.end()) {
            ++unhandled_;
            spdlog::debug("[dispatch] no handler for \"{}\"; message dropped", en);
            return;
        }
        Handler handler = row->second.handler;   // the handler may unregister itself
        // Counted before the call, so a handler that throws adds to both dispatched_ and
        // abandoned_.
        ++dispatched_;
        handler(message);
    } catch (const std::exception& e) {
        ++abandoned_;
        spdlog::error("[dispatch] message \"{}\" abandoned: {}", en, e.what());
    } catch (...) {
        ++abandoned_;
        spdlog::error("[dispatch] message \"{}\" abandoned", en);
    }
}

bool Dispatcher::Has(std::string_view en) const { return rows_.find(en) != rows_.end(); }

std::vector<std::string> Dispatcher::Names() const {
    std::vector<std::string> names;
    for (const auto& [name, row] : rows_) names.push_back(name);
    return names;
}

}  // namespace client
