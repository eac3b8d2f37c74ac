/*
 * Answers the social network calls on the desktop from one optional account, without contacting a
 * network. Each callback given runs before its call returns, so a caller must be ready for the
 * answer while still inside the call. The constructor or LogIn sets logged_in_, which GraphGet and
 * ShareLink then require; both accept only an account with a non-empty id.
 */
#include "client/login/SocialNetwork.h"

#include <nlohmann/json.hpp>

namespace client {

DesktopSocialNetwork::DesktopSocialNetwork(std::optional<SocialAccount> account)
    : account_(std::move(account)), logged_in_(account_ && !account_->id.empty()) {}

void DesktopSocialNetwork::Init(std::function<void(bool ok, const std::string& error)> done) {
    initialized_ = true;
    if (done) done(true, "");
}

void DesktopSocialNetwork::LogIn(const std::vector<std::string>&, LoginDone done) {
    if (account_ && !account_->id.empty()) {
        logged_in_ = true;
        if (done) done({true, ""});
        return;
    }
    if (done) done({false, "no social network account is configured on this desktop"});
}

void DesktopSocialNetwork::GraphGet(const std::string& query, GraphDone done) {
    if (!done) return;
    if (!logged_in_ || !account_) return done(false, "not logged in");
    if (query.rfind("/me/likes/", 0) == 0) {
        nlohmann::json likes = {{"data", nlohmann::json::array()}};
        // The prefix "/me/likes/" is 10 characters long, so "/me/likes/42" gives the id "42".
        if (account_->likesPage) likes["data"].push_back({{"id", query.substr(10)}});
        return done(true, likes.dump());
    }
    if (query.rfind("me?fields=", 0) == 0) {
        nlohmann::json me = {{"id", account_->id}, {"name", account_->name}};
        if (!account_->email.empty()) me["email"] = account_->email;
        return done(true, me.dump());
    }
    done(false, "the desktop stand-in does not answer \"" + query + "\"");
}

void DesktopSocialNetwork::ShareLink(const std::string&, const std::string&, const std::string&, ShareDone done) {
    if (!done) return;
    if (!logged_in_) return done({false, "not logged in", {}});
    // The counter rises before it is used, so the first share is "desktop-post-1".
    done({false, {}, "desktop-post-" + std::to_string(++shares_)});
}

}  // namespace client
