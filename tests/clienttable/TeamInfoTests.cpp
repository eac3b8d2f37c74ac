// What partnership players read at a glance: team marking and figures, the turn's seconds on the ring,
// the last-trick peek, and partners side by side on the score card.

#include "TableFixture.h"

#include "client/table/SoloScoreUI.h"
#include "client/table/TeamInfo.h"

namespace tabletest {
namespace {

class TeamInfoTest : public TableTest {
protected:
    // Deals by calling DealingCard directly instead of sending "SDC", then gives the table 0.2 s
    // before the test goes on.
    void Start(int own, const std::string& variant = "normal") {
        Send("GT", Table(own, variant));
        play->DealingCard(Deal(own, kHand13)["s"], true, true);
        Advance(0.2);
    }
    // Partners sit opposite each other, so seats 0 and 2 share the first pair of figures and seats
    // 1 and 3 the second.
    JSONObject Points(int points_02, int bags_02, int points_13, int bags_13) {
        JSONObject list = JSONObject::array();
        for (int si = 0; si < 4; ++si) {
            const bool even = si % 2 == 0;
            list.push_back({{"si", si}, {"points", even ? points_02 : points_13}, {"bags", even ? bags_02 : bags_13},
                            {"total", {even ? points_02 : points_13}}});
        }
        return list;
    }
    // EXPECT_NE is used because ASSERT_NE cannot stand in a function that returns a value. The
    // test therefore runs on after a missing badge, and the conditional below keeps it from being
    // dereferenced.
    engine::Color BadgeOf(int si) {
        engine::Node* badge = play->FindSeat(si)->FindChild("teamBadge");
        EXPECT_NE(badge, nullptr) << si;
        return badge ? badge->GetImage()->tint : engine::Color{};
    }
};

TEST_F(TeamInfoTest, PartnersAreMarkedAndTheirTeamsScoresShow) {
    Start(1);   // the local player in seat 1 partners seat 3 (Dan)
    Send("soloroundResult", {{"userPoint", Points(50, 1, 62, 2)}, {"winner", false}, {"SCORECARD_TIMER", 1}});
    Send("selectedBid", {{"si", 1}, {"bid", 3}});
    Send("selectedBid", {{"si", 3}, {"bid", 2}});
    Advance(0.1);
    client::TeamInfo& teams = play->Teams();
    EXPECT_TRUE(teams.PanelShown());
    EXPECT_EQ(teams.TeamLine(0), "You & Dan | 62 pts  2 bags");
    EXPECT_EQ(teams.TeamLine(1), "Ava & Cat | 50 pts  1 bag");
    for (int si = 0; si < 4; ++si) {
        const engine::Color expected = si % 2 == 1 ? client::TeamInfo::kOwnTeam : client::TeamInfo::kOtherTeam;
        EXPECT_EQ(BadgeOf(si).r, expected.r) << si;
        EXPECT_EQ(BadgeOf(si).b, expected.b) << si;
    }
}

TEST_F(TeamInfoTest, SoloTablesShowNoTeams) {
    Start(0, "solo");
    Advance(0.1);
    EXPECT_FALSE(play->Teams().PanelShown());
    // A badge may be absent or merely hidden, so Active is asked only after the node has been
    // found.
    EXPECT_FALSE(play->FindSeat(2)->FindChild("teamBadge") && play->FindSeat(2)->FindChild("teamBadge")->Active());
}

TEST_F(TeamInfoTest, TheTurnRingCountsTheTurnsSeconds) {
    Start(0);
    // The seconds left are rounded up: 14.95 s shows "15", and 13.45 s, after 1.55 s in all, shows
    // "14". At 15.55 s the turn is over but the ring is still up, and it is hidden once 30 s have
    // passed.
    Send("UTS", {{"nt", 0}, {"turnTime", 15}});
    Advance(0.05);
    EXPECT_EQ(play->LocalSeat()->ringSecondsTxt->text, "15");
    Advance(1.5);
    EXPECT_EQ(play->LocalSeat()->ringSecondsTxt->text, "14");
    Advance(14.0);
    EXPECT_EQ(play->LocalSeat()->ringSecondsTxt->text, "0");   // the turn is over; it never counts below 0
    Advance(15.0);   // the ring itself spans the configuration's STT (30 s here)
    EXPECT_FALSE(play->LocalSeat()->turnRing->ActiveInHierarchy());
}

TEST_F(TeamInfoTest, APressOnTheTablePeeksAtTheLastTrickForAMoment) {
    Start(0);
    client::TeamInfo& teams = play->Teams();
    EXPECT_FALSE(teams.ShowLastTrick());   // no trick yet
    const std::pair<int, const char*> plays[] = {{1, "l-10"}, {2, "l-12"}, {3, "k-2"}};
    for (auto [si, card] : plays) Send("throwCard", {{"si", si}, {"card", card}});
    Send("UTS", {{"nt", 0}, {"turnTime", 15}});
    // The local card is put down first and the server's "throwCard" then confirms it, as in real
    // play. The trick must still count four cards, not five.
    play->FindHandCard("l-2")->ThrowCard();
    Send("throwCard", {{"si", 0}, {"card", "l-2"}});
    Send("handWon", {{"si", 3}, {"handWon", 1}});
    Advance(1.5);
    ASSERT_EQ(teams.LastTrick().size(), 4u);
    // Entries keep the order of play, so index 2 is the third card thrown, the k-2 from seat 3.
    // Its position is also 3 because the local player sits in seat 0.
    EXPECT_EQ(teams.LastTrick()[2].picture, "k-2");
    EXPECT_EQ(teams.LastTrick()[2].position, 3);

    // A press on the felt, where no card or button lies.
    input().PointerDown({-300.0f, -110.0f});
    // The pointer is up again before the check, so the peek has to last by its own timer and not
    // by holding the press.
    input().PointerUp({-300.0f, -110.0f});
    Advance(0.1);
    EXPECT_TRUE(teams.PeekShown());
    Advance(client::TeamInfo::kPeekSeconds);
    EXPECT_FALSE(teams.PeekShown());

    Send("SDC", Deal(0, kHand13, 2));   // a new round: nothing to peek at
    EXPECT_FALSE(teams.ShowLastTrick());
}

TEST_F(TeamInfoTest, TheScoreCardListsPartnersTogether) {
    Start(1);
    Send("soloroundResult", {{"userPoint", Points(50, 1, 62, 2)}, {"winner", false}, {"SCORECARD_TIMER", 3}});
    Advance(0.1);
    std::vector<std::pair<float, std::string>> rows;
    for (int i = 0; i < 4; ++i) {
        const engine::Node* line = play->soloScore->FindChild("line" + std::to_string(i));
        // Negating y makes the ascending sort start with the line of greatest y. The list then no
        // longer depends on which node number holds which player.
        rows.emplace_back(-line->position.y, line->FindChild("name")->GetText()->text);
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> names;
    for (const auto& [y, name] : rows) names.push_back(name);
    // Seen from seat 1, the local player and partner (seats 1 and 3) come first, then the other
    // pair, seats 2 and 0.
    EXPECT_EQ(names, (std::vector<std::string>{"Ben", "Dan", "Cat", "Ava"}));
}

}  // namespace
}  // namespace tabletest
