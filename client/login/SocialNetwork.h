#pragma once
// The social network SDK seen from the client: initialise, log in with read permissions, the graph's GET
// requests, share a link, log out, and the provider's signed token that the game server verifies. The
// real SDK plugs in on phones; DesktopSocialNetwork stands in on the desktop with the account of the
// settings file, and FakeSocialNetwork is scripted by tests.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace client {

// The desktop stand-in's account (settings "socialAccount"). `token` is the provider's signed token for
// `id` (made with `spades-server social-token --fid ID`).
struct SocialAccount {
    std::string id;
    std::string name;
    std::string email;
    std::string token;
    bool likesPage = false;   // what the page-like check answers
};

struct SocialLoginResult {
    bool granted = false;     // false: cancelled or refused
    std::string error;        // why, when not granted
};

struct SocialShareResult {
    bool cancelled = false;
    std::string error;        // not empty: the share failed
    std::string postId;       // what the SDK returns for a finished share
};

class SocialNetwork {
public:
    using LoginDone = std::function<void(const SocialLoginResult&)>;
    using GraphDone = std::function<void(bool ok, const std::string& body)>;   // body: the answer's JSON text, or the error
    using ShareDone = std::function<void(const SocialShareResult&)>;
    virtual ~SocialNetwork() = default;

    virtual void Init(std::function<void(bool ok, const std::string& error)> done) = 0;
    virtual bool IsInitialized() const = 0;
    virtual void LogIn(const std::vector<std::string>& permissions, LoginDone done) = 0;   // `done` runs once, on the loop's thread
    virtual bool IsLoggedIn() const = 0;
    virtual void LogOut() = 0;
    virtual void GraphGet(const std::string& query, GraphDone done) = 0;
    virtual void ShareLink(const std::string& url, const std::string& title, const std::string& description, ShareDone done) = 0;
    virtual std::string SignedToken() const = 0;   // the logged-in account's signed token; "" when logged out
};

// Desktop: the settings' account is logged in from the start (as the SDK keeps a login across runs);
// without an account every login is refused.
class DesktopSocialNetwork : public SocialNetwork {
public:
    explicit DesktopSocialNetwork(std::optional<SocialAccount> account);
    void Init(std::function<void(bool ok, const std::string& error)> done) override;
    bool IsInitialized() const override { return initialized_; }
    void LogIn(const std::vector<std::string>& permissions, LoginDone done) override;
    bool IsLoggedIn() const override { return logged_in_; }
    void LogOut() override { logged_in_ = false; }
    void GraphGet(const std::string& query, GraphDone done) override;
    void ShareLink(const std::string& url, const std::string& title, const std::string& description, ShareDone done) override;
    std::string SignedToken() const override { return logged_in_ && account_ ? account_->token : std::string(); }

private:
    std::optional<SocialAccount> account_;
    bool initialized_ = false;
    bool logged_in_ = false;
    int shares_ = 0;
};

// Tests: scripted answers, every call recorded.
class FakeSocialNetwork : public SocialNetwork {
public:
    std::deque<SocialLoginResult> logins;   // answers in order; an empty script refuses
    std::string profile = R"({"id":"fb-1","name":"Sam \"Ace\" Lee","email":"sam@example.org"})";
    std::string token = "v1.0.fake";
    SocialShareResult share{false, {}, "post-1"};
    bool likes = false;
    mutable int lingeringChecks = 0;        // IsLoggedIn() answers true this many more times after LogOut
    bool initialized = true;
    bool loggedIn = false;
    std::vector<std::string> queries;       // graph GETs in order
    std::vector<std::vector<std::string>> permissions;
    int logouts = 0;

    void Init(std::function<void(bool, const std::string&)> done) override {
        if (done) done(initialized, initialized ? "" : "not available");
    }
    bool IsInitialized() const override { return initialized; }
    void LogIn(const std::vector<std::string>& perms, LoginDone done) override {
        permissions.push_back(perms);
        SocialLoginResult r{false, "nothing scripted"};
        if (!logins.empty()) {
            r = logins.front();
            logins.pop_front();
        }
        loggedIn = r.granted;
        if (done) done(r);
    }
    bool IsLoggedIn() const override {
        if (loggedIn) return true;
        if (lingeringChecks <= 0) return false;
        --lingeringChecks;
        return true;
    }
    void LogOut() override {
        ++logouts;
        loggedIn = false;
    }
    void GraphGet(const std::string& query, GraphDone done) override {
        queries.push_back(query);
        if (!done) return;
        if (query.rfind("/me/likes/", 0) == 0) return done(true, likes ? R"({"data":[{"id":"page"}]})" : R"({"data":[]})");
        done(true, profile);
    }
    void ShareLink(const std::string&, const std::string&, const std::string&, ShareDone done) override {
        if (done) done(share);
    }
    std::string SignedToken() const override { return loggedIn ? token : std::string(); }
};

}  // namespace client
