#include "server/store/StoreThread.h"

#include <exception>

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include "server/store/Sql.h"
#include "server/store/Store.h"

namespace server {

namespace {

bool IsBusy(sqlite3* db) {
    const int code = sqlite3_errcode(db) & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

void RunUnit(StoreThread::Unit& unit, Store& store, StoreThread::Completions& out) {
    try {
        unit(store, out);
    } catch (const std::exception& e) {
        spdlog::error("store: a unit of work failed: {}", e.what());
    }
}

void PostAll(StoreThread::Completions& completions) {
    for (auto& completion : completions) {
        try {
            completion();
        } catch (const std::exception& e) {
            spdlog::error("store: posting a completion failed: {}", e.what());
        }
    }
    completions.clear();
}

}  // namespace

StoreThread::StoreThread(Store& store, StoreThreadOptions options)
    : store_(store), options_(options), thread_([this] { Run(); }) {}

StoreThread::~StoreThread() { Stop(); }

void StoreThread::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) stop_at_ = std::chrono::steady_clock::now();
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void StoreThread::Enqueue(Unit unit) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(unit));
    }
    wake_.notify_one();
}

void StoreThread::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !running_; });
}

StoreThreadStats StoreThread::stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

void StoreThread::Run() {
    std::vector<Unit> batch;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            running_ = false;
            if (queue_.empty()) idle_.notify_all();
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            batch.clear();
            while (!queue_.empty() && batch.size() < options_.max_batch) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
            running_ = true;
        }
        RunBatch(batch);
    }
}

void StoreThread::RunBatch(std::vector<Unit>& batch) {
    // Each unit commits on its own: the way out when the shared transaction cannot be had for a reason
    // other than another process holding the database.
    auto run_each = [&] {
        Completions completions;
        for (Unit& unit : batch) {
            RunUnit(unit, store_, completions);
            PostAll(completions);
        }
        std::lock_guard lock(mutex_);
        stats_.units += batch.size();
    };
    store_.WithDb([&](sqlite3* db) {
        Completions completions;
        for (;;) {
            std::string error;
            bool busy = false;
            if (sql::Exec(db, "BEGIN IMMEDIATE", &error)) {
                for (Unit& unit : batch) RunUnit(unit, store_, completions);
                if (sqlite3_get_autocommit(db) == 0 && sql::Exec(db, "COMMIT", &error)) {
                    PostAll(completions);
                    std::lock_guard lock(mutex_);
                    stats_.units += batch.size();
                    ++stats_.commits;
                    return;
                }
                busy = IsBusy(db);
                if (sqlite3_get_autocommit(db) == 0) sql::Exec(db, "ROLLBACK");
                completions.clear();
                if (!busy) {
                    spdlog::error("store: a group commit failed ({}); committing its units one by one", error);
                    return run_each();
                }
            } else if (!IsBusy(db)) {
                spdlog::error("store: cannot begin a transaction ({}); committing units one by one", error);
                return run_each();
            }
            // Another process holds the database: wait and try again, unless the server is stopping
            // and has waited long enough.
            std::unique_lock lock(mutex_);
            ++stats_.busy_retries;
            if (stopping_ &&
                std::chrono::steady_clock::now() - stop_at_ > std::chrono::milliseconds(options_.stop_grace_ms)) {
                stats_.dropped += batch.size();
                spdlog::error("store: stopping with the database held elsewhere; {} unit(s) not written",
                              batch.size());
                return;
            }
            if (stats_.busy_retries % 100 == 1) spdlog::warn("store: the database is busy; retrying ({})", error);
            wake_.wait_for(lock, std::chrono::milliseconds(options_.busy_retry_ms));
        }
    });
}

}  // namespace server
