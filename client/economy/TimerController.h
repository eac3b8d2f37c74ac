#pragma once
// The collect countdown between games. The intervals are the configuration's MAGIC_TIME, used in a
// cycle; the server keeps each account's cycle too and tells it at login ("collectTimer": index and
// seconds left), so a restart of either side does not put the two out of step.
//
//   InitTimer()                    first call of the run: the server's interval and time left when the
//                                  login carried them, otherwise MAGIC_TIME[0]; later calls do nothing
//   StartCollectChipTimer(sec)     the countdown at `sec`; onChanged (the dashboard's ShowMagicTimers);
//                                  a tick 1 s later, then every 1 s
//   UpdateCollectTimer()           one tick: above 0 s one second less; otherwise _time 0 and the tick stops
//   AfterCollectChipStartTimer()   the next interval of the cycle (3 s after a collect)
//   CollectSent()                  a collect went out: _time 1 (no second collect) until the next interval
//   Sync(index, seconds)           the server's word after a collect (kept for AfterCollectChipStartTimer)
//                                  or after a refused one (applied at once)
//   OnApplicationPause(paused)     (the device's OnPause) saves the time left and puts it back: time in the
//                                  background does not count
//
// Without MAGIC_TIME values the timer does not start and says so in the log.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Task.h"
#include "engine/core/Timer.h"

namespace engine {
class Loop;
}

namespace client {

class GS;

class TimerController {
public:
    static TimerController* Inst;

    TimerController(engine::Loop& loop, GS& gs);
    ~TimerController();
    TimerController(const TimerController&) = delete;
    TimerController& operator=(const TimerController&) = delete;

    void InitTimer();
    void StartCollectChipTimer(int sec);
    void UpdateCollectTimer();
    void AfterCollectChipStartTimer();
    void CollectSent();
    void Sync(int index, int seconds);
    void OnApplicationPause(bool paused);

    // The server's cycle from the last login answer ("collectTimer"), used by the first InitTimer.
    std::optional<std::pair<int, int>> serverCycle;
    std::function<void()> onChanged;   // after every start and tick

    int _index = 0;
    int _time = 0;                     // seconds left; <= 0: collectable
    bool initlized = false;
    long long tmpTimeSpan = 0;         // the time left saved on pause
    long long CollectTimeSpan = 0;     // the time left in whole seconds
    std::string CollectTimer;          // CollectTimeSpan formatted
    bool Ticking() const { return ticking_; }

private:
    const std::vector<int>& Intervals() const;
    void Changed();

    GS& gs_;
    engine::TaskScope scope_;
    engine::TimerHandle tick_;
    bool ticking_ = false;
    bool paused_ = false;
    bool collect_sent_ = false;
    std::optional<std::pair<int, int>> next_;   // the server's next interval, for AfterCollectChipStartTimer
};

}  // namespace client
