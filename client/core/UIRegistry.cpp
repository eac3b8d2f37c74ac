/*
 * Keeps the registered screens and popups in order of registration and finds them by name, newest
 * first. Add returns a subscription that removes its entry by id, so entries with equal names stay
 * distinct.
 */
#include "client/core/UIRegistry.h"

#include <algorithm>

namespace client {

UIRegistry* UIRegistry::Inst = nullptr;

UIRegistry::UIRegistry() { Inst = this; }

UIRegistry::~UIRegistry() {
    *alive_ = false;
    if (Inst == this) Inst = nullptr;
}

engine::Subscription UIRegistry::Add(UIEntry entry) {
    const std::uint64_t id = next_id_++;
    slots_.push_back(Slot{id, std::move(entry)});
    // The subscription may outlive the registry. The weak pointer to the alive flag lets it find
    // that out before it touches slots_.
    std::weak_ptr<bool> alive = alive_;
    return engine::Subscription([this, alive, id] {
        auto flag = alive.lock();
        if (!flag || !*flag) return;
        std::erase_if(slots_, [id](const Slot& slot) { return slot.id == id; });
    });
}

const UIEntry* UIRegistry::Find(std::string_view name) const {
    for (auto it = slots_.rbegin(); it != slots_.rend(); ++it)
        if (it->entry.name == name) return &it->entry;
    return nullptr;
}

bool UIRegistry::IsOpen(const UIEntry& entry) const { return !entry.isOpen || entry.isOpen(); }

// The pointers lead into slots_, so adding or removing an entry can invalidate them. Use them
// before either happens.
std::vector<const UIEntry*> UIRegistry::OpenEntries(UIKind kind) const {
    std::vector<const UIEntry*> open;
    for (const auto& slot : slots_)
        if (slot.entry.kind == kind && IsOpen(slot.entry)) open.push_back(&slot.entry);
    return open;
}

bool UIRegistry::Click(std::string_view name, const std::string& button) {
    for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
        if (it->entry.name != name || !IsOpen(it->entry)) continue;
        // The newest open entry decides: without a handler the search ends here, and an older
        // entry of that name is not tried.
        if (!it->entry.click) return false;
        auto click = it->entry.click;   // a copy: the handler may close the popup and end its entry
        click(button);
        return true;
    }
    return false;
}

}  // namespace client
