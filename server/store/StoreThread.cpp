#include "server/store/StoreThread.h"

#include <exception>
#include <random>

#include <spdlog/spdlog.h>

#include "server/store/Sql.h"
#include "server/store/Store.h"

namespace server {

namespace {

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
    // other than a conflict, a lost connection or another process holding the database.
    auto run_each = [&] {
        Completions completions;
        for (Unit& unit : batch) {
            RunUnit(unit, store_, completions);
            PostAll(completions);
        }
        std::lock_guard lock(mutex_);
        stats_.units += batch.size();
    };
    thread_local std::minstd_rand random(std::random_device{}());
    store_.WithConnection([&](sql::Db& db) {
        // On PostgreSQL a failed statement spoils the whole transaction: each unit gets a savepoint, so
        // that one unit's failure undoes that unit only, as on SQLite.
        const bool unit_savepoints = db.engine() == sql::Engine::postgresql;
        Completions completions;
        for (;;) {
            std::string error;
            if (db.Begin(&error)) {
                for (Unit& unit : batch) {
                    if (unit_savepoints) {
                        RunInSavepoint(db, unit, completions);
                    } else {
                        RunUnit(unit, store_, completions);
                    }
                    if (db.retry_pending()) break;
                }
                if (!db.retry_pending() && db.InTransaction() && db.Commit(&error)) {
                    PostAll(completions);
                    std::lock_guard lock(mutex_);
                    stats_.units += batch.size();
                    ++stats_.commits;
                    return;
                }
                const bool retry = db.retry_pending();
                if (error.empty()) error = db.Error();
                db.Rollback();
                completions.clear();
                if (!retry) {
                    spdlog::error("store: a group commit failed ({}); committing its units one by one", error);
                    return run_each();
                }
            } else if (!db.retry_pending()) {
                spdlog::error("store: cannot begin a transaction ({}); committing units one by one", error);
                return run_each();
            }
            // Another process holds the database, a conflict with another node or a lost connection:
            // wait and run the batch again, unless the server is stopping and has waited long enough.
            std::unique_lock lock(mutex_);
            ++stats_.busy_retries;
            if (stopping_ &&
                std::chrono::steady_clock::now() - stop_at_ > std::chrono::milliseconds(options_.stop_grace_ms)) {
                stats_.dropped += batch.size();
                spdlog::error("store: stopping with the database unavailable; {} unit(s) not written", batch.size());
                return;
            }
            if (stats_.busy_retries % 100 == 1) {
                spdlog::warn("store: the database is busy or unreachable; retrying ({})", error.empty() ? db.Error() : error);
            }
            // A random part, so that two nodes whose batches collided do not collide again in step.
            const int jitter = options_.busy_retry_ms > 0 ? static_cast<int>(random() % static_cast<unsigned>(options_.busy_retry_ms)) : 0;
            wake_.wait_for(lock, std::chrono::milliseconds(options_.busy_retry_ms + jitter));
        }
    });
}

void StoreThread::RunInSavepoint(sql::Db& db, Unit& unit, Completions& completions) {
    const std::size_t mark = completions.size();
    if (!db.Exec("SAVEPOINT batch_unit", nullptr)) return;   // a spoiled transaction: retried as a whole
    RunUnit(unit, store_, completions);
    if (db.retry_pending() || db.Exec("RELEASE batch_unit", nullptr)) return;
    // A statement outside the unit's own savepoints failed and spoiled the transaction. Undo the unit
    // and run it again with a savepoint around each statement, so that the failed one undoes only itself.
    completions.resize(mark);
    if (!db.Exec("ROLLBACK TO batch_unit", nullptr)) return;
    db.set_atomic_statements(true);
    RunUnit(unit, store_, completions);
    db.set_atomic_statements(false);
    if (db.retry_pending() || db.Exec("RELEASE batch_unit", nullptr)) return;
    spdlog::error("store: a unit of work left the transaction failed ({}); it is undone", db.Error());
    completions.resize(mark);
    db.Exec("ROLLBACK TO batch_unit; RELEASE batch_unit", nullptr);
}

}  // namespace server
