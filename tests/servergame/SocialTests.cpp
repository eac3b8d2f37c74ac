/*
 * Drives the social module through a complete in-process server: scripted clients send buddy,
 * block, invitation and chat requests, and the tests check the messages and errors that come back.
 * Work queued by a send runs in Drain(), so a test sends, drains, then reads the client's newest
 * message or error. SocialServer builds the server with the social module, and with the push
 * module on request, and holds the module's clock for the tests to move. Tests of data that must
 * be stored run on SQLite and PostgreSQL; the others use SQLite in memory.
 */
#include <gtest/gtest.h>

#include <regex>

#include "GameHarness.h"
#include "server/push/PushModule.h"
#include "server/social/Chat.h"
#include "server/social/Social.h"
#include "tests/servergame/StoreBackends.h"
#include "tests/support/TempDir.h"

namespace server::test {
namespace {

using social::Social;

// A server whose social module runs on a clock the test moves, with a fixed wall clock for stamps.
struct SocialServer {
    // The factory lambda captures this, and so do the clock it installs and the write to social,
    // so a SocialServer must stay at one address for as long as its server lives.
    explicit SocialServer(const std::string& db = ":memory:", social::ChatLimits chat = {}, bool push = false)
        : h(Settings(), db, {}, Harness::Clock::manual, [this, chat, push](Lobby& lobby) {
              social::SocialOptions options;
              options.chat = chat;
              // Read on each call rather than copied, so a test that adds to s.seconds moves the
              // module's time at once.
              options.seconds = [this] { return seconds; };
              // This is 2024-05-01 10:20:30 UTC, the time the chat test expects in its message
              // stamps.
              options.wall = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1714558830)); };
              auto module = std::make_unique<Social>(lobby, options);
              // The raw pointer is taken before the move hands ownership to the returned list. It
              // owns nothing and is valid only while the server keeps that module.
              social = module.get();
              std::vector<std::unique_ptr<Module>> modules;
              modules.push_back(std::move(module));
              if (push) modules.push_back(MakePushModule(lobby));
              return modules;
          }) {}

    static GameSettings Settings() {
        GameSettings settings = VariantSettings();
        settings.bot_wait_seconds = 1000;   // tables stay open for the whole test unless a test fills them
        return settings;
    }

    ScriptedClient& Player(const std::string& did) {
        // The size is read before the client is added, so the first player gets 1, the second 2.
        // Tests keep the returned references while adding more players, so adding a client must
        // not move the earlier ones.
        ScriptedClient& c = h.AddClient(did, static_cast<unsigned>(h.clients.size() + 1));
        c.Login();
        h.Drain();
        return c;
    }
    // Needs a client whose login was answered: Last() gives null when no such message came, and
    // the result is dereferenced unchecked.
    static std::string Name(const ScriptedClient& c) { return (*c.Last("GAME_LOGIN"))["data"]["userName"]; }
    // An error stays the last one until another arrives, so two equal refusals in a row look the
    // same here; tests that must tell them apart compare errors.size().
    static std::string LastError(const ScriptedClient& c) { return c.errors.empty() ? "" : c.errors.back()["message"]; }

    // a asks b, b accepts from the popup's data.
    void Befriend(ScriptedClient& a, ScriptedClient& b) {
        a.Send("addBuddy", Json{{"BuId", b.id}});
        h.Drain();
        // Last() returns the newest popup, so b answers this request even if others came before. A
        // failed ASSERT leaves only this helper, and the calling test goes on.
        const Message* request = b.Last("addBuddyReq");
        ASSERT_NE(request, nullptr);
        b.Send("handelBuddyReq", Json{{"accepted", 1}, {"s", (*request)["data"]["s"]}, {"_id", (*request)["data"]["_id"]}});
        h.Drain();
    }
    // The answer carries the same name as the request. If a request gets no answer, this returns
    // the data of the previous answer of that name, or a default Message when there was none.
    Message List(ScriptedClient& c, const std::string& en) {
        c.Send(en, Json::object());
        h.Drain();
        const Message* list = c.Last(en);
        return list ? (*list)["data"] : Message();
    }

    // Declared before h because members are initialised in this order: a factory run while h is
    // built can then read seconds and set social, and no later initialiser puts social back to
    // null.
    double seconds = 100;
    Social* social = nullptr;
    Harness h;
};

