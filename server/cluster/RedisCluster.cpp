/*
 * Keeps a ClusterNode on a worker thread, so that a Publish or a Claim returns without waiting for
 * Redis. The calls wrap their arguments in jobs; the worker runs these in order and ticks the node
 * after each batch. A second thread listens on the channel and turns each message into a job too,
 * so that after Start the node is changed by the worker alone. mutex_ guards the queue, stopping_
 * and contacted_, while the two atomic flags behind Reachable() can be read from any thread.
 */
#include "server/cluster/RedisCluster.h"

#include <chrono>

#include <spdlog/spdlog.h>

namespace server::cluster {

namespace {

// Seconds on the steady clock: a change of the system's date does not move the time the node is
// given.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

RedisCluster::RedisCluster(RedisClusterOptions options)
    : options_(std::move(options)), name_(options_.node.node), commands_(options_.address),
      listener_(options_.address, options_.node.prefix + ":cluster") {}

RedisCluster::~RedisCluster() { Stop(); }

void RedisCluster::Stop() {
    // The goodbye is queued before stopping_ is set, because Post drops whatever comes after that.
    // The worker empties its queue before it returns, so join() also waits for the goodbye. On a
    // second call the worker is no longer joinable and this block is skipped.
    if (worker_.joinable()) {
        Post([](ClusterNode& core, double) { core.Bye(); });
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }
    listener_.Stop();
    if (listener_thread_.joinable()) listener_thread_.join();
}

void RedisCluster::Start(Events events) {
    events_ = std::move(events);
    ClusterNode::Events core_events;
    core_events.message = [this](const std::string& topic, const nlohmann::json& body, const std::string& from) {
        if (events_.message) events_.message(topic, body, from);
    };
    core_events.end_session = [this](std::int64_t account_id) {
        if (events_.end_session) events_.end_session(account_id);
    };
    core_events.reachability = [this](bool reachable) {
        commands_ok_ = reachable;
        Note();
    };
    core_ = std::make_unique<ClusterNode>(options_.node, commands_, std::move(core_events));
    // Logged before the link's threads start, so that the log is set up by the starting thread rather
    // than by whichever of them logs first.
    spdlog::debug("cluster: node {} links to Redis at {}:{}", name_, options_.address.host, options_.address.port);
    // Both threads start last: Work uses core_ at once, and the callbacks read events_.
    worker_ = std::thread([this] { Work(); });
    listener_thread_ = std::thread([this] { Listen(); });
}

void RedisCluster::Note() {
    const bool now = Reachable();
    std::lock_guard lock(note_mutex_);
    // noted_ is empty until the first report, so the first state is logged whichever it is, and
    // later ones only on a change: true, true, false gives two lines.
    if (noted_ == now) return;
    const bool first = !noted_.has_value();
    noted_ = now;
    if (now) {
        spdlog::info("cluster: node {} {} Redis at {}:{}", name_, first ? "reaches" : "reaches again", options_.address.host,
                     options_.address.port);
    } else {
        spdlog::warn("cluster: node {} cannot reach Redis at {}:{}: it goes on with its own tables and players", name_,
                     options_.address.host, options_.address.port);
    }
}

void RedisCluster::Post(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void RedisCluster::Work() {
    core_->Hello(Now());
    for (;;) {
        std::deque<Job> jobs;
        {
            std::unique_lock lock(mutex_);
            // The wait ends after retry_seconds at the latest, so that Tick runs even when no job
            // arrives.
            wake_.wait_for(lock, std::chrono::duration<double>(options_.node.retry_seconds),
                           [this] { return stopping_ || !jobs_.empty(); });
            // The queue is taken whole and run without the lock, so a slow Redis command does not
            // hold up the callers of Post.
            jobs.swap(jobs_);
            if (stopping_ && jobs.empty()) return;
        }
        for (Job& job : jobs) {
            // A job that throws costs only itself; an exception leaving the thread's function
            // would end the process.
            try {
                job(*core_, Now());
            } catch (const std::exception& e) {
                spdlog::error("cluster: {}", e.what());
            }
        }
        core_->Tick(Now());
    }
}

void RedisCluster::Listen() {
    listener_.Run(
        [this](std::string text) {
            Post([text = std::move(text)](ClusterNode& core, double now) { core.Receive(text, now); });
        },
        [this] {
            const bool was = listening_.exchange(true);
            {
                std::lock_guard lock(mutex_);
                contacted_ = true;
            }
            wake_.notify_all();
            Note();
            // Messages may have been missed while away: hear again what the others hold.
            if (!was) Post([](ClusterNode& core, double now) { core.Hello(now); });
        },
        [this] {
            listening_ = false;
            {
                std::lock_guard lock(mutex_);
                contacted_ = true;
            }
            wake_.notify_all();
            Note();
        });
}

bool RedisCluster::WaitForFirstContact(std::chrono::milliseconds limit) {
    // contacted_ is set by a subscription and by a loss alike, so a failed attempt ends the wait
    // too, and the result tells the two apart.
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, limit, [this] { return contacted_; });
    return Reachable();
}

void RedisCluster::Publish(const std::string& topic, const nlohmann::json& body) {
    Post([topic, body](ClusterNode& core, double) { core.Publish(topic, body); });
}

void RedisCluster::Claim(std::int64_t account_id, std::function<void()> done) {
    Post([account_id, done = std::move(done)](ClusterNode& core, double now) mutable { core.Claim(account_id, std::move(done), now); });
}

void RedisCluster::Release(std::int64_t account_id) {
    Post([account_id](ClusterNode& core, double) { core.Release(account_id); });
}

void RedisCluster::Hold(const std::string& kind, const std::string& key, bool held) {
    Post([kind, key, held](ClusterNode& core, double) { core.Hold(kind, key, held); });
}

std::optional<std::string> RedisCluster::Holder(const std::string& kind, const std::string& key) const {
    return core_ ? core_->Holder(kind, key) : std::nullopt;
}

}  // namespace server::cluster
