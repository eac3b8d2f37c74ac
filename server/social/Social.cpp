/*
 * Serves the buddy, block, invitation and chat requests of players. A handler checks the request's
 * fields, posts database work to the store thread and finishes in a callback on the lobby's
 * executor, where the maps of connections, blocks and invitations are used. Work that needs a
 * table's audience hops on to the table and back to the lobby. Things can change during these
 * hops, so seats and connections are looked up again afterwards. Blocks live in the database and
 * are mirrored in memory, and two cluster topics carry blocks and invitations between nodes.
 */
#include "server/social/Social.h"

#include <optional>

#include <spdlog/spdlog.h>

#include "rules/Bidding.h"
#include "server/game/Table.h"
#include "server/game/Wire.h"
#include "server/push/PushModule.h"
#include "server/social/BuddyGraph.h"
#include "server/store/Store.h"
#include "server/store/StoreThread.h"

namespace server::social {
namespace {

using Message = nlohmann::ordered_json;
// Limits in bytes for ids and names, applied to what clients send and to what other nodes send.
constexpr std::size_t kMaxIdBytes = 64;
constexpr std::size_t kMaxNameBytes = 64;
// Publisher and subscriber must use the same topic names, on every node of the cluster.
constexpr const char* kBlockTopic = "social.block";
constexpr const char* kInviteTopic = "social.invite";

// `failed` shares its text with the return after the switch, which answers for a value outside the
// enum.
std::string RefusalText(GraphResult result) {
    switch (result) {
        case GraphResult::done: return "";
        case GraphResult::no_such_player: return "That player could not be found.";
        case GraphResult::self: return "You cannot do that to yourself.";
        case GraphResult::already_buddies: return "You are already buddies.";
        case GraphResult::already_requested: return "A buddy request between you is already waiting.";
        case GraphResult::blocked_by_them: return "This player does not accept your requests.";
        case GraphResult::blocked_by_you: return "You have blocked this player. Unblock them first.";
        case GraphResult::not_buddies: return "That player is not your buddy.";
        case GraphResult::not_blocked: return "That player is not blocked.";
        case GraphResult::no_such_request: return "That buddy request is no longer waiting.";
        case GraphResult::failed: return "That did not work. Please try again.";
    }
    return "That did not work. Please try again.";
}

}  // namespace

// The tables are made and the blocks read in one store job, in that order, because AllBlocks needs
// the blocks table. The callbacks hold `this`, so the object has to outlive the jobs it posts.
Social::Social(Lobby& lobby, SocialOptions options)
    : lobby_(lobby), options_(std::move(options)), rate_(options_.chat), history_(options_.chat.history) {
    lobby_.store_thread().Post(
        [](Store& store) {
            return store.WithDb([](sql::Db& db) {
                std::string error;
                if (!CreateBuddySchema(db, &error)) spdlog::error("social: the buddy tables could not be made: {}", error);
                return AllBlocks(db);
            });
        },
        lobby_.Executor(), [this](std::vector<std::pair<std::int64_t, std::int64_t>> all) {
            // Adds to the mirror instead of replacing it, so a block made before this callback
            // runs is kept.
            blocks_.insert(all.begin(), all.end());
        });
    ListenToCluster();
}

std::unique_ptr<Module> MakeSocial(Lobby& lobby) { return std::make_unique<Social>(lobby); }

void Social::Register(Router& router) {
    // Turns a member function into a router callback. The inner lambda copies `fn`, because `row`
    // and its argument are gone once Register returns.
    auto row = [this](void (Social::*fn)(const RequestContext&)) {
        return [this, fn](const RequestContext& r) { (this->*fn)(r); };
    };
    router.On("addBuddy", row(&Social::AddBuddy));
    router.On("handelBuddyReq", row(&Social::Answer));   // the request's name is the client's own spelling
    router.On("removeBuddy", row(&Social::Remove));
    router.On("blockUser", row(&Social::BlockUser));
    router.On("unBlockBuddy", row(&Social::UnblockUser));
    // Four names share one handler. List tells them apart by the request's name, so a name changed
    // here must be changed there as well.
    router.On("buddyList", row(&Social::List));
    router.On("blockUserList", row(&Social::List));
    router.On("buddyNotification", row(&Social::List));
    router.On("buddyListForWatch", row(&Social::List));
    router.On("inviteWatchingModeUser", row(&Social::Invite));
    router.On("acceptWatchingModeReq", row(&Social::Accept));
    router.On("sendMsg", row(&Social::SendMessage));
    router.On("chatHistory", row(&Social::History));
}

// Chat and seat offers start from a table's connections and need this map to find the player
// behind each one.
void Social::OnLogin(std::int64_t account_id, ConnectionId id) { accounts_[id] = account_id; }

void Social::OnLogout(std::int64_t account_id, ConnectionId id) {
    // The entry is erased only while it still belongs to this account; a connection already noted
    // for another account keeps its newer entry.
    if (const auto it = accounts_.find(id); it != accounts_.end() && it->second == account_id) accounts_.erase(it);
    rate_.Forget(id);
}

// Used for expiry times and chat tokens, where only differences count. The steady clock does not
// jump when the system time is set; `options_.seconds` replaces it when given.
double Social::Now() const {
    if (options_.seconds) return options_.seconds();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Social::Error(ConnectionId id, const std::string& en, const std::string& message) {
    lobby_.Send(id, wire::Error(en, message));
}

void Social::Done(ConnectionId id, const std::string& en) { lobby_.Send(id, wire::Success(en, Message::object())); }

// A seat goes before a watched table when the player has both. Null means neither.
std::shared_ptr<Table> Social::TableOfCaller(std::int64_t account_id) const {
    if (auto table = lobby_.TableOf(account_id)) return table;
    return lobby_.WatchedTableOf(account_id);
}

// ---- Buddies ----------------------------------------------------------------------------------------------

void Social::AddBuddy(const RequestContext& r) {
    const auto target = wire::ReadText(r.data, "BuId", kMaxIdBytes);
    if (!target || target->empty()) return Error(r.connection, r.en, "The request must name a player.");
    // The id and account are copied because the callbacks run after this call has returned, when
    // `r` may be gone.
    const ConnectionId id = r.connection;
    const std::int64_t me = r.account_id;
    // Carries both results of the store job back to the lobby. `sender` is read only when the
    // request was stored.
    struct Outcome {
        Sent sent;
        std::optional<Account> sender;
    };
    lobby_.store_thread().Post(
        [me, target = *target](Store& store) {
            Outcome o;
            o.sent = store.WithDb([&](sql::Db& db) { return SendRequest(db, me, target); });
            if (o.sent.result == GraphResult::done) o.sender = store.FindAccount(me);
            return o;
        },
        lobby_.Executor(), [this, id](Outcome o) {
            if (o.sent.result != GraphResult::done) return Error(id, "addBuddy", RefusalText(o.sent.result));
            Done(id, "addBuddy");
            // The request is stored and confirmed by now. Without the sender's account only the
            // live event is left out; the receiver still finds the request in the
            // buddyNotification list.
            if (!o.sender) return;
            Message data;
            data["pp"] = o.sender->picture;
            data["userName"] = o.sender->name;
            // The receiver's answer brings these two back: Answer reads `s` as the request and
            // `_id` as its sender.
            data["s"] = o.sent.request_id;
            data["_id"] = o.sender->public_id;
            const Message event = wire::Success("addBuddyReq", std::move(data));
            // This node's connection is tried first, then the other nodes. A player who is offline
            // gets no event, and the request waits in the database.
            if (const auto to = lobby_.ConnectionOf(o.sent.to_account)) {
                lobby_.Send(*to, event);
            } else if (lobby_.cluster().OnlineElsewhere(o.sent.to_account)) {
                lobby_.cluster().SendToAccount(o.sent.to_account, event);
            }
        });
}

void Social::Answer(const RequestContext& r) {
    const auto accepted = wire::ReadInt(r.data, "accepted");
    const auto request = wire::ReadText(r.data, "s", kMaxIdBytes);
    // The sender's id is optional: left out, it becomes "" and AnswerRequest skips its check of
    // the sender.
    const std::string requester = wire::ReadText(r.data, "_id", kMaxIdBytes).value_or("");
    if (!accepted || (*accepted != 0 && *accepted != 1) || !request) {
        return Error(r.connection, r.en, "The answer must say yes or no to a request.");
    }
    const ConnectionId id = r.connection;
    const std::int64_t me = r.account_id;
    lobby_.store_thread().Post(
        [me, request = *request, requester, accept = *accepted == 1](Store& store) {
            // The null pointer says that the sender's id is not wanted: only the player who
            // answers gets a reply here.
            return store.WithDb([&](sql::Db& db) { return AnswerRequest(db, me, request, requester, accept, nullptr); });
        },
        lobby_.Executor(), [this, id](GraphResult result) {
            if (result != GraphResult::done) return Error(id, "handelBuddyReq", RefusalText(result));
            Done(id, "handelBuddyReq");
        });
}

// The common path of removing, blocking and unblocking. `change` runs on the store thread and may
// write the other player's id through its pointer; `then` runs on the lobby's executor, and only
// after the change is `done`.
void Social::ChangeRelation(const RequestContext& r, const std::string& en, RelationChange change,
                            std::function<void(std::int64_t me, std::int64_t other)> then) {
    const auto target = wire::ReadText(r.data, "BuId", kMaxIdBytes);
    if (!target || target->empty()) return Error(r.connection, r.en, "The request must name a player.");
    const ConnectionId id = r.connection;
    const std::int64_t me = r.account_id;
    lobby_.store_thread().Post(
        [me, target = *target, change = std::move(change)](Store& store) {
            // Stays 0 when `change` does not set it, as with Remove, which passes no `then` that
            // could read it.
            std::int64_t other = 0;
            const GraphResult result = store.WithDb([&](sql::Db& db) { return change(db, me, target, &other); });
            return std::pair{result, other};
        },
        lobby_.Executor(), [this, id, me, en, then = std::move(then)](std::pair<GraphResult, std::int64_t> outcome) {
            if (outcome.first != GraphResult::done) return Error(id, en, RefusalText(outcome.first));
            // Runs before the confirmation, so the mirror already follows the change when the
            // client hears of it.
            if (then) then(me, outcome.second);
            Done(id, en);
        });
}

void Social::Remove(const RequestContext& r) {
    // The lambda only fits RemoveBuddy to the shared signature by ignoring the last pointer.
    ChangeRelation(r, "removeBuddy",
                   [](sql::Db& db, std::int64_t me, const std::string& target, std::int64_t*) { return RemoveBuddy(db, me, target); },
                   nullptr);
}

// The block is committed first, then the mirror here changes, then the other nodes are told. The
// field names in the body are the ones ListenToCluster reads.
void Social::BlockUser(const RequestContext& r) {
    ChangeRelation(r, "blockUser", Block, [this](std::int64_t me, std::int64_t other) {
        SetBlock(me, other, true);
        lobby_.cluster().Publish(kBlockTopic, {{"blocker", me}, {"blocked", other}, {"on", true}});
    });
}

void Social::UnblockUser(const RequestContext& r) {
    ChangeRelation(r, "unBlockBuddy", Unblock, [this](std::int64_t me, std::int64_t other) {
        SetBlock(me, other, false);
        lobby_.cluster().Publish(kBlockTopic, {{"blocker", me}, {"blocked", other}, {"on", false}});
    });
}

// Updates memory only; the database is the caller's concern. Invitations are keyed by the invited
// player, so both directions are checked: when 7 blocks 3, those from 3 to 7 and from 7 to 3 go.
// Unblocking does not bring them back.
void Social::SetBlock(std::int64_t blocker, std::int64_t blocked, bool on) {
    if (!on) {
        blocks_.erase({blocker, blocked});
        return;
    }
    blocks_.insert({blocker, blocked});
    // Invitations between the two stop working.
    std::erase_if(invitations_, [&](const auto& entry) {
        return (entry.first == blocker && entry.second.from == blocked) || (entry.first == blocked && entry.second.from == blocker);
    });
}

// ---- Other nodes ------------------------------------------------------------------------------------------

void Social::ListenToCluster() {
    Cluster& cluster = lobby_.cluster();
    // Blocks made on another node: the mirror here follows (the table itself is the shared store's).
    cluster.Subscribe(kBlockTopic, [this](const nlohmann::json& body, const std::string& from) {
        const auto blocker = wire::ReadInt(body, "blocker");
        const auto blocked = wire::ReadInt(body, "blocked");
        const auto on = wire::ReadBool(body, "on");
        // A message lacking one of its fields is logged and dropped whole, so the mirror never
        // changes on half the facts.
        if (!blocker || !blocked || !on) return spdlog::warn("social: dropped a block from node {} without both players", from);
        SetBlock(*blocker, *blocked, *on);
    });
    // A buddy on another node invites a player of this one to a table there.
    cluster.Subscribe(kInviteTopic, [this](const nlohmann::json& body, const std::string& from) {
        const auto to = wire::ReadInt(body, "to");
        const auto sender = wire::ReadInt(body, "from");
        const auto name = wire::ReadText(body, "fromName", kMaxNameBytes);
        const auto table_id = wire::ReadText(body, "tableId", kMaxIdBytes);
        const auto event = body.find("event");
        // `event` has to be an object because it is passed on to the client as it came.
        if (!to || !sender || !name || !table_id || event == body.end() || !event->is_object()) {
            return spdlog::warn("social: dropped an invitation from node {} without its fields", from);
        }
        const auto connection = lobby_.ConnectionOf(*to);
        // The player may have left this node since the invitation was sent, or one may block the
        // other. It is then dropped without telling the inviting node.
        if (!connection || EitherBlocks(*to, *sender)) return;
        // A newer invitation from the same player replaces the older one. Kind 1 is a buddy's
        // invitation; seat offers, kind 2, stay.
        std::erase_if(invitations_, [&](const auto& e) { return e.first == *to && e.second.kind == 1 && e.second.from == *sender; });
        // The expiry is counted on this node's own clock, as steady clocks of different machines
        // cannot be compared. The last field names the inviting node, which makes Accept refuse to
        // seat the player here.
        invitations_.emplace(*to, Invitation{1, *sender, *name, *table_id, Now() + options_.invitation_seconds, from});
        lobby_.Send(*connection, Message(*event));
    });
}

void Social::List(const RequestContext& r) {
    enum class Which { buddies, blocked, requests, for_watch };
    // A name that matches none of the three tests is answered with the plain buddy list.
    const Which which = r.en == "blockUserList"       ? Which::blocked
                        : r.en == "buddyNotification" ? Which::requests
                        : r.en == "buddyListForWatch" ? Which::for_watch
                                                      : Which::buddies;
    const ConnectionId id = r.connection;
    const std::int64_t me = r.account_id;
    lobby_.store_thread().Post(
        [me, which](Store& store) {
            return store.WithDb([&](sql::Db& db) {
                switch (which) {
                    case Which::blocked: return Blocked(db, me);
                    case Which::requests: return Requests(db, me);
                    // The watch list has the same rows as the buddy list; they differ only in the
                    // fields sent.
                    default: return Buddies(db, me);
                }
            });
        },
        lobby_.Executor(), [this, id, which, en = r.en](std::vector<BuddyRow> rows) {
            // Started as an array so that a player without entries gets [] and not null.
            Message list = Message::array();
            for (const BuddyRow& row : rows) {
                // Read after the database work, so it shows who is connected when the answer is
                // built. A player on another node counts as online.
                const bool online = lobby_.ConnectionOf(row.account_id).has_value() || lobby_.cluster().OnlineElsewhere(row.account_id);
                Message item;
                item["_id"] = row.public_id;
                item["userName"] = row.name;
                item["pp"] = row.picture;
                item["io"] = online ? 1 : 0;
                // The watch list stops at four fields. In the others `s` is empty unless the row
                // is a pending request, and `ib` is 1 only in the list of blocked players.
                if (which != Which::for_watch) {
                    item["chips"] = row.chips;
                    item["s"] = row.request_id;
                    item["ib"] = which == Which::blocked ? 1 : 0;
                }
                list.push_back(std::move(item));
            }
            lobby_.Send(id, wire::Success(en, std::move(list)));
        });
}

// ---- Invitations ------------------------------------------------------------------------------------------

Message Social::InvitationData(const Account& sender, const std::string& invitee, std::optional<std::int64_t> seat,
                               const Table& table) {
    const TableRules& rules = table.rules();
    Message data;
    data["pp"] = sender.picture;
    data["senderUser"] = sender.name;
    data["inviteUser"] = invitee;
    // Without a usable seat the field is left out instead of being sent as null.
    if (seat) data["oppSeat"] = *seat;
    data["tableId"] = table.id();
    data["gameType"] = std::string(rules::VariantName(rules.entry.variant));
    data["bootAmount"] = rules.entry.stake;
    return data;
}

void Social::Invite(const RequestContext& r) {
    const double now = Now();
    // No timer removes expired invitations; Invite and Accept each sweep them before they go on.
    std::erase_if(invitations_, [now](const auto& e) { return e.second.expires <= now; });
    // Only a seated player can invite: watching a table is not enough.
    const std::shared_ptr<Table> table = lobby_.TableOf(r.account_id);
    if (!table) return Error(r.connection, r.en, "Sit at a table first to invite buddies.");
    const auto names = r.data.find("inviteUser");
    if (names == r.data.end() || !names->is_array()) return Error(r.connection, r.en, "The request must list buddies.");
    // A set, so a name listed twice counts once toward the limit.
    std::set<std::string> wanted;
    for (const auto& name : *names) {
        // Entries that are not text or are too long are skipped without an error; if nothing else
        // remains, the request is refused below.
        if (name.is_string() && name.get_ref<const std::string&>().size() <= kMaxNameBytes) wanted.insert(name.get<std::string>());
        // Tested inside the loop, so an endless list stops at the first name over the limit.
        if (wanted.size() > options_.max_invitees) return Error(r.connection, r.en, "That is too many buddies at once.");
    }
    if (wanted.empty()) return Error(r.connection, r.en, "Choose a buddy to invite.");
    // The seat is only echoed back to the invitee; the server seats by its own rules.
    std::optional<std::int64_t> seat = wire::ReadInt(r.data, "oppSeat");
    // A seat outside 0 to 3 is dropped, and the invitation goes out without it.
    if (seat && (*seat < 0 || *seat > 3)) seat.reset();
    const ConnectionId id = r.connection;
    const std::int64_t me = r.account_id;
    struct Found {
        std::optional<Account> sender;
        std::vector<BuddyRow> buddies;
    };
    lobby_.store_thread().Post(
        [me](Store& store) {
            Found f;
            f.sender = store.FindAccount(me);
            f.buddies = store.WithDb([&](sql::Db& db) { return Buddies(db, me); });
            return f;
        },
        lobby_.Executor(), [this, id, me, table, wanted = std::move(wanted), seat](Found f) {
            if (!f.sender) return Error(id, "inviteWatchingModeUser", "Your account could not be read. Please try again.");
            // The player may have left or moved while the store worked. The captured pointer keeps
            // the old table alive, so comparing addresses cannot mistake a new table for it.
            if (lobby_.TableOf(me) != table) return Error(id, "inviteWatchingModeUser", "You are no longer at that table.");
            const TableRules& rules = table->rules();
            int sent = 0;
            // Goes through the stored buddies and not the names asked for, so a name that belongs
            // to no buddy has no effect. Two buddies of the same name would both be invited.
            for (const BuddyRow& buddy : f.buddies) {
                if (!wanted.count(buddy.name) || EitherBlocks(me, buddy.account_id)) continue;
                const auto to = lobby_.ConnectionOf(buddy.account_id);
                if (!to && lobby_.cluster().OnlineElsewhere(buddy.account_id)) {
                    // The buddy plays on another node: it gets the invitation there, to this node's table.
                    Message data = InvitationData(*f.sender, buddy.name, seat, *table);
                    lobby_.cluster().Publish(kInviteTopic, {{"to", buddy.account_id},
                                                            {"from", me},
                                                            {"fromName", f.sender->name},
                                                            {"tableId", table->id()},
                                                            {"event", nlohmann::json(wire::Success("inviteWatchingModeUser", std::move(data)))}});
                    // Counts what was handed on, not what arrived: the other node may still drop
                    // it.
                    ++sent;
                    continue;
                }
                // No entry goes into `invitations_` here; the waiting push message carries the
                // table and its private code instead.
                if (!to) {
                    // An offline buddy finds the invitation at the next login (one waiting per inviter).
                    QueueInvitationPush(lobby_, buddy.account_id, me, f.sender->name, table->id(), rules.private_code);
                    ++sent;
                    continue;
                }
                // A buddy already at this table is passed over and not counted, so inviting only
                // such buddies ends in the refusal below.
                if (lobby_.TableOf(buddy.account_id) == table) continue;
                // Inviting again replaces the earlier invitation, so one inviter has at most one
                // entry per buddy, with a fresh expiry.
                std::erase_if(invitations_, [&](const auto& e) {
                    return e.first == buddy.account_id && e.second.kind == 1 && e.second.from == me;
                });
                // The empty last field marks a table of this node, which Accept can seat at
                // directly.
                invitations_.emplace(buddy.account_id,
                                     Invitation{1, me, f.sender->name, table->id(), Now() + options_.invitation_seconds, {}});
                lobby_.Send(*to, wire::Success("inviteWatchingModeUser", InvitationData(*f.sender, buddy.name, seat, *table)));
                ++sent;
            }
            // A success answer would read as an invitation on the inviter's own client: only a refusal is sent.
            if (sent == 0) Error(id, "inviteWatchingModeUser", "None of those buddies can be invited now.");
        });
}

// Answers both kinds of invitation. With `tbid` the player takes a seat offer for that table;
// without it, a buddy's invitation is found by the inviter's name and, when given, `tableId`.
void Social::Accept(const RequestContext& r) {
    const std::string sender = wire::ReadText(r.data, "userName", kMaxNameBytes).value_or("");
    const auto tbid = wire::ReadText(r.data, "tbid", kMaxIdBytes);
    const auto table_id = wire::ReadText(r.data, "tableId", kMaxIdBytes);
    const double now = Now();
    std::erase_if(invitations_, [now](const auto& e) { return e.second.expires <= now; });
    // Keeps the end iterator when nothing matches. A player can hold several invitations, so every
    // entry under the account is looked at.
    auto found = invitations_.end();
    for (auto [it, end] = invitations_.equal_range(r.account_id); it != end; ++it) {
        const Invitation& inv = it->second;
        const bool match = tbid ? inv.kind == 2 && inv.table_id == *tbid
                                : inv.kind == 1 && inv.from_name == sender && (!table_id || table_id->empty() || inv.table_id == *table_id);
        if (match) found = it;   // the newest that matches
    }
    if (found == invitations_.end()) return Error(r.connection, r.en, "This invitation is no longer valid.");
    if (!found->second.node.empty()) {
        // Tables live on the node that made them.
        return Error(r.connection, r.en, "That table is on server " + found->second.node + ". Connect to that server to join it.");
    }
    // Copied, because the entry may be swept or replaced before SeatAt calls back.
    const std::string table = found->second.table_id;
    const ConnectionId id = r.connection;
    const std::int64_t me = r.account_id;
    // An empty error means the player is seated. Only then are the invitations to this table
    // removed, of both kinds and from every inviter; after a failed try they stay usable until
    // they expire.
    lobby_.SeatAt(me, id, table, [this, id, me, table](std::string error) {
        if (!error.empty()) return Error(id, "acceptWatchingModeReq", error);
        std::erase_if(invitations_, [&](const auto& e) { return e.first == me && e.second.table_id == table; });
        Done(id, "acceptWatchingModeReq");
    });
}

// For a caller that already knows the watchers; OfferSeat below finds them itself.
void Social::OnSeatFreed(const std::shared_ptr<Table>& table, const std::vector<std::int64_t>& watchers) {
    if (table) OfferSeatTo(table->id(), watchers);
}

void Social::OfferSeat(const std::string& table_id) {
    const std::shared_ptr<Table> table = lobby_.FindTable(table_id);
    if (!table) return;
    // The audience is read on the table, while accounts and seats are looked up on the lobby,
    // hence the two hops.
    table->Post([this, table_id](Table& t) {
        std::vector<ConnectionId> audience = t.Audience();
        lobby_.Post([this, table_id, audience = std::move(audience)] {
            // Looked up again, since the table may have closed between the hops; OfferSeatTo then
            // sends nothing.
            const std::shared_ptr<Table> table = lobby_.FindTable(table_id);
            std::vector<std::int64_t> watchers;
            for (const ConnectionId c : audience) {
                const auto it = accounts_.find(c);
                // Leaves out connections without a logged-in account and players who sit at this
                // very table, so only watchers remain.
                if (it != accounts_.end() && lobby_.TableOf(it->second) != table) watchers.push_back(it->second);
            }
            OfferSeatTo(table_id, watchers);
        });
    });
}

// No seat is reserved: each watcher gets the offer, and SeatAt decides when one accepts.
void Social::OfferSeatTo(const std::string& table_id, const std::vector<std::int64_t>& watchers) {
    const std::shared_ptr<Table> table = lobby_.FindTable(table_id);
    if (!table) return;
    const TableRules& rules = table->rules();
    for (const std::int64_t watcher : watchers) {
        const auto to = lobby_.ConnectionOf(watcher);
        // Skips a watcher who has left this node or has sat down at some table in the meantime.
        if (!to || lobby_.TableOf(watcher)) continue;
        // A second free seat at the same table renews the offer instead of adding one.
        std::erase_if(invitations_, [&](const auto& e) {
            return e.first == watcher && e.second.kind == 2 && e.second.table_id == table_id;
        });
        // Kind 2 comes from no player, so sender and name stay empty. Accept finds it by the table
        // id alone.
        invitations_.emplace(watcher, Invitation{2, 0, "", table_id, Now() + options_.invitation_seconds, {}});
        Message data;
        // The client gets these two fields empty, as there is no inviter to show.
        data["pp"] = "";
        data["inviteUser"] = "";
        data["gameType"] = std::string(rules::VariantName(rules.entry.variant));
        data["bootAmount"] = rules.entry.stake;
        data["tableId"] = table_id;
        lobby_.Send(*to, wire::Success("playingReqForWatchUser", std::move(data)));
    }
}

// ---- Chat -------------------------------------------------------------------------------------------------

void Social::SendMessage(const RequestContext& r) {
    // A code point takes at most 4 bytes, so 200 of them fit in 800. The 4 spare bytes let a text
    // of 201 long characters through to CheckChatText, which counts exactly.
    const auto raw = wire::ReadText(r.data, "msg", 4 * options_.chat.max_code_points + 4);
    if (!raw) {
        // A null result has two causes, which need different answers: a text over the byte limit,
        // or no text at all.
        const bool present = r.data.contains("msg") && r.data["msg"].is_string();
        return Error(r.connection, r.en,
                     present ? "The message is too long (at most " + std::to_string(options_.chat.max_code_points) + " characters)."
                             : "Type a message first.");
    }
    // Checked before the rate limit, so a message refused for its text costs no token.
    auto checked = CheckChatText(*raw, options_.chat.max_code_points);
    if (const auto* refusal = std::get_if<ChatRefusal>(&checked)) return Error(r.connection, r.en, refusal->reason);
    const std::shared_ptr<Table> table = TableOfCaller(r.account_id);
    if (!table) return Error(r.connection, r.en, "You are not at a table.");
    // Last of the checks made here, because Allow takes a token when it says yes.
    if (!rate_.Allow(r.connection, Now())) return Error(r.connection, r.en, "You are sending messages too fast. Wait a moment.");
    const ConnectionId id = r.connection;
    const std::int64_t me = r.account_id;
    // The account is read for each message, so a changed name shows from the next message on.
    lobby_.store_thread().Post(
        [me](Store& store) { return store.FindAccount(me); }, lobby_.Executor(),
        [this, id, me, table, text = std::get<std::string>(std::move(checked))](std::optional<Account> account) {
            if (!account) return Error(id, "sendMsg", "Your account could not be read. Please try again.");
            table->Post([this, id, me, table, text, account = *account](Table& t) {
                // Asked again on the table itself: the player may have left while the account was
                // being read.
                if (!t.IsSeated(me) && !t.IsWatching(me)) {
                    return lobby_.Send(id, wire::Error("sendMsg", "You are not at this table."));
                }
                std::vector<ConnectionId> audience = t.Audience();
                // Back to the lobby with a copy of the audience, because the message counter,
                // histories and accounts are used there.
                lobby_.Post([this, me, table, text, account, audience = std::move(audience)] {
                    Message m;
                    m["_id"] = std::to_string(++next_message_);
                    m["userId"] = account.public_id;
                    m["userName"] = account.name;
                    m["msg"] = text;
                    // Wall-clock time, since players see it; Now() has no fixed relation to the
                    // calendar.
                    m["time"] = UtcStamp(options_.wall ? options_.wall() : std::chrono::system_clock::now());
                    // Built from a copy of `m`, which has to come before `m` is moved into the
                    // history.
                    const Message event = wire::Success("sendMsg", m);
                    // Histories of tables that have closed go the next time one is added.
                    if (history_.Tables() > 64) history_.ForgetIf([this](const std::string& t) { return !lobby_.FindTable(t); });
                    // Kept whatever blocks exist; History filters for each reader.
                    history_.Add(table->id(), ChatEntry{me, std::move(m)});
                    for (const ConnectionId c : audience) {
                        const auto it = accounts_.find(c);
                        // Works one way: whoever blocked the sender does not get the message,
                        // while the sender still gets those of the other. A connection without a
                        // known account is not filtered.
                        if (it != accounts_.end() && Blocks(it->second, me)) continue;
                        lobby_.Send(c, event);
                    }
                });
            });
        });
}

void Social::History(const RequestContext& r) {
    const std::shared_ptr<Table> table = TableOfCaller(r.account_id);
    if (!table) return Error(r.connection, r.en, "You are not at a table.");
    // Newest first: the client adds them from the last to the first, which lists them oldest first.
    Message list = Message::array();
    // Null when no message has been kept for this table; the answer is then an empty list.
    if (const auto* entries = history_.Of(table->id())) {
        for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
            // Blocks are applied at reading time, so after an unblock the messages still kept show
            // up again.
            if (!Blocks(r.account_id, it->sender)) list.push_back(it->message);
        }
    }
    lobby_.Send(r.connection, wire::Success(r.en, std::move(list)));
}

}  // namespace server::social