// The buddy graph and the push outbox are the social module's own tables: these run on both engines.
class SocialStore : public ::testing::TestWithParam<testing_backends::Backend> {};

TEST_P(SocialStore, RequestAcceptListAndTheRefusals) {
    const auto db = testing_backends::NewTestDatabase(GetParam());
    // Must come before the server is built. Without PostgreSQL the target is still the SQLite
    // default, so going on would run SQLite under the PostgreSQL name. The macro returns from the
    // function it stands in, so it belongs in the test body and not in a helper.
    SKIP_WITHOUT_DATABASE(db);
    SocialServer s(db.target);
    ScriptedClient& a = s.Player("buddy-a");
    ScriptedClient& b = s.Player("buddy-b");
    ScriptedClient& c = s.Player("buddy-c");
    // Every social request needs the session: without a login, or with another token, nothing happens.
    ScriptedClient& anonymous = s.h.AddClient("buddy-anonymous");
    for (const char* en : {"addBuddy", "buddyList", "sendMsg", "inviteWatchingModeUser", "acceptWatchingModeReq"}) {
        anonymous.Send(en, Json{{"BuId", b.id}, {"msg", "hi"}});
        c.Send(en, Json{{"BuId", b.id}, {"msg", "hi"}}, std::string("stolen-token"));
    }
    s.h.Drain();
    ASSERT_EQ(anonymous.errors.size(), 5u);
    for (const Message& e : anonymous.errors) EXPECT_EQ(e["message"], "Please log in first.");
    ASSERT_EQ(c.errors.size(), 5u);
    EXPECT_EQ(c.errors.back()["message"], "Your session is no longer valid. Please log in again.");
    // Cleared so that the later check of c's last error cannot be met by these token refusals.
    c.errors.clear();
    EXPECT_EQ(b.Count("addBuddyReq"), 0);

    a.Send("addBuddy", Json{{"BuId", b.id}});
    s.h.Drain();
    const Message* popup = b.Last("addBuddyReq");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ((*popup)["data"]["_id"], a.id);
    EXPECT_EQ((*popup)["data"]["userName"], SocialServer::Name(a));
    // Copied out because popup points into the messages b has received, and more arrive before the
    // id is used.
    const std::string request_id = (*popup)["data"]["s"];

    // These run while a's first request is still waiting, which is what makes the first row a
    // duplicate. The last row sends a number where a player id string belongs.
    const std::pair<Json, std::string> refused[] = {
        {Json{{"BuId", b.id}}, "A buddy request between you is already waiting."},
        {Json{{"BuId", a.id}}, "You cannot do that to yourself."},
        {Json{{"BuId", "0123456789abcdef01234567"}}, "That player could not be found."},
        {Json{{"BuId", 42}}, "The request must name a player."},
    };
    for (const auto& [data, message] : refused) {
        a.Send("addBuddy", data);
        s.h.Drain();
        EXPECT_EQ(SocialServer::LastError(a), message) << data.dump();
    }
    // b asking back while a's request waits is a duplicate too.
    b.Send("addBuddy", Json{{"BuId", a.id}});
    s.h.Drain();
    EXPECT_EQ(SocialServer::LastError(b), "A buddy request between you is already waiting.");

    // The requests tab lists it with its id; nobody but b may answer it.
    const Message requests = s.List(b, "buddyNotification");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["s"], request_id);
    EXPECT_EQ(requests[0]["_id"], a.id);
    EXPECT_EQ(requests[0]["io"], 1);
    // Four answers that must leave the request waiting: from a third player, from the asker, from
    // b with the wrong asker, and from b with an id that only starts with a number. Reading just
    // the leading 1 of the last could match a real request. The proper answer further down works
    // only if none of these used the request up.
    c.Send("handelBuddyReq", Json{{"accepted", 1}, {"s", request_id}, {"_id", a.id}});
    a.Send("handelBuddyReq", Json{{"accepted", 1}, {"s", request_id}, {"_id", a.id}});
    b.Send("handelBuddyReq", Json{{"accepted", 1}, {"s", request_id}, {"_id", c.id}});
    b.Send("handelBuddyReq", Json{{"accepted", 1}, {"s", "1; DROP TABLE buddies"}, {"_id", a.id}});
    s.h.Drain();
    for (ScriptedClient* who : {&c, &a}) EXPECT_EQ(SocialServer::LastError(*who), "That buddy request is no longer waiting.");
    EXPECT_EQ(b.errors.size(), 3u);   // b's own duplicate above, then the two wrong answers

    b.Send("handelBuddyReq", Json{{"accepted", 1}, {"s", request_id}, {"_id", a.id}});
    s.h.Drain();
    ASSERT_NE(b.Last("handelBuddyReq"), nullptr);
    EXPECT_TRUE(s.List(b, "buddyNotification").empty());
    // One acceptance makes both sides buddies, so each list is checked for the other player.
    for (auto [me, other] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        const Message list = s.List(*me, "buddyList");
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]["_id"], other->id);
        // Here io is 1 while the buddy is connected and turns 0 after OnClose below; ib is 0 for a
        // buddy and 1 for an entry of the block list.
        EXPECT_EQ(list[0]["io"], 1);
        EXPECT_EQ(list[0]["ib"], 0);
        EXPECT_EQ(list[0]["chips"], s.h.settings.starting_chips);
    }
    a.Send("addBuddy", Json{{"BuId", b.id}});
    s.h.Drain();
    EXPECT_EQ(SocialServer::LastError(a), "You are already buddies.");

    // Offline once the connection goes; a declined request makes no buddies.
    s.h.server->OnClose(b.connection);
    s.h.Drain();
    EXPECT_EQ(s.List(a, "buddyList")[0]["io"], 0);
    c.Send("addBuddy", Json{{"BuId", a.id}});
    s.h.Drain();
    const Message from_c = s.List(a, "buddyNotification");
    ASSERT_EQ(from_c.size(), 1u);
    a.Send("handelBuddyReq", Json{{"accepted", 0}, {"s", from_c[0]["s"]}, {"_id", c.id}});
    s.h.Drain();
    // The one entry left is b, still a buddy though offline; the declined c was not added.
    EXPECT_EQ(s.List(a, "buddyList").size(), 1u);
    EXPECT_TRUE(s.List(a, "buddyNotification").empty());

    a.Send("removeBuddy", Json{{"BuId", b.id}});
    s.h.Drain();
    EXPECT_TRUE(s.List(a, "buddyList").empty());
    // The second removal finds nothing to remove and must be refused rather than pass silently.
    a.Send("removeBuddy", Json{{"BuId", b.id}});
    s.h.Drain();
    EXPECT_EQ(SocialServer::LastError(a), "That player is not your buddy.");
    s.h.ExpectLedgerBalanced();
}

