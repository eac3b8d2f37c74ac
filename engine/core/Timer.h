#pragma once
// Plain timers owned by a scope or a node; they end with their owner and can be cancelled by handle.
//
//   TimerHandle hide = After(overlay, 10.0, [this] { DisablePreloader(); }, TimeBase::Real);
//   Every(*this, 4.0, 3.0, [this] { SendHeartbeat(); }, TimeBase::Real);   // `*this` owns a TaskScope
//   hide.Cancel();
//
// A timer fires in the loop's timer phase (before tasks) of the first frame whose clock has reached its
// deadline, never in the frame it was made in. Timers due in the same frame fire in the order they were made.

#include <functional>
#include <utility>

#include "engine/core/Node.h"
#include "engine/core/Task.h"
#include "engine/core/TimeBase.h"

namespace engine {

inline TimerHandle After(TaskScope& owner, double seconds, std::function<void()> fn, TimeBase base = TimeBase::Game) {
    return owner.After(seconds, std::move(fn), base);
}
inline TimerHandle After(Node& owner, double seconds, std::function<void()> fn, TimeBase base = TimeBase::Game) {
    return owner.Tasks().After(seconds, std::move(fn), base);
}
inline TimerHandle Every(TaskScope& owner, double first, double period, std::function<void()> fn,
                         TimeBase base = TimeBase::Game) {
    return owner.Every(first, period, std::move(fn), base);
}
inline TimerHandle Every(Node& owner, double first, double period, std::function<void()> fn,
                         TimeBase base = TimeBase::Game) {
    return owner.Tasks().Every(first, period, std::move(fn), base);
}
inline TimerHandle EveryFrame(TaskScope& owner, std::function<void()> fn) { return owner.EveryFrame(std::move(fn)); }
inline TimerHandle EveryFrame(Node& owner, std::function<void()> fn) { return owner.Tasks().EveryFrame(std::move(fn)); }

}  // namespace engine
