// Feedback, the share bonus, the social login's signed token and push messages, through the in-process
// server with the production modules.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>

#include <unistd.h>

#include "GameHarness.h"
#include "server/feedback/FeedbackCommand.h"
#include "server/feedback/FeedbackStore.h"
#include "server/game/SocialToken.h"
#include "server/push/PushModule.h"
#include "tests/servergame/StoreBackends.h"
#include "tests/support/TempDir.h"

namespace server::test {
namespace {

// Logging in again with the same did reaches the same account, which the tests with restarts rely
// on. Drain lets the server answer before the token is checked, and an empty token means that the
// login failed. The client belongs to the harness, so the reference must not outlive it.
ScriptedClient& Guest(Harness& h, const std::string& did) {
    ScriptedClient& c = h.AddClient(did, 7);
    c.Login();
    h.Drain();
    EXPECT_FALSE(c.token.empty()) << did;
    return c;
}

// A failed query is recorded as a test failure and comes back as an empty list, so callers can
// look at the size without checking first.
std::vector<feedback::Review> Reviews(Harness& h) {
    std::string error;
    auto reviews = h.store->WithDb([&](sql::Db& db) { return feedback::ListReviews(db, &error); });
    EXPECT_TRUE(reviews.has_value()) << error;
    return reviews.value_or(std::vector<feedback::Review>{});
}

// Gives an empty string when the client has had no error, so it can be used in a failure message
// at any time.
std::string LastError(const ScriptedClient& c) {
    return c.errors.empty() ? std::string() : c.errors.back()["message"].get<std::string>();
}

// The feedback, share bonus and push tables: these run on both engines.
class FeedbackStore : public ::testing::TestWithParam<testing_backends::Backend> {};

TEST_P(FeedbackStore, ReviewsAreCheckedStoredAndRateLimited) {
    const auto db = testing_backends::NewTestDatabase(GetParam());
    // A second database for the harness without a rate limit, so that its review count does not
    // include the first player's review.
    const auto other_db = testing_backends::NewTestDatabase(GetParam());
    SKIP_WITHOUT_DATABASE(db);
    SKIP_WITHOUT_DATABASE(other_db);
    Harness h(VariantSettings(), db.target);
    ScriptedClient& c = Guest(h, "reviewer");
    // One character over the limit. The expected text below names 1000, so these settings must
    // keep feedback_max_chars at that value.
    const std::string too_long(h.settings.feedback_max_chars + 1, 'x');
    struct Case {
        Json data;
        const char* error;
    };
    // Each row has one fault. Blanks and control characters do not count as text, so a message
    // made of them alone is treated as empty, and a message that is a number is treated as
    // missing.
    const Case refused[] = {
        {{{"msg", "fine"}}, "The rating must be a whole number of stars from 1 to 5."},
        {{{"msg", "fine"}, {"rating", 0}}, "The rating must be a whole number of stars from 1 to 5."},
        {{{"msg", "fine"}, {"rating", 6}}, "The rating must be a whole number of stars from 1 to 5."},
        {{{"msg", "fine"}, {"rating", "many"}}, "The rating must be a whole number of stars from 1 to 5."},
        {{{"rating", 4}}, "The feedback must carry a message."},
        {{{"msg", 12}, {"rating", 4}}, "The feedback must carry a message."},
        {{{"msg", " \n\t "}, {"rating", 4}}, "Please write a message with your feedback."},
        {{{"msg", "\x01\x02"}, {"rating", 4}}, "Please write a message with your feedback."},
        {{{"msg", too_long}, {"rating", 4}}, "The feedback message is too long: at most 1000 characters."},
    };
    // These nine refusals come right before a good review that must be accepted, so a refused
    // review may not start the waiting time.
    for (const Case& r : refused) {
        c.Send("userReview", r.data);
        h.Drain();
        EXPECT_EQ(LastError(c), r.error) << r.data.dump();
    }
    EXPECT_TRUE(Reviews(h).empty());

    // A message of exactly the limit in characters passes, whatever its bytes: "é" is two.
    const std::string at_limit = std::string(h.settings.feedback_max_chars - 1, 'y') + "\xC3\xA9";
    // The rating may arrive as a string of digits. In the message the newline and the tab become
    // spaces and the escape character is dropped, which leaves its harmless remainder "[31m" in
    // the stored text.
    c.Send("userReview", {{"msg", "Great\ngame,\tthanks! \x1b[31m"}, {"rating", "5"}});
    h.Drain();
    ASSERT_NE(c.Last("userReview"), nullptr) << LastError(c);
    // The second comes too soon after the first.
    const std::size_t errors_before = c.errors.size();
    // Apart from its timing this review is valid, so the wait is the only ground for refusing it.
    c.Send("userReview", {{"msg", at_limit}, {"rating", 3}});
    h.Drain();
    ASSERT_EQ(c.errors.size(), errors_before + 1);
    EXPECT_NE(LastError(c).find("Please wait"), std::string::npos);

    const auto stored = Reviews(h);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].rating, 5);
    EXPECT_EQ(stored[0].message, "Great game, thanks! [31m");
    EXPECT_EQ(stored[0].player, c.id);

