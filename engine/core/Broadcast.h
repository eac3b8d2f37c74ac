#pragma once
// Typed multicast events.
//
//   Broadcast<const std::string&> on_open_ui;
//   Subscription sub = on_open_ui.Subscribe([this](const std::string& name) { Show(name == "PlayUI"); });
//   on_open_ui.Raise("PlayUI");   // synchronous: returns after every listener has run
//
// A listener subscribed during a raise is first called by the next raise; a listener unsubscribed during a
// raise is not called again, even later in the same raise. The broadcast may be destroyed by a listener
// while it raises, and a subscription may outlive its broadcast. Single-threaded: use from the loop only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

// Owns one subscription; unsubscribes when destroyed or reset. Move-only, type-erased.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> unsubscribe) : unsubscribe_(std::move(unsubscribe)) {}
    Subscription(Subscription&& other) noexcept : unsubscribe_(std::exchange(other.unsubscribe_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) { Reset(); unsubscribe_ = std::exchange(other.unsubscribe_, nullptr); }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }

    void Reset() { if (auto fn = std::exchange(unsubscribe_, nullptr)) fn(); }   // unsubscribe now
    bool Active() const { return static_cast<bool>(unsubscribe_); }             // holds a subscription

private:
    std::function<void()> unsubscribe_;
};

// Keeps several subscriptions together (a screen's listeners); all end when it is destroyed.
class SubscriptionSet {
public:
    void Add(Subscription sub) { subs_.push_back(std::move(sub)); }
    SubscriptionSet& operator+=(Subscription sub) { Add(std::move(sub)); return *this; }
    void Clear() { subs_.clear(); }
    std::size_t Size() const { return subs_.size(); }

private:
    std::vector<Subscription> subs_;
};

template <class... Args>
class Broadcast {
public:
    using Listener = std::function<void(Args...)>;

    Broadcast() : core_(std::make_shared<Core>()) {}
    Broadcast(const Broadcast&) = delete;
    Broadcast& operator=(const Broadcast&) = delete;

    [[nodiscard]] Subscription Subscribe(Listener fn);   // keep the handle: dropping it unsubscribes
    void Raise(Args... args) const;                      // calls every listener in subscription order
    std::size_t ListenerCount() const;                   // live listeners
    bool HasListeners() const { return ListenerCount() != 0; }
    void Clear();                                        // drops every listener; their handles go inert

private:
    struct Slot {
        std::uint64_t id;
        Listener fn;
        bool alive;
    };
    struct Core {
        std::vector<Slot> slots;
        std::uint64_t next_id = 1;
        int raising = 0;        // nesting depth of Raise; dead slots are compacted only at depth 0
        bool has_dead = false;
        void Compact() {
            if (raising != 0 || !has_dead) return;
            std::erase_if(slots, [](const Slot& s) { return !s.alive; });
            has_dead = false;
        }
    };
    std::shared_ptr<Core> core_;
};

template <class... Args>
Subscription Broadcast<Args...>::Subscribe(Listener fn) {
    if (!fn) return {};
    const std::uint64_t id = core_->next_id++;
    core_->slots.push_back(Slot{id, std::move(fn), true});
    std::weak_ptr<Core> weak = core_;
    return Subscription([weak, id] {
        auto core = weak.lock();
        if (!core) return;
        for (auto& slot : core->slots) {
            if (slot.id == id && slot.alive) {
                slot.alive = false;
                core->has_dead = true;
                break;
            }
        }
        core->Compact();
    });
}

template <class... Args>
void Broadcast<Args...>::Raise(Args... args) const {
    std::shared_ptr<Core> core = core_;   // keeps the slots alive if a listener destroys this broadcast
    ++core->raising;
    const std::size_t count = core->slots.size();   // listeners added during the raise wait for the next one
    for (std::size_t i = 0; i < count; ++i) {
        if (!core->slots[i].alive) continue;
        Listener fn = core->slots[i].fn;   // a copy: the listener may unsubscribe itself while it runs
        fn(args...);
    }
    --core->raising;
    core->Compact();
}

template <class... Args>
std::size_t Broadcast<Args...>::ListenerCount() const {
    std::size_t n = 0;
    for (const auto& slot : core_->slots) n += slot.alive ? 1 : 0;
    return n;
}

template <class... Args>
void Broadcast<Args...>::Clear() {
    for (auto& slot : core_->slots) slot.alive = false;
    core_->has_dead = true;
    core_->Compact();
}

}  // namespace engine
