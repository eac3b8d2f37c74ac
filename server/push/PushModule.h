// Push messages to players, kept until they can be delivered.
//
// The local server stands in for the push service: a message is stored in an outbox per account and
// delivered as the event "push" {notificationData: <the message's JSON as text>} on the account's
// connection, at once when it is online and otherwise right after its next login. The client hands the
// event to its push service as the platform would hand it a push message. In a cluster, a message for
// an account connected to another node is taken out of the shared outbox and delivered by that node.
//
// Messages sent today:
//   PLAY_REFUNDED   the boots of a game cut off by a server stop were returned (one message per account
//                   with the chips of its refunds not yet announced), found in the ledger at start-up;
//   PLAY_INVITATION QueueInvitationPush, for a buddy invited to a table while offline.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "server/game/Module.h"

namespace server {

class PushModule : public Module {
public:
    explicit PushModule(Lobby& lobby);
    void Register(Router& router) override;
    void OnLogin(std::int64_t account_id, ConnectionId id) override;

private:
    Lobby& lobby_;
};

std::unique_ptr<Module> MakePushModule(Lobby& lobby);

// Stores `notification` (an object with at least "type" and "message") for the account and delivers it
// when the account is online. Call on the lobby strand.
void QueuePush(Lobby& lobby, std::int64_t account_id, nlohmann::ordered_json notification);

// The table invitation of a player who is not online: `from_name` (the account `from_account`) invites
// the account to the table `table_id` (and its private code, "" for a public table). At most one
// invitation per inviter waits for an account: while one is undelivered, a newer one replaces its table
// instead of adding a message. The caller checks that the two are buddies.
void QueueInvitationPush(Lobby& lobby, std::int64_t account_id, std::int64_t from_account, const std::string& from_name,
                         const std::string& table_id, const std::string& private_code);

}  // namespace server
