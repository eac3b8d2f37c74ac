/*
 * Counts down to the next collect in whole seconds on a repeating one-second tick, taking its
 * lengths from the configured list in a cycle. InitTimer, AfterCollectChipStartTimer and Sync each
 * choose an index and a time, then hand over to StartCollectChipTimer, which replaces the running
 * tick. Between CollectSent and AfterCollectChipStartTimer a flag makes Sync store its values
 * rather than apply them.
 */
#include "client/economy/TimerController.h"

#include <spdlog/spdlog.h>

#include "client/core/GS.h"
#include "client/economy/EconomyRules.h"

namespace client {

TimerController* TimerController::Inst = nullptr;

TimerController::TimerController(engine::Loop& loop, GS& gs) : gs_(gs), scope_(loop) { Inst = this; }

TimerController::~TimerController() {
    scope_.CancelAll();
    // A controller built later may have taken Inst over, so it is cleared only while it still
    // points here.
    if (Inst == this) Inst = nullptr;
}

const std::vector<int>& TimerController::Intervals() const { return gs_._config.MAGIC_TIME; }

void TimerController::InitTimer() {
    if (initlized) return;
    const auto& intervals = Intervals();
    if (intervals.empty()) {
        spdlog::warn("[economy] the configuration carries no MAGIC_TIME: the collect timer does not start");
        return;
    }
    initlized = true;
    _index = 0;
    int seconds = intervals.front();
    // The server's pair counts only if its index fits the list. With 4 intervals, {2, -5} gives
    // index 2 and 0 s, while {4, 30} falls back to the first interval.
    if (serverCycle && serverCycle->first >= 0 && static_cast<std::size_t>(serverCycle->first) < intervals.size()) {
        _index = serverCycle->first;
        seconds = std::max(0, serverCycle->second);
    }
    _time = seconds;
    StartCollectChipTimer(seconds);
}

void TimerController::StartCollectChipTimer(int sec) {
    CollectTimeSpan = sec;
    CollectTimer = economy::FormatCollectSpan(CollectTimeSpan);
    Changed();
    // Without this a restart would leave two ticks running, and the countdown would lose two
    // seconds per second.
    tick_.Cancel();
    ticking_ = true;
    tick_ = engine::Every(scope_, 1.0, 1.0, [this] { UpdateCollectTimer(); });
}

void TimerController::UpdateCollectTimer() {
    if (paused_) return;
    // A start at 3 s reaches 0 on the third tick; the fourth tick takes the other branch and stops
    // the timer.
    if (CollectTimeSpan > 0) {
        _time -= 1;
        CollectTimeSpan -= 1;
    } else {
        _time = 0;
        tick_.Cancel();
        ticking_ = false;
    }
    CollectTimer = economy::FormatCollectSpan(CollectTimeSpan);
    Changed();
}

void TimerController::AfterCollectChipStartTimer() {
    const auto& intervals = Intervals();
    collect_sent_ = false;
    if (intervals.empty()) return;
    if (next_) {
        _index = next_->first;
        _time = next_->second;
        next_.reset();
    } else {
        // No stored server interval, so step on and wrap: with 3 intervals, index 2 becomes 3 and
        // then 0.
        _index += 1;
        if (_index >= static_cast<int>(intervals.size())) _index = 0;
        _time = intervals[static_cast<std::size_t>(_index)];
    }
    StartCollectChipTimer(_time);
}

void TimerController::CollectSent() {
    collect_sent_ = true;
    next_.reset();
    _time = 1;
}

void TimerController::Sync(int index, int seconds) {
    const auto& intervals = Intervals();
    if (index < 0 || static_cast<std::size_t>(index) >= intervals.size() || seconds < 0) return;
    if (collect_sent_) {
        next_ = std::make_pair(index, seconds);
        return;
    }
    initlized = true;
    _index = index;
    _time = seconds;
    StartCollectChipTimer(seconds);
}

void TimerController::OnApplicationPause(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (paused) {
        tmpTimeSpan = CollectTimeSpan;
    } else {
        CollectTimeSpan = tmpTimeSpan;
        CollectTimer = economy::FormatCollectSpan(CollectTimeSpan);
        Changed();
    }
}

void TimerController::Changed() {
    if (onChanged) onChanged();
}

}  // namespace client