TEST_P(SocialStore, BlockingStopsRequestsAndTheGraphOutlivesARestart) {
    // A file is used because an in-memory SQLite database ends with its connection and could not
    // show what outlives a restart. dir is declared before the server, so the folder is removed
    // only after the server is gone. PostgreSQL gets its own database and ignores the path.
    testsupport::TempDir dir;
    const auto db = testing_backends::NewTestDatabase(GetParam(), (dir.Path() / "social.db").string());
    SKIP_WITHOUT_DATABASE(db);
    SocialServer s(db.target);
    ScriptedClient& a = s.Player("block-a");
    ScriptedClient& b = s.Player("block-b");
    ScriptedClient& c = s.Player("block-c");
    s.Befriend(a, b);
    s.Befriend(a, c);
    ASSERT_EQ(s.List(a, "buddyList").size(), 2u);

    // Blocking also ends the friendship, and for both sides: b's list is empty right away, and a's
    // list after the restart holds only c.
    b.Send("blockUser", Json{{"BuId", a.id}});
    s.h.Drain();
    ASSERT_NE(b.Last("blockUser"), nullptr);
    EXPECT_TRUE(s.List(b, "buddyList").empty());
    const Message blocked = s.List(b, "blockUserList");
    ASSERT_EQ(blocked.size(), 1u);
    EXPECT_EQ(blocked[0]["_id"], a.id);
    EXPECT_EQ(blocked[0]["ib"], 1);
    a.Send("addBuddy", Json{{"BuId", b.id}});
    s.h.Drain();
    EXPECT_EQ(SocialServer::LastError(a), "This player does not accept your requests.");
    EXPECT_EQ(b.Count("addBuddyReq"), 1);   // only the first, before the block
    b.Send("addBuddy", Json{{"BuId", a.id}});
    s.h.Drain();
    EXPECT_EQ(SocialServer::LastError(b), "You have blocked this player. Unblock them first.");

    s.h.Restart();
    // The restart leaves the old sessions behind, so each client connects and logs in again before
    // asking for anything.
    for (ScriptedClient* who : {&a, &b, &c}) {
        s.h.Reconnect(*who);
        who->Login();
    }
    s.h.Drain();
    const Message list = s.List(a, "buddyList");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["_id"], c.id);
    EXPECT_EQ(s.List(b, "blockUserList").size(), 1u);
    a.Send("addBuddy", Json{{"BuId", b.id}});
    s.h.Drain();
    EXPECT_EQ(SocialServer::LastError(a), "This player does not accept your requests.");

    b.Send("unBlockBuddy", Json{{"BuId", a.id}});
    s.h.Drain();
    EXPECT_TRUE(s.List(b, "blockUserList").empty());
    b.Send("unBlockBuddy", Json{{"BuId", a.id}});
    s.h.Drain();
    EXPECT_EQ(SocialServer::LastError(b), "That player is not blocked.");
    // The request reaches b instead of being refused with "You are already buddies.", so
    // unblocking lifts the block but does not bring the friendship back. The count goes from 1 to
    // 2.
    a.Send("addBuddy", Json{{"BuId", b.id}});
    s.h.Drain();
    EXPECT_EQ(b.Count("addBuddyReq"), 2);
}

