#pragma once
// The Google sign-in service seen from the client: configure, an interactive sign-in that completes
// with an identity, a failure or a cancellation, and sign-out. The real service plugs in on phones;
// DesktopGoogleSignIn stands in on the desktop and FakeGoogleSignIn is scripted by tests.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace client {

struct GoogleIdentity {
    std::string displayName;
    std::string email;
    std::string photoUrl;   // picture address, as text
    std::string userId;
};

struct GoogleSignInConfiguration {
    std::string webClientId;          // the Google web client id (a setting)
    bool useGameSignIn = false;       // no games sign-in
    bool requestIdToken = true;
    bool requestEmail = true;
};

struct GoogleSignInError {
    int status = 0;                   // the service's status code
    std::string message;
};

struct GoogleSignInResult {
    enum class Status { Succeeded, Failed, Canceled };
    Status status = Status::Failed;
    GoogleIdentity identity;                 // Succeeded only
    std::vector<GoogleSignInError> errors;   // Failed: the service's reported errors
    std::string unexpected;                  // Failed without reported errors: what went wrong

    static GoogleSignInResult Success(GoogleIdentity identity) { return {Status::Succeeded, std::move(identity), {}, {}}; }
    static GoogleSignInResult Failure(std::vector<GoogleSignInError> errors, std::string unexpected = {}) {
        return {Status::Failed, {}, std::move(errors), std::move(unexpected)};
    }
    static GoogleSignInResult Cancel() { return {Status::Canceled, {}, {}, {}}; }
};

class GoogleSignIn {
public:
    using Done = std::function<void(const GoogleSignInResult&)>;
    virtual ~GoogleSignIn() = default;
    virtual void Configure(const GoogleSignInConfiguration& configuration) = 0;
    virtual void SignIn(Done done) = 0;   // `done` runs once, now or later, on the loop's thread
    virtual void SignOut() = 0;
};

// Desktop: signs in at once with the identity it was given (from the settings), or fails with a
// reported error when there is none.
class DesktopGoogleSignIn : public GoogleSignIn {
public:
    explicit DesktopGoogleSignIn(std::optional<GoogleIdentity> identity) : identity_(std::move(identity)) {}
    void Configure(const GoogleSignInConfiguration& configuration) override { configuration_ = configuration; }
    void SignIn(Done done) override {
        if (!done) return;
        if (identity_ && !identity_->userId.empty()) {
            signed_in_ = true;
            done(GoogleSignInResult::Success(*identity_));
        } else {
            done(GoogleSignInResult::Failure({{12501, "no Google account is configured on this desktop"}}));
        }
    }
    void SignOut() override { signed_in_ = false; }
    bool SignedIn() const { return signed_in_; }

private:
    std::optional<GoogleIdentity> identity_;
    GoogleSignInConfiguration configuration_;
    bool signed_in_ = false;
};

// Tests: each SignIn takes the next scripted result; with `hold` set the sign-in stays pending until
// Complete() (as the real dialog does while the player looks at it).
class FakeGoogleSignIn : public GoogleSignIn {
public:
    std::deque<GoogleSignInResult> script;   // results in order; an empty script fails
    bool hold = false;
    int signIns = 0;
    int signOuts = 0;
    std::optional<GoogleSignInConfiguration> configured;

    void Configure(const GoogleSignInConfiguration& configuration) override { configured = configuration; }
    void SignIn(Done done) override {
        ++signIns;
        pending_ = std::move(done);
        if (!hold) Complete();
    }
    void SignOut() override { ++signOuts; }
    bool Pending() const { return static_cast<bool>(pending_); }
    void Complete() {
        if (!pending_) return;
        GoogleSignInResult result = GoogleSignInResult::Failure({}, "nothing scripted");
        if (!script.empty()) {
            result = std::move(script.front());
            script.pop_front();
        }
        auto done = std::exchange(pending_, nullptr);
        done(result);
    }

private:
    Done pending_;
};

}  // namespace client
