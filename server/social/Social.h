// Buddies, invitations to a table, seat offers to watchers and table chat: one server module.
//
//   Buddies      "addBuddy", "handelBuddyReq", "removeBuddy", "blockUser", "unBlockBuddy", "buddyList",
//                "blockUserList", "buddyNotification", "buddyListForWatch"; the graph lives in SQLite
//                (BuddyGraph.h) and every query runs on the store's thread.
//   Invitations  "inviteWatchingModeUser" (to the caller's online buddies, for the caller's table; an
//                offline buddy gets a "PLAY_INVITATION" push instead, one waiting per inviter),
//                "acceptWatchingModeReq" (seats the invitee through Lobby::SeatAt); OfferSeat() sends the
//                seat offer ("playingReqForWatchUser") to the watchers of a table whose seat has freed.
//   Chat         "sendMsg", "chatHistory" (Chat.h).
//   Other nodes  a buddy online on another node of a cluster shows online; buddy requests and invitations
//                reach a player there (Lobby::cluster()); blocks are mirrored on every node.
// docs/server-protocol.md has every field. Everything but the store's units runs on the lobby strand.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/game/Module.h"
#include "server/social/BuddyGraph.h"
#include "server/social/Chat.h"

namespace server::social {

struct SocialOptions {
    ChatLimits chat;
    double invitation_seconds = 300;   // an unanswered invitation or seat offer stops working after this
    std::size_t max_invitees = 50;     // names in one invitation request
    std::function<double()> seconds;   // a steady clock (rates, expiry); empty: std::chrono::steady_clock
    std::function<std::chrono::system_clock::time_point()> wall;   // chat stamps; empty: the system clock
};

class Social : public Module {
public:
    explicit Social(Lobby& lobby, SocialOptions options = {});

    void Register(Router& router) override;
    void OnLogin(std::int64_t account_id, ConnectionId id) override;
    void OnLogout(std::int64_t account_id, ConnectionId id) override;
    // The lobby's word that a watched table has a free seat: its watchers get the seat offer.
    void OnSeatFreed(const std::shared_ptr<Table>& table, const std::vector<std::int64_t>& watchers) override;

    // A seat of the table is free: every watcher of it (its audience without a seat) gets the seat offer.
    void OfferSeat(const std::string& table_id);
    // The same for watchers already known, e.g. by the lobby's watcher list.
    void OfferSeatTo(const std::string& table_id, const std::vector<std::int64_t>& watchers);

private:
    struct Invitation {
        int kind = 1;                 // 1: a buddy's invitation, 2: a seat offer to a watcher
        std::int64_t from = 0;        // the inviting account (0 for a seat offer)
        std::string from_name;
        std::string table_id;
        double expires = 0;           // on the steady clock
        std::string node;             // the other node holding the table, "" for this one
    };

    // Buddies.
    void AddBuddy(const RequestContext& r);
    void Answer(const RequestContext& r);
    void Remove(const RequestContext& r);
    void BlockUser(const RequestContext& r);
    void UnblockUser(const RequestContext& r);
    // A request naming another player in "BuId" ("removeBuddy", "blockUser", "unBlockBuddy"): `change` runs on
    // the store thread with the caller's account and the player's public id, and gives the player's account;
    // a refusal is answered on `en`, else `then` (when set) runs with both accounts and `en` is answered done.
    using RelationChange = std::function<GraphResult(sql::Db& db, std::int64_t me, const std::string& target, std::int64_t* other)>;
    void ChangeRelation(const RequestContext& r, const std::string& en, RelationChange change,
                        std::function<void(std::int64_t me, std::int64_t other)> then);
    void List(const RequestContext& r);   // "buddyList", "blockUserList", "buddyNotification", "buddyListForWatch"
    void SetBlock(std::int64_t blocker, std::int64_t blocked, bool on);
    // Invitations.
    static nlohmann::ordered_json InvitationData(const Account& sender, const std::string& invitee,
                                                 std::optional<std::int64_t> seat, const Table& table);
    void Invite(const RequestContext& r);
    void Accept(const RequestContext& r);
    void ListenToCluster();   // blocks and invitations from players on other nodes
    // Chat.
    void SendMessage(const RequestContext& r);
    void History(const RequestContext& r);

    std::shared_ptr<Table> TableOfCaller(std::int64_t account_id) const;   // seated, else watched
    bool Blocks(std::int64_t blocker, std::int64_t other) const { return blocks_.count({blocker, other}) > 0; }
    bool EitherBlocks(std::int64_t a, std::int64_t b) const { return Blocks(a, b) || Blocks(b, a); }
    double Now() const;
    void Error(ConnectionId id, const std::string& en, const std::string& message);
    void Done(ConnectionId id, const std::string& en);   // a success without data

    Lobby& lobby_;
    SocialOptions options_;
    std::set<std::pair<std::int64_t, std::int64_t>> blocks_;   // (blocker, blocked): mirror of the table
    std::unordered_map<ConnectionId, std::int64_t> accounts_;   // logged-in connection -> account
    std::multimap<std::int64_t, Invitation> invitations_;      // invitee -> open invitations
    ChatRate rate_;
    ChatHistory history_;
    std::uint64_t next_message_ = 0;
};

std::unique_ptr<Module> MakeSocial(Lobby& lobby);

}  // namespace server::social