TEST(SocialInvitations, OnlineBuddiesAreInvitedAndSeatedAtTheInvitersTable) {
    SocialServer s;
    ScriptedClient& a = s.Player("invite-a");
    ScriptedClient& b = s.Player("invite-b");
    ScriptedClient& stranger = s.Player("invite-stranger");
    s.Befriend(a, b);

    a.Send("inviteWatchingModeUser", Json{{"inviteUser", {SocialServer::Name(b)}}});
    s.h.Drain();
    EXPECT_EQ(SocialServer::LastError(a), "Sit at a table first to invite buddies.");

    a.Join(100, 5);
    s.h.Drain();
    ASSERT_FALSE(a.table_id.empty());
    // Only buddies are invited: the stranger's name reaches nobody.
    a.Send("inviteWatchingModeUser", Json{{"gameType", "whiz"}, {"bootAmount", 1.0}, {"inviteUser", {SocialServer::Name(stranger)}}});
    s.h.Drain();
    EXPECT_EQ(SocialServer::LastError(a), "None of those buddies can be invited now.");
    EXPECT_EQ(stranger.Count("inviteWatchingModeUser"), 0);

    // The server's own table rules go out, whatever the request claimed.
    a.Send("inviteWatchingModeUser", Json{{"gameType", "whiz"}, {"bootAmount", 1.0}, {"senderUser", "someone"},
                                          {"inviteUser", {SocialServer::Name(b), SocialServer::Name(stranger)}},
                                          {"oppSeat", 0}, {"tableId", "not-this-one"}});
    s.h.Drain();
    const Message* invitation = b.Last("inviteWatchingModeUser");
    ASSERT_NE(invitation, nullptr);
    const Message& d = (*invitation)["data"];
    EXPECT_EQ(d["senderUser"], SocialServer::Name(a));
    EXPECT_EQ(d["tableId"], a.table_id);
    EXPECT_EQ(d["gameType"], "normal");
    // The boot is the 100 that a joined with, not the 1.0 in the request, just as "normal"
    // replaces "whiz".
    EXPECT_EQ(d["bootAmount"], 100);
    EXPECT_EQ(d["oppSeat"], 0);
    EXPECT_EQ(a.Count("inviteWatchingModeUser"), 0);   // the inviter gets no popup of their own

    // Answers that name no invitation are refused; the real one seats b at a's table.
    stranger.Send("acceptWatchingModeReq", Json{{"userName", SocialServer::Name(a)}, {"tableId", a.table_id}});
    b.Send("acceptWatchingModeReq", Json{{"userName", "somebody else"}});
    s.h.Drain();
    EXPECT_EQ(SocialServer::LastError(stranger), "This invitation is no longer valid.");
    EXPECT_EQ(SocialServer::LastError(b), "This invitation is no longer valid.");
    b.Send("acceptWatchingModeReq", Json{{"userName", SocialServer::Name(a)}, {"oppSeat", 0}, {"tableId", a.table_id}});
    s.h.Drain();
    EXPECT_EQ(b.table_id, a.table_id);
    EXPECT_NE(b.Last("acceptWatchingModeReq"), nullptr);
    // An invitation works once, so the same answer is refused after b has used it.
    b.Send("acceptWatchingModeReq", Json{{"userName", SocialServer::Name(a)}, {"tableId", a.table_id}});
    s.h.Drain();
    EXPECT_EQ(SocialServer::LastError(b), "This invitation is no longer valid.");
    s.h.ExpectLedgerBalanced();
}

