#pragma once
// The automation channel's transport: JSON lines on stdin in, JSON lines on stdout out.
//
// A reader thread takes stdin a line at a time and queues it; a poller on the loop hands each queued
// line to Automation::HandleLine, so every request runs on the loop's thread. Answers and events go to
// stdout, one compact JSON object a line, flushed at once. The end of stdin (the driver went away)
// quits the client as "quit" would. stdout carries nothing else: logs go to stderr.

#include <cstdio>
#include <memory>

#include "engine/core/Broadcast.h"

namespace engine {
class Loop;
}

namespace client {

class Automation;

class AutomationChannel {
public:
    // Starts reading `in` and writing `out` (stdin and stdout in the program).
    AutomationChannel(engine::Loop& loop, Automation& automation, std::FILE* in = stdin, std::FILE* out = stdout);
    ~AutomationChannel();   // stops writing; the reader, blocked on its stream, is left to end with the process
    AutomationChannel(const AutomationChannel&) = delete;
    AutomationChannel& operator=(const AutomationChannel&) = delete;

    static constexpr std::size_t kMaxLineBytes = 1 << 20;   // a longer request is answered with an error

    struct Shared;   // the queue between the reader thread and the loop

private:
    void Drain();

    engine::Loop& loop_;
    Automation& automation_;
    std::shared_ptr<Shared> shared_;
    engine::Subscription poller_;
};

}  // namespace client
