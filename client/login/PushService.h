#pragma once
// The push-message service seen from the client: an asynchronous dependency check, then a token and the
// messages, each delivered to a callback on the loop's thread. The real service plugs in on phones.
// RelayPushService stands in on the desktop: its token is made once and kept in the data folder, and its
// messages are what the game server relays ("push" events) or what automation and tests hand it.

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace client {

using PushData = std::map<std::string, std::string>;   // the message's string dictionary

class PushService {
public:
    using TokenHandler = std::function<void(const std::string& token)>;
    using MessageHandler = std::function<void(const PushData& data)>;
    virtual ~PushService() = default;
    // `done(available, status)` runs once, now or later.
    virtual void CheckDependencies(std::function<void(bool available, const std::string& status)> done) = 0;
    virtual void Subscribe(TokenHandler on_token, MessageHandler on_message) = 0;
};

class RelayPushService : public PushService {
public:
    // `token_file`: where the token is kept ("" keeps it in memory only).
    explicit RelayPushService(std::filesystem::path token_file);
    void CheckDependencies(std::function<void(bool, const std::string&)> done) override;
    void Subscribe(TokenHandler on_token, MessageHandler on_message) override;
    // A message arriving (the server's relay, automation, tests); dropped before Subscribe.
    void Deliver(const PushData& data);
    const std::string& Token() const { return token_; }

    static constexpr const char* kTokenFile = "push_token";   // 32 lower-case hex digits and a newline

private:
    std::filesystem::path token_file_;
    std::string token_;
    MessageHandler on_message_;
};

}  // namespace client