TEST_P(SocialStore, AnOfflineBuddyFindsOneInvitationPushAtTheNextLogin) {
    const auto db = testing_backends::NewTestDatabase(GetParam());
    SKIP_WITHOUT_DATABASE(db);
    SocialServer s(db.target, {}, true);
    ScriptedClient& a = s.Player("push-a");
    ScriptedClient& buddy = s.Player("push-buddy");
    ScriptedClient& stranger = s.Player("push-stranger");
    ScriptedClient& blocks_a = s.Player("push-blocks-a");
    ScriptedClient& blocked = s.Player("push-blocked");
    // Friendships are made before the blocks, since a block ends the friendship and stops new
    // requests. That leaves four cases: a buddy, a stranger, a player who blocked a, and a player
    // a blocked.
    for (ScriptedClient* c : {&buddy, &blocks_a, &blocked}) s.Befriend(a, *c);
    blocks_a.Send("blockUser", Json{{"BuId", a.id}});
    a.Send("blockUser", Json{{"BuId", blocked.id}});
    s.h.Drain();
    std::vector<ScriptedClient*> away{&buddy, &stranger, &blocks_a, &blocked};
    for (ScriptedClient* c : away) s.h.server->OnClose(c->connection);
    s.h.Drain();

    a.Join(100, 5);
    s.h.Drain();
    ASSERT_FALSE(a.table_id.empty());
    // The count is kept because the loop must add no error at all; a last-error check would not
    // show that.
    const std::size_t errors = a.errors.size();
    // Asked three times, the buddy still gets one message; nobody else gets any.
    for (int i = 0; i < 3; ++i) {
        a.Send("inviteWatchingModeUser", Json{{"inviteUser", {SocialServer::Name(buddy), SocialServer::Name(stranger),
                                                              SocialServer::Name(blocks_a), SocialServer::Name(blocked)}}});
        s.h.Drain();
    }
    EXPECT_EQ(a.errors.size(), errors) << SocialServer::LastError(a);
    // Invitations to the strangers and the blocked alone are refused as before.
    a.Send("inviteWatchingModeUser", Json{{"inviteUser", {SocialServer::Name(stranger), SocialServer::Name(blocks_a), SocialServer::Name(blocked)}}});
    s.h.Drain();
    EXPECT_EQ(SocialServer::LastError(a), "None of those buddies can be invited now.");

    for (ScriptedClient* c : away) {
        s.h.Reconnect(*c);
        c->Login();
    }
    s.h.Drain();
    ASSERT_EQ(buddy.Count("push"), 1);
    // The push carries its notice as JSON text inside a JSON field, so it has to be parsed a
    // second time.
    const Json notice = Json::parse((*buddy.Last("push"))["data"]["notificationData"].get<std::string>());
    EXPECT_EQ(notice["type"], "PLAY_INVITATION");
    EXPECT_EQ(notice["message"], SocialServer::Name(a) + " invites you to play at their table.");
    EXPECT_EQ(notice["tableId"], a.table_id);
    EXPECT_EQ(notice["privateTableCode"], "");
    for (ScriptedClient* c : {&stranger, &blocks_a, &blocked}) EXPECT_EQ(c->Count("push"), 0) << c->did;

    // Delivered once; a later invitation while away again is a new message.
    s.h.server->OnClose(buddy.connection);
    s.h.Drain();
    // This reconnect has no new invitation behind it, so the count stays at 1 and shows that the
    // first message was not kept after delivery. The next round adds one invitation and gets to 2.
    s.h.Reconnect(buddy);
    buddy.Login();
    s.h.Drain();
    EXPECT_EQ(buddy.Count("push"), 1);
    s.h.server->OnClose(buddy.connection);
    s.h.Drain();
    a.Send("inviteWatchingModeUser", Json{{"inviteUser", {SocialServer::Name(buddy)}}});
    s.h.Drain();
    s.h.Reconnect(buddy);
    buddy.Login();
    s.h.Drain();
    EXPECT_EQ(buddy.Count("push"), 2);
}