    // Another player is not held back by the first one's limit; without a limit both of theirs count.
    h.settings.feedback_interval_seconds = 0;
    // The settings are copied with the interval at 0, and both reviews are sent before the server
    // gets to answer either of them.
    Harness free(h.settings, other_db.target);
    ScriptedClient& d = Guest(free, "chatty");
    d.Send("userReview", {{"msg", at_limit}, {"rating", 3}});
    d.Send("userReview", {{"msg", "again"}, {"rating", 1}});
    free.Drain();
    // The first of the two has 999 letters and one two-byte character: 1001 bytes but 1000
    // characters, so the limit must be counted in characters.
    EXPECT_EQ(d.Count("userReview"), 2) << LastError(d);
    EXPECT_EQ(Reviews(free).size(), 2u);
}

TEST(Feedback, TheOperatorCommandListsTheStoredReviews) {
    // The process id in the name keeps test runs at the same time out of each other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("servergame-feedback-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The command is later given the directory only, so the database must have the file name
        // it looks for there. The harness is gone by then, and the review has to be read from the
        // file.
        Harness h(VariantSettings(), (dir / "spades.db").string());
        ScriptedClient& c = Guest(h, "lister");
        c.Send("userReview", {{"msg", "Love the mirror tables"}, {"rating", 4}});
        h.Drain();
        ASSERT_EQ(c.Count("userReview"), 1) << LastError(c);
    }
    std::ostringstream out, err;
    EXPECT_EQ(ListFeedbackCommand(dir, out, err), 0) << err.str();
    // The newline is part of the match, so a plural "1 reviews" would not pass.
    EXPECT_NE(out.str().find("1 review\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("4/5  Love the mirror tables"), std::string::npos) << out.str();
    std::ostringstream none_out, none_err;
    // A directory without a database is reported on the error stream with exit code 1, not shown
    // as an empty list.
    EXPECT_EQ(ListFeedbackCommand(dir / "missing", none_out, none_err), 1);
    EXPECT_NE(none_err.str().find("no accounts database"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST_P(FeedbackStore, TheShareBonusIsPaidOncePerAccountThroughTheLedger) {
    const auto db = testing_backends::NewTestDatabase(GetParam());
    SKIP_WITHOUT_DATABASE(db);
    Harness h(VariantSettings(), db.target);
    ScriptedClient& c = Guest(h, "sharer");
    const std::int64_t before = h.Chips(c);
    c.Send("CFSB", Json::object());
    h.Drain();
    ASSERT_NE(c.Last("CFSB"), nullptr) << LastError(c);
    // The answer carries the amount paid, while a separate UC message carries the new balance.
    EXPECT_EQ((*c.Last("CFSB"))["data"]["bonus"], h.settings.share_bonus_chips);
    EXPECT_EQ((*c.Last("UC"))["data"]["chips"], before + h.settings.share_bonus_chips);
    // Two more requests go out back to back, so the second is sent before the first has been
    // answered. A repeat is not an error: it is answered with a bonus of 0.
    c.Send("CFSB", Json::object());
    c.Send("CFSB", Json::object());
    h.Drain();
    EXPECT_EQ((*c.Last("CFSB"))["data"]["bonus"], 0);
    // Still the one from the first payment, since a bonus of 0 changes no balance and sends no UC.
    EXPECT_EQ(c.Count("UC"), 1);
    EXPECT_EQ(h.Chips(c), before + h.settings.share_bonus_chips);
    h.ExpectLedgerBalanced();
}

TEST(Feedback, ItsSettingsAreReadAndCheckedWithTheGamesOwn) {
    std::string error;
    // The values sit near the edges: a bonus of 0 and an interval of half a second are allowed,
    // while the list below refuses negative ones. A message limit of 0 is refused as well.
    const auto read = GameSettings::FromJson(Json{{"social_token_key", "a-longer-key"}, {"allow_unverified_social", true},
                                                  {"feedback_max_chars", 10}, {"feedback_interval_seconds", 0.5},
                                                  {"share_bonus_chips", 0}},
                                             false, &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->social_token_key, "a-longer-key");
    EXPECT_TRUE(read->allow_unverified_social);
    EXPECT_EQ(read->feedback_max_chars, 10);
    EXPECT_EQ(read->share_bonus_chips, 0);
    // Each object has a single wrong setting, so no refusal can be owed to another one.
    for (const Json& bad : {Json{{"social_token_key", "short"}}, Json{{"feedback_max_chars", 0}},
                            Json{{"share_bonus_chips", -5}}, Json{{"allow_unverified_social", "yes"}},
                            Json{{"feedback_interval_seconds", -1}}}) {
        EXPECT_FALSE(GameSettings::FromJson(bad, false, &error)) << bad.dump();
    }
}

TEST(SocialToken, OnlyAnUnexpiredTokenSignedForTheSameIdPasses) {
    const std::string key = "test-key-for-tokens";
    // The time is passed in and not read from a clock, so the expiry can be tested to the second.
    const std::int64_t now = 1'800'000'000;
    const std::string good = SignSocialToken(key, "fb-7", now + 60);
    EXPECT_EQ(VerifySocialToken(key, "fb-7", good, now), std::nullopt);
    std::string tampered = good;
    // The last character is replaced by one that is sure to differ: a 0 becomes a 1 and anything
    // else becomes a 0.
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    // A token is the version, the expiry and the signature, joined by dots. This one keeps the
    // good signature but claims a later expiry, so it passes only if the expiry is not part of
    // what is signed.
    const std::string later = "v1." + std::to_string(now + 9999) + good.substr(good.rfind('.'));
    struct Case {
        std::string key, id, token;
        std::int64_t now;
        SocialTokenError error;
    };
    // The good token also fails for another id and under another key, so both go into the
    // signature. The last row sets the time to the expiry itself: a token is valid before that
    // second and no longer in it.
    const Case cases[] = {
        {key, "fb-7", "", now, SocialTokenError::missing},
        {key, "fb-7", "v1.", now, SocialTokenError::malformed},
        {key, "fb-7", "v2." + good.substr(3), now, SocialTokenError::malformed},
        {key, "fb-7", "v1.soon.abcdef", now, SocialTokenError::malformed},
        {key, "fb-7", "v1.-5.abcdef", now, SocialTokenError::malformed},
        {key, "fb-7", std::string(300, 'v'), now, SocialTokenError::malformed},
        {key, "fb-7", tampered, now, SocialTokenError::bad_signature},
        {key, "fb-7", later, now, SocialTokenError::bad_signature},
        {key, "fb-8", good, now, SocialTokenError::bad_signature},
        {"another-key-entirely", "fb-7", good, now, SocialTokenError::bad_signature},
        {key, "fb-7", good, now + 60, SocialTokenError::expired},
    };
    for (const Case& c : cases) EXPECT_EQ(VerifySocialToken(c.key, c.id, c.token, c.now), c.error) << c.token;
}

TEST(SocialToken, TheSocialLoginNeedsAGoodTokenUnlessLocalPlayAllowsIt) {
    Harness h(VariantSettings());
    auto login = [&](const std::string& did, Json token) {
        ScriptedClient& c = h.AddClient(did, 3);
        Json data{{"un", "Sam"}, {"ue", "sam@example.org"}, {"fid", "fb-42"}, {"ult", "fb"}};
        // A null token leaves the field out altogether, which is a different request from one with
        // an empty or wrong value.
        if (!token.is_null()) data["fbToken"] = token;
        c.Send("GAME_LOGIN", data);
        h.Drain();
        return &c;
    };
    // The server checks expiry against the real time here, so the tokens are made relative to it.
    // 300 seconds leave ample room for a slow run.
    const std::int64_t now = std::time(nullptr);
    ScriptedClient* good = login("p1", SignSocialToken(h.settings.social_token_key, "fb-42", now + 300));
    ASSERT_NE(good->Last("GAME_LOGIN"), nullptr) << LastError(*good);
    EXPECT_EQ((*good->Last("GAME_LOGIN"))["data"]["fid"], "fb-42");
    struct Case {
        Json token;
        SocialTokenError error;
    };
    // A number in place of the token counts as missing. The fourth token is signed with the right
    // key but for another id, and the last one is correct except that it ran out a second ago.
    const Case refused[] = {
        {Json(), SocialTokenError::missing},
        {12, SocialTokenError::missing},
        {SignSocialToken("some-other-signing-key", "fb-42", now + 300), SocialTokenError::bad_signature},
        {SignSocialToken(h.settings.social_token_key, "fb-43", now + 300), SocialTokenError::bad_signature},
        {SignSocialToken(h.settings.social_token_key, "fb-42", now - 1), SocialTokenError::expired},
    };
    int n = 0;
    for (const Case& r : refused) {
        // Each attempt uses a new client, p10 to p14, so neither an earlier login nor an earlier
        // error can be taken for this one's result.
        ScriptedClient* c = login("p" + std::to_string(10 + n++), r.token);
        EXPECT_EQ(c->Last("GAME_LOGIN"), nullptr) << r.token.dump();
        EXPECT_EQ(LastError(*c), SocialTokenErrorText(r.error)) << r.token.dump();
    }

    GameSettings open = VariantSettings();
    // The same kind of login without a token is refused by the first harness and accepted by this
    // one, so this setting makes the difference.
    open.allow_unverified_social = true;
    Harness local(open);
    ScriptedClient& c = local.AddClient("p2", 3);
    c.Send("GAME_LOGIN", Json{{"un", "Sam"}, {"fid", "fb-42"}, {"ult", "fb"}});
    local.Drain();
    EXPECT_NE(c.Last("GAME_LOGIN"), nullptr) << LastError(c);
}

TEST_P(FeedbackStore, RefundedBootsAreAnnouncedAtTheNextLoginOnce) {
    testsupport::TempDir dir("servergame-push");
    // The database is put in a directory of the test's own and has to keep its contents over the
    // restarts below.
    const auto db = testing_backends::NewTestDatabase(GetParam(), (dir.Path() / "push.db").string());
    SKIP_WITHOUT_DATABASE(db);
    {
        Harness h(VariantSettings(), db.target);
        std::vector<ScriptedClient*> players;
        for (int i = 0; i < 4; ++i) {
            ScriptedClient& c = Guest(h, "r" + std::to_string(i));
            c.Join(100, 5);
            h.Drain();
            players.push_back(&c);
        }
        // Once a hand has been won the round is under way, so the boots are paid and the pot is
        // still open when the restart comes. That makes them due for a refund.
        ASSERT_TRUE(h.RunUntil([&] { return players[0]->Count("handWon") >= 1; }));
        h.Restart();
        // The first login must bring the notice and the second one must not: delivering it uses it
        // up.
        for (int round = 0; round < 2; ++round) {
            ScriptedClient& back = Guest(h, "r0");
            const Message* push = back.Last("push");
            if (round == 1) {
                EXPECT_EQ(push, nullptr) << "the notice came twice";
                break;
            }
            ASSERT_NE(push, nullptr);
            // notificationData is a string that holds JSON, so it needs a parse of its own.
            const Json notice = Json::parse((*push)["data"]["notificationData"].get<std::string>());
            EXPECT_EQ(notice["type"], "PLAY_REFUNDED");
            EXPECT_NE(notice["message"].get<std::string>().find("100 chips"), std::string::npos) << notice.dump();
        }
        // A restart with nothing refunded queues nothing new; a player who was away still has theirs.
        h.Restart();
        EXPECT_EQ(Guest(h, "r0").Last("push"), nullptr);
        // This player has not logged in since the first restart, and the notice has waited through
        // the second one.
        EXPECT_EQ(Guest(h, "r1").Count("push"), 1);

        // Two refunds of other nodes: one with a high id that commits first and is announced at the next
        // start, then one with a lower id that commits later (ids are handed out before commit). The start
        // after that still announces the second one, once.
        ScriptedClient& away = Guest(h, "r2");
        // Takes the notice of the first refund now, so that a push seen later can only be about
        // the row added below. The login of r3 further down does the same for that player.
        EXPECT_EQ(away.Count("push"), 1);
        const auto r2 = h.store->FindAccountByPublicId(away.id);
        const auto r3 = h.store->FindAccountByPublicId(Guest(h, "r3").id);
        ASSERT_TRUE(r2 && r3);
        std::int64_t top = 0;
        // Writes a refund straight into the ledger under a chosen id, as another node would have,
        // without the store of this server taking part.
        auto refund_row = [&](std::int64_t id, std::int64_t account, std::int64_t amount) {
            return h.store->WithDb([&](sql::Db& db) {
                sql::Statement row(db, "INSERT INTO ledger(id, kind, account_id, amount, reason, created)"
                                       " VALUES(?, 'refund', ?, ?, 'refund of another node', 0)");
                row.Bind(1, id).Bind(2, account).Bind(3, amount);
                return row.Run();
            });
        };
        ASSERT_TRUE(h.store->WithDb([&](sql::Db& db) {
            sql::Statement max(db, "SELECT MAX(id) FROM ledger");
            if (!max.Row()) return false;
            top = max.Int(0);
            return true;
        }));
        // If the highest id were 40, this row would get 140 and the next one 90. A start that
        // remembered only the highest id it had announced would stand at 140 and pass over 90 for
        // good.
        ASSERT_TRUE(refund_row(top + 100, r3->id, 300));
        h.Restart();
        // Added after the restart that announced the higher id, so the next start is the first
        // that can see it.
        ASSERT_TRUE(refund_row(top + 50, r2->id, 250));
        h.Restart();
        for (int round = 0; round < 2; ++round) {
            // The first login must bring the 250 chips of the late row, and the second must bring
            // nothing.
            ScriptedClient& late = Guest(h, "r2");
            const Message* push = late.Last("push");
            if (round == 1) {
                EXPECT_EQ(push, nullptr) << "the late refund was announced twice";
                break;
            }
            ASSERT_NE(push, nullptr) << "the late refund was never announced";
            EXPECT_NE((*push)["data"]["notificationData"].get<std::string>().find("250 chips"), std::string::npos);
        }
    }
}

// Only the TEST_P cases run once per backend; the plain TEST cases in the Feedback and SocialToken
// suites run once.
INSTANTIATE_STORE_BACKENDS(FeedbackStore);

}  // namespace
}  // namespace server::test
