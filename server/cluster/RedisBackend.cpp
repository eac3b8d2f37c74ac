/*
 * Carries the cluster's Redis traffic over two kinds of connection. RedisCommands keeps one open
 * for blocking commands, opens it on first use and drops it when a command gets no reply.
 * RedisListener::Run() loops on a connection of its own, since a subscribed one cannot serve
 * ordinary commands, and hands each message to its caller. Both wait a while before they connect
 * again.
 */
#include "server/cluster/RedisBackend.h"

#include <poll.h>
#include <sys/time.h>

#include <thread>

#include <hiredis/hiredis.h>
#include <spdlog/spdlog.h>

namespace server::cluster {

namespace {

constexpr timeval kTimeout{1, 0};
constexpr auto kReconnectPause = std::chrono::milliseconds(500);

// Deletes or extends a key only while it still holds the caller's value.
constexpr const char* kReleaseScript =
    "if redis.call('get', KEYS[1]) == ARGV[1] then return redis.call('del', KEYS[1]) else return 0 end";
// Redis runs a script as one step. With a separate GET and PEXPIRE, another node could take the
// key in between and have its lease extended by this one.
constexpr const char* kRefreshScript =
    "if redis.call('get', KEYS[1]) == ARGV[1] then return redis.call('pexpire', KEYS[1], ARGV[2]) else return 0 end";

// Owns one hiredis reply and frees it on every way out, early returns included; null is allowed.
struct Reply {
    redisReply* reply = nullptr;
    ~Reply() {
        if (reply) freeReplyObject(reply);
    }
};

// Returns an open connection that the caller must free, or nullptr. hiredis reports most failures
// in a context with `err` set, which has to be freed as well.
redisContext* Connect(const RedisAddress& address) {
    redisContext* c = redisConnectWithTimeout(address.host.c_str(), address.port, kTimeout);
    if (!c) return nullptr;
    if (c->err) {
        redisFree(c);
        return nullptr;
    }
    // The timeout given above covers connecting; this one bounds the reads and writes of later
    // commands.
    redisSetTimeout(c, kTimeout);
    return c;
}

}  // namespace

RedisCommands::RedisCommands(RedisAddress address) : address_(std::move(address)) {}

RedisCommands::~RedisCommands() { Drop(); }

redisContext* RedisCommands::Connection() {
    if (context_) return context_;
    const auto now = std::chrono::steady_clock::now();
    // During the pause commands fail at once, so an absent Redis does not make each of them wait
    // for a connection attempt.
    if (now < next_attempt_) return nullptr;
    context_ = Connect(address_);
    if (!context_) next_attempt_ = now + kReconnectPause;
    return context_;
}

// A hiredis context cannot be used again after an error, so it is closed and a new one is opened
// by a command after the pause. Safe to call with no connection open.
void RedisCommands::Drop() {
    if (context_) redisFree(context_);
    context_ = nullptr;
    next_attempt_ = std::chrono::steady_clock::now() + kReconnectPause;
}

bool RedisCommands::Publish(const std::string& channel, const std::string& text) {
    redisContext* c = Connection();
    if (!c) return false;
    // %b takes a pointer and a length, so spaces or zero bytes in the text cannot split or shorten
    // an argument.
    Reply r{static_cast<redisReply*>(redisCommand(c, "PUBLISH %b %b", channel.data(), channel.size(), text.data(), text.size()))};
    if (!r.reply) {
        Drop();
        return false;
    }
    // PUBLISH answers with the number of receivers. Zero is still a success; an error reply is
    // not.
    return r.reply->type == REDIS_REPLY_INTEGER;
}

std::optional<bool> RedisCommands::Take(const std::string& key, const std::string& value, std::int64_t ttl_ms,
                                        std::string* current) {
    redisContext* c = Connection();
    if (!c) return std::nullopt;
    {
        Reply r{static_cast<redisReply*>(redisCommand(c, "SET %b %b NX PX %lld", key.data(), key.size(), value.data(),
                                                      value.size(), static_cast<long long>(ttl_ms)))};
        if (!r.reply) {
            Drop();
            return std::nullopt;
        }
        // SET with NX answers OK when it set the key and nil when the key already existed; only
        // nil goes on to the GET below.
        if (r.reply->type == REDIS_REPLY_STATUS) return true;
        if (r.reply->type != REDIS_REPLY_NIL) {
            spdlog::warn("cluster: Redis refused SET: {}", r.reply->type == REDIS_REPLY_ERROR ? r.reply->str : "?");
            // A refusal by Redis is returned like an unreachable Redis, but the connection stays
            // open because it still works.
            return std::nullopt;
        }
    }
    Reply r{static_cast<redisReply*>(redisCommand(c, "GET %b", key.data(), key.size()))};
    if (!r.reply) {
        Drop();
        return std::nullopt;
    }
    // The key can expire between the SET and this GET; the answer is then nil and `current`
    // becomes empty.
    if (current) *current = r.reply->type == REDIS_REPLY_STRING ? std::string(r.reply->str, r.reply->len) : std::string();
    return false;
}

std::optional<bool> RedisCommands::Refresh(const std::string& key, const std::string& value, std::int64_t ttl_ms) {
    redisContext* c = Connection();
    if (!c) return std::nullopt;
    const std::string ttl = std::to_string(ttl_ms);
    Reply r{static_cast<redisReply*>(redisCommand(c, "EVAL %s 1 %b %b %b", kRefreshScript, key.data(), key.size(),
                                                  value.data(), value.size(), ttl.data(), ttl.size()))};
    if (!r.reply) {
        Drop();
        return std::nullopt;
    }
    if (r.reply->type != REDIS_REPLY_INTEGER) return std::nullopt;
    // The script gives 1 when the expiry was set, and 0 when the key is gone or holds another
    // value.
    return r.reply->integer == 1;
}

// Reports nothing back: if Redis cannot be reached, the key stays until it expires.
void RedisCommands::Release(const std::string& key, const std::string& value) {
    redisContext* c = Connection();
    if (!c) return;
    Reply r{static_cast<redisReply*>(
        redisCommand(c, "EVAL %s 1 %b %b", kReleaseScript, key.data(), key.size(), value.data(), value.size()))};
    if (!r.reply) Drop();
}

std::optional<bool> RedisCommands::Force(const std::string& key, const std::string& value, std::int64_t ttl_ms) {
    redisContext* c = Connection();
    if (!c) return std::nullopt;
    // Without NX this overwrites any holder, and the new expiry replaces the old one.
    Reply r{static_cast<redisReply*>(redisCommand(c, "SET %b %b PX %lld", key.data(), key.size(), value.data(), value.size(),
                                                  static_cast<long long>(ttl_ms)))};
    if (!r.reply) {
        Drop();
        return std::nullopt;
    }
    return r.reply->type == REDIS_REPLY_STATUS;
}

RedisListener::RedisListener(RedisAddress address, std::string channel)
    : address_(std::move(address)), channel_(std::move(channel)) {}

// Blocks its thread until stop_ is set, and the callbacks run on that thread. on_lost runs after
// each failed connection as well as after a lost one, so it may come several times in a row.
void RedisListener::Run(const std::function<void(std::string)>& on_message, const std::function<void()>& on_subscribed,
                        const std::function<void()>& on_lost) {
    while (!stop_) {
        redisContext* c = Connect(address_);
        if (!c) {
            on_lost();
            std::this_thread::sleep_for(kReconnectPause);
            continue;
        }
        bool subscribed = false;
        {
            Reply r{static_cast<redisReply*>(redisCommand(c, "SUBSCRIBE %b", channel_.data(), channel_.size()))};
            subscribed = r.reply && r.reply->type == REDIS_REPLY_ARRAY;
        }
        // Called only once Redis has confirmed the subscription, so messages published from now on
        // arrive on this connection.
        if (subscribed) on_subscribed();
        while (subscribed && !stop_) {
            void* raw = nullptr;
            // Takes replies already read into the buffer before polling. One read can bring
            // several messages, and the later ones would otherwise wait for new data on the
            // socket.
            if (redisGetReplyFromReader(c, &raw) != REDIS_OK) break;
            if (raw) {
                Reply r{static_cast<redisReply*>(raw)};
                const redisReply* m = r.reply;
                // A published message arrives as three elements: "message", the channel and the
                // text. Other replies are passed over.
                if (m->type == REDIS_REPLY_ARRAY && m->elements == 3 && m->element[0]->type == REDIS_REPLY_STRING &&
                    std::string_view(m->element[0]->str, m->element[0]->len) == "message" &&
                    m->element[2]->type == REDIS_REPLY_STRING) {
                    on_message(std::string(m->element[2]->str, m->element[2]->len));
                }
                continue;
            }
            pollfd p{c->fd, POLLIN, 0};
            // Waits at most 200 ms, so that stop_ is looked at even on a silent channel.
            const int ready = poll(&p, 1, 200);
            if (ready < 0 && errno != EINTR) break;
            if (ready > 0 && redisBufferRead(c) != REDIS_OK) break;
        }
        redisFree(c);
        // A requested stop is not reported as a loss.
        if (stop_) break;
        on_lost();
        std::this_thread::sleep_for(kReconnectPause);
    }
}

}  // namespace server::cluster