TEST(SocialInvitations, InvitationsExpireAndAFullTableIsRefused) {
    SocialServer s;
    ScriptedClient& a = s.Player("full-a");
    ScriptedClient& b = s.Player("full-b");
    s.Befriend(a, b);
    a.Join(100, 5);
    s.h.Drain();
    a.Send("inviteWatchingModeUser", Json{{"inviteUser", {SocialServer::Name(b)}}});
    s.h.Drain();
    // Ages the invitation on the social module's clock without waiting; the harness clock does not
    // move with it.
    s.seconds += 301;
    b.Send("acceptWatchingModeReq", Json{{"userName", SocialServer::Name(a)}});
    s.h.Drain();
    EXPECT_EQ(SocialServer::LastError(b), "This invitation is no longer valid.");

    // An expired invitation does not stand in the way of a new one for the same player.
    a.Send("inviteWatchingModeUser", Json{{"inviteUser", {SocialServer::Name(b)}}});
    s.h.Drain();
    // Three more players fill the table before b answers.
    for (int i = 0; i < 3; ++i) s.Player("full-" + std::to_string(i)).Join(100, 5);
    s.h.Drain();
    b.Send("acceptWatchingModeReq", Json{{"userName", SocialServer::Name(a)}});
    s.h.Drain();
    EXPECT_EQ(SocialServer::LastError(b), "There is no free seat at that table now.");
    EXPECT_TRUE(b.table_id.empty());
    // b is not left marked as seated: matchmaking still takes them.
    b.Join(100, 5);
    s.h.Drain();
    EXPECT_FALSE(b.table_id.empty());
}

TEST(SocialInvitations, AWatcherOfferedAFreeSeatTakesItWithTheTableId) {
    SocialServer s;
    ScriptedClient& a = s.Player("offer-a");
    ScriptedClient& watcher = s.Player("offer-w");
    a.Join(100, 5);
    s.h.Drain();
    s.social->OfferSeatTo(a.table_id, {});   // nobody to tell
    s.h.Drain();
    EXPECT_EQ(watcher.Count("playingReqForWatchUser"), 0);

    // The watcher's account, as the lobby's watcher list would name it.
    // The io_context runs only inside Drain(), so the test stands on the lobby strand between drains.
    const std::int64_t watcher_account = s.h.store->FindAccountByPublicId(watcher.id)->id;
    s.social->OfferSeatTo(a.table_id, {watcher_account});
    s.h.Drain();
    const Message* offer = watcher.Last("playingReqForWatchUser");
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ((*offer)["data"]["gameType"], "normal");
    EXPECT_EQ((*offer)["data"]["bootAmount"], 100);

    // An offered seat is matched by the table in tbid, not by an inviter's name. The wrong table
    // is refused without using up the offer, so the next answer still gets the seat.
    watcher.Send("acceptWatchingModeReq", Json{{"userName", ""}, {"tbid", "another-table"}});
    s.h.Drain();
    EXPECT_EQ(SocialServer::LastError(watcher), "This invitation is no longer valid.");
    watcher.Send("acceptWatchingModeReq", Json{{"userName", ""}, {"tbid", a.table_id}});
    s.h.Drain();
    EXPECT_EQ(watcher.table_id, a.table_id);
}

