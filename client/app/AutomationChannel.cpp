/*
 * Passes request lines from a blocking reader thread to the loop through one mutex-guarded Shared
 * object. ReadLines fills its queue, Drain empties it on a poll, and the sink set by the
 * constructor carries output the other way. Requests queued before the end of input are handled
 * before the loop is told to quit.
 */
#include "client/app/AutomationChannel.h"

#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <spdlog/spdlog.h>

#include "client/core/Automation.h"
#include "engine/core/Loop.h"

namespace client {

// Owned jointly by the channel and the reader thread, so that the thread may outlive the channel.
struct AutomationChannel::Shared {
    std::mutex mutex;
    std::deque<std::string> lines;   // requests read, not yet handled
    bool eof = false;
    bool too_long = false;           // a line over the cap was dropped
};

namespace {

void ReadLines(std::FILE* in, std::shared_ptr<AutomationChannel::Shared> shared) {
    std::string line;
    bool overflow = false;
    for (int c = std::fgetc(in);; c = std::fgetc(in)) {
        // End of input also ends a line, so a last request without a newline is still queued.
        if (c == EOF || c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            {
                std::lock_guard lock(shared->mutex);
                // One flag covers every oversized line since the last poll, so several of them
                // give a single error.
                if (overflow) shared->too_long = true;
                else if (!line.empty()) shared->lines.push_back(std::move(line));
                if (c == EOF) shared->eof = true;
            }
            line.clear();
            overflow = false;
            if (c == EOF) return;
            continue;
        }
        // Exactly 1,048,576 bytes still fit, counting a trailing carriage return. One more byte
        // condemns the whole line, which is read to its end without being stored.
        if (line.size() >= AutomationChannel::kMaxLineBytes) overflow = true;
        else line.push_back(static_cast<char>(c));
    }
}

}  // namespace

AutomationChannel::AutomationChannel(engine::Loop& loop, Automation& automation, std::FILE* in, std::FILE* out)
    : loop_(loop), automation_(automation), shared_(std::make_shared<Shared>()) {
    automation_.SetSink([out](const std::string& text) {
        std::fputs(text.c_str(), out);
        std::fputc('\n', out);
        std::fflush(out);
    });
    // Detached because a join would wait for as long as fgetc blocks.
    std::thread(ReadLines, in, shared_).detach();
    poller_ = loop_.AddPoller([this] { Drain(); });
}

AutomationChannel::~AutomationChannel() {
    poller_.Reset();
    automation_.SetSink({});
}

void AutomationChannel::Drain() {
    std::deque<std::string> lines;
    bool eof = false, too_long = false;
    {
        std::lock_guard lock(shared_->mutex);
        // Swapping keeps the lock short: the reader can go on queueing while requests run.
        lines.swap(shared_->lines);
        eof = shared_->eof;
        too_long = std::exchange(shared_->too_long, false);
    }
    if (too_long) automation_.Emit({{"event", "error"}, {"text", "request line longer than 1 MiB dropped"}});
    for (const auto& line : lines) automation_.HandleLine(line);
    if (eof) {
        spdlog::info("[automation] stdin closed: quitting");
        // eof stays set, so a poller left in place would ask to quit again on its next run.
        poller_.Reset();
        loop_.Quit();
    }
}

}  // namespace client