TEST(SocialChat, SeatedPlayersChatWithLimitsStampsAndABoundedHistory) {
    social::ChatLimits limits;
    limits.history = 3;
    limits.burst = 5;
    limits.refill_seconds = 2;
    SocialServer s(":memory:", limits);
    ScriptedClient& a = s.Player("chat-a");
    ScriptedClient& b = s.Player("chat-b");
    ScriptedClient& outsider = s.Player("chat-c");
    a.Join(100, 5);
    // Draining after each join seats a before b asks, so b is placed at the table a already has;
    // the ASSERT stops the test if they are apart.
    s.h.Drain();
    b.Join(100, 5);
    s.h.Drain();
    ASSERT_EQ(a.table_id, b.table_id);

    // Both sending and reading the history need a seat, so each of the two requests gives one
    // error.
    outsider.Send("sendMsg", Json{{"msg", "hello"}});
    outsider.Send("chatHistory", Json{{"lastId", ""}});
    s.h.Drain();
    EXPECT_EQ(outsider.errors.size(), 2u);
    EXPECT_EQ(SocialServer::LastError(outsider), "You are not at a table.");

    // Unicode blanks such as the ideographic and no-break space count as empty, and so does a
    // missing msg. The 201-character row is one past the limit.
    const std::pair<Json, std::string> refused[] = {
        {Json{{"msg", "   \t "}}, "Type a message first."},
        {Json{{"msg", "\u3000\u00a0"}}, "Type a message first."},
        {Json::object(), "Type a message first."},
        {Json{{"msg", std::string(201, 'x')}}, "The message is too long (at most 200 characters)."},
        {Json{{"msg", std::string(5000, 'x')}}, "The message is too long (at most 200 characters)."},
    };
    for (const auto& [data, message] : refused) {
        a.Send("sendMsg", data);
        s.h.Drain();
        EXPECT_EQ(SocialServer::LastError(a), message) << data.dump().substr(0, 40);
    }
    EXPECT_EQ(b.Count("sendMsg"), 0);

    // Kept as typed, markup included; line breaks become blanks; 200 emoji are 200 characters.
    const std::string emoji(std::string("\xF0\x9F\x98\x80"));
    std::string many;
    for (int i = 0; i < 200; ++i) many += emoji;
    for (const std::string& text : {std::string("<color=red>hi</color>\nthere"), many}) {
        a.Send("sendMsg", Json{{"msg", text}});
    }
    s.h.Drain();
    ASSERT_EQ(b.Count("sendMsg"), 2);
    ASSERT_EQ(a.Count("sendMsg"), 2);   // the sender's own echo is what lists it
    // Takes the second newest message, which works because the two chat lines are the last things
    // b received.
    const Message first = b.inbox[b.inbox.size() - 2]["data"];
    EXPECT_EQ(first["msg"], "<color=red>hi</color> there");
    EXPECT_EQ(first["userId"], a.id);
    EXPECT_EQ(first["userName"], SocialServer::Name(a));
    EXPECT_EQ(first["time"], "2024-05-01T10:20:30.000Z");
    EXPECT_EQ((*b.Last("sendMsg"))["data"]["msg"], many);

    // Five at once, then one more per two seconds.
    for (int i = 0; i < 4; ++i) a.Send("sendMsg", Json{{"msg", "m" + std::to_string(i)}});
    s.h.Drain();
    EXPECT_EQ(SocialServer::LastError(a), "You are sending messages too fast. Wait a moment.");
    EXPECT_EQ(b.Count("sendMsg"), 5);
    s.seconds += 2;
    a.Send("sendMsg", Json{{"msg", "later"}});
    s.h.Drain();
    EXPECT_EQ((*b.Last("sendMsg"))["data"]["msg"], "later");

    // Newest first, at most three.
    b.Send("chatHistory", Json{{"lastId", ""}});
    s.h.Drain();
    const Message history = (*b.Last("chatHistory"))["data"];
    // Six messages went out, and a history of 3 keeps the last of them: later, m2 and m1. The
    // refused m3 was never recorded.
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0]["msg"], "later");
    EXPECT_EQ(history[1]["msg"], "m2");
    EXPECT_EQ(history[2]["msg"], "m1");
}

TEST(SocialChat, ABlockersClientNeverSeesTheBlockedPlayersMessages) {
    SocialServer s;
    ScriptedClient& a = s.Player("chatblock-a");
    ScriptedClient& b = s.Player("chatblock-b");
    ScriptedClient& c = s.Player("chatblock-c");
    for (ScriptedClient* who : {&a, &b, &c}) {
        who->Join(100, 5);
        s.h.Drain();
    }
    // Blocking does not take b from the table: b goes on chatting beside a and only loses a's
    // lines.
    b.Send("blockUser", Json{{"BuId", a.id}});
    s.h.Drain();
    a.Send("sendMsg", Json{{"msg", "from a"}});
    c.Send("sendMsg", Json{{"msg", "from c"}});
    s.h.Drain();
    // c sees both lines, its own echo included, while b gets just the one from c.
    EXPECT_EQ(c.Count("sendMsg"), 2);
    EXPECT_EQ(b.Count("sendMsg"), 1);
    EXPECT_EQ((*b.Last("sendMsg"))["data"]["msg"], "from c");
    b.Send("chatHistory", Json{{"lastId", ""}});
    s.h.Drain();
    const Message history = (*b.Last("chatHistory"))["data"];
    // The history is filtered for its reader as well, so a's line cannot come back through
    // chatHistory.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]["msg"], "from c");
}

TEST(SocialChat, TextChecks) {
    // A null reason means the text is accepted and returned unchanged. The broken row has 0x28
    // where a continuation byte must stand, the overlong one would decode to 0x2F, the surrogate
    // to U+D800, and the last byte sequence lacks its fourth byte. Line breaks become blanks
    // first, so a text of nothing else is empty.
    const std::pair<std::string, const char*> cases[] = {
        {"ok", nullptr},
        {"\xC3\x28", "The message is not readable text."},          // a broken sequence
        {"\xE0\x80\xAF", "The message is not readable text."},      // an overlong slash
        {"\xED\xA0\x80", "The message is not readable text."},      // a surrogate
        {"\xF0\x9F\x98", "The message is not readable text."},      // cut short
        {"\n\r", "Type a message first."},
    };
    for (const auto& [text, reason] : cases) {
        const auto result = social::CheckChatText(text, 10);
        if (reason) {
            // The variant holds either the text to send or a ChatRefusal, so the type is asserted
            // before std::get, which throws on the wrong one.
            ASSERT_TRUE(std::holds_alternative<social::ChatRefusal>(result)) << text;
            EXPECT_EQ(std::get<social::ChatRefusal>(result).reason, reason);
        } else {
            EXPECT_EQ(std::get<std::string>(result), text);
        }
    }
    // One millisecond before the end of the first day, 86,400,000 ms: the stamp must keep the
    // milliseconds and not round up to the next date.
    EXPECT_EQ(social::UtcStamp(std::chrono::system_clock::time_point(std::chrono::milliseconds(86'399'999))),
              "1970-01-01T23:59:59.999Z");
}

// Gives the TEST_P cases of SocialStore their two engines; without it they have no parameter to
// run with. The plain TEST cases run once and are not affected.
INSTANTIATE_STORE_BACKENDS(SocialStore);

}  // namespace
}  // namespace server::test
