#include <cstdlib>
#include <ctime>

#include "SocialFixture.h"
#include "client/social/ServerTime.h"
#include "engine/core/Input.h"

namespace socialtest {
namespace {

using client::social::BubbleSeconds;
using client::social::ChatHeight;

JSONObject Message(const std::string& user, const std::string& name, const std::string& text,
                   const std::string& time = "2024-05-01T10:20:30.000Z") {
    return {{"_id", "m-" + text.substr(0, 8)}, {"userId", user}, {"userName", name}, {"msg", text}, {"time", time}};
}

TEST(ChatMeasures, HeightRuleAndBubbleLifetimeCountCharacters) {
    const std::string emoji = "\xF0\x9F\x98\x80";
    std::string emoji35;
    for (int i = 0; i < 35; ++i) emoji35 += emoji;
    const struct {
        std::string msg;
        float height;
        double seconds;
    } cases[] = {
        {"", 45, 2},
        {std::string(19, 'a'), 45, 2},
        {std::string(20, 'a'), 45, 3},
        {std::string(34, 'a'), 45, 3},
        {std::string(35, 'a'), 65, 3},
        {std::string(70, 'a'), 85, 5},
        {emoji35, 65, 3},   // 35 characters, 140 bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChatHeight(c.msg), c.height) << c.msg.size();
        EXPECT_EQ(BubbleSeconds(c.msg), c.seconds) << c.msg.size();
        // Ordinary text keeps the rule's height on screen too.
        EXPECT_EQ(client::ChatCell::RowHeight(c.msg), c.height) << c.msg.size();
        EXPECT_EQ(client::ChatCell::BubbleHeight(c.msg), c.height) << c.msg.size();
    }
    const std::string sentence = "the quick brown fox jumps over the lazy dog, then naps in the sun for a while";
    EXPECT_EQ(client::ChatCell::RowHeight(sentence), ChatHeight(sentence));
    EXPECT_EQ(client::ChatCell::BubbleHeight(sentence), ChatHeight(sentence));
    EXPECT_EQ(client::ChatCell::BubbleFont(sentence), 13.0f);
    // Wide letters and emoji need more than the rule gives: a row grows instead of letting them spill,
    // a bubble keeps the rule's height with smaller text.
    std::string emoji200;
    for (int i = 0; i < 200; ++i) emoji200 += emoji;
    for (const std::string& wide : {std::string(200, 'W'), emoji200}) {
        EXPECT_GT(client::ChatCell::RowHeight(wide), ChatHeight(wide) + 20);
        EXPECT_EQ(client::ChatCell::BubbleHeight(wide), ChatHeight(wide));
        EXPECT_LT(client::ChatCell::BubbleFont(wide), 13.0f);
    }
}

// Sets the process time zone for one test and puts the old one back.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        had_ = std::getenv("TZ") != nullptr;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (had_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

TEST(ChatStamps, UtcStampsReadByPositionAndShownInLocalTimeAcrossTheDateLine) {
    using client::social::LocalDateTime;
    using client::social::ReadServerStamp;
    const auto now = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365));
    {
        ZoneGuard zone("IST-5:30");   // UTC+5:30
        EXPECT_EQ(LocalDateTime(ReadServerStamp("2024-12-31T20:00:00.000Z", now)), "01/01/2025 01:30");
        EXPECT_EQ(LocalDateTime(ReadServerStamp("2024-02-28T18:31:59Z", now)), "29/02/2024 00:01");
    }
    {
        ZoneGuard zone("PST+8");      // UTC-8
        EXPECT_EQ(LocalDateTime(ReadServerStamp("2025-01-01T03:00:00.000Z", now)), "31/12/2024 19:00");
        // Characters after position 18 are ignored, whatever they say.
        EXPECT_EQ(LocalDateTime(ReadServerStamp("2025-01-01T03:00:00+99:99", now)), "31/12/2024 19:00");
    }
    // Anything else reads as now.
    for (const char* bad : {"", "2024-05-01", "2024-05-01T10:2x:30Z", "2024-13-01T10:20:30Z", "2023-02-29T10:20:30Z",
                            "2024-05-01T25:00:00Z", "yyyy-mm-ddThh:mm:ssZ"}) {
        EXPECT_EQ(ReadServerStamp(bad, now), now) << bad;
    }
}

class ChatTest : public SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        SeatFour(0);
        Advance(2.0);
        connection.Clear();
    }
    void Tap() {
        play->OnUIClick("chat");
        Advance(0.1);
    }
    // A click that waits out the panel's animation first.
    void Click(const std::string& button) {
        Advance(0.6);
        chat->OnUIBtnClick(button);
        Advance(0.6);
    }
};

TEST_F(ChatTest, FirstTapAsksForTheHistoryAndAnEmptyReplyShowsTheNotice) {
    Tap();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"chatHistory"}));
    EXPECT_EQ(LastSentData(), (OrderedJSON{{"lastId", ""}}));
    EXPECT_TRUE(Loading());
    EXPECT_FALSE(chat->IsOpen());
    Send("chatHistory", JSONObject::array());
    Advance(0.6);
    EXPECT_FALSE(Loading());
    EXPECT_TRUE(chat->IsOpen());
    EXPECT_TRUE(chat->ErrorMsgText->Active());
    EXPECT_FALSE(chat->scoller->Active());
    // A message while the panel is open takes the notice's place.
    Send("sendMsg", Message("robot-1", "Ben", "hi all"));
    EXPECT_FALSE(chat->ErrorMsgText->Active());
    EXPECT_TRUE(chat->scoller->Active());
    Click("close");
    EXPECT_FALSE(chat->IsOpen());

    // Any message held: the next tap opens the panel at once.
    connection.Clear();
    Tap();
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(chat->IsOpen());
    EXPECT_FALSE(chat->ErrorMsgText->Active());
    EXPECT_TRUE(chat->scoller->Active());
}

TEST_F(ChatTest, HistoryRepliesAreListedOldestFirstAndANewTableEmptiesThem) {
    Tap();
    // The server sends the newest first.
    JSONObject history = JSONObject::array();
    for (const char* text : {"third", "second", "first"}) history.push_back(Message("robot-2", "Cat", text));
    Send("chatHistory", history);
    ASSERT_EQ(chat->Count(), 3);
    EXPECT_EQ(chat->Detail(0).msg, "first");
    EXPECT_EQ(chat->Detail(2).msg, "third");
    EXPECT_EQ(chat->Bubbles().size(), 3u);   // every added message gets a bubble

    // A message that arrived live while the history was on its way is listed once.
    Send("sendMsg", Message("robot-2", "Cat", "fourth"));
    Send("chatHistory", JSONObject::array({Message("robot-2", "Cat", "fourth"), Message("robot-2", "Cat", "third")}));
    EXPECT_EQ(chat->Count(), 4);

    SeatFour(1);
    EXPECT_EQ(chat->Count(), 0);
    EXPECT_TRUE(chat->chatList.empty());
}

TEST_F(ChatTest, RowsUseTheLayoutOfTheirSenderAndTheListRecyclesItsRows) {
    Send("sendMsg", Message("robot-3", "Dan", "from Dan"));
    Send("sendMsg", Message(tabletest::kMe, "Riley", "from me"));
    Send("sendMsg", JSONObject{{"userId", "robot-1"}});   // no text, no name, no time
    const JSONObject state = chat->AutomationState();
    ASSERT_EQ(state["rows"].size(), 3u);
    EXPECT_EQ(state["rows"][0]["own"], false);
    EXPECT_EQ(state["rows"][1]["own"], true);
    EXPECT_EQ(state["rows"][2]["text"], "hello");
    EXPECT_EQ(state["rows"][2]["name"], "you");

    // The cells: layout 0 for another player, 1 for the local one, with the time then the name.
    std::vector<client::ChatCell*> cells;
    for (std::size_t i = 0; i < chat->infinityScroll->GetScrollList()->content->ChildCount(); ++i) {
        auto* cell = dynamic_cast<client::ChatCell*>(&chat->infinityScroll->GetScrollList()->content->Child(i));
        if (cell && cell->Active()) cells.push_back(cell);
    }
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0]->ActiveLayout(), 0);
    EXPECT_EQ(cells[1]->ActiveLayout(), 1);
    const std::string own_name = cells[1]->cellArr[1].cellNameTxt->GetText()->text;
    EXPECT_EQ(own_name.substr(own_name.size() - 5), "  You");
    const std::string other_name = cells[0]->cellArr[0].cellNameTxt->GetText()->text;
    EXPECT_EQ(other_name.substr(other_name.size() - 5), "  Dan");
    EXPECT_EQ(cells[0]->cellArr[0].cellTxt->GetText()->text, "from Dan");

    // Sixty messages, 70 characters each (85 high): only a view's worth of rows is ever made.
    for (int i = 0; i < 60; ++i) Send("sendMsg", Message("robot-2", "Cat", std::to_string(i) + std::string(68, '.')));
    EXPECT_EQ(chat->Count(), 63);
    const std::size_t made = chat->infinityScroll->GetScrollList()->content->ChildCount();
    EXPECT_LT(made, 10u);
    chat->infinityScroll->GetScrollList()->SetScroll({0, 0});   // the bottom
    const JSONObject shown = chat->AutomationState()["shownRows"];
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back()["row"], 62);
    EXPECT_EQ(chat->infinityScroll->GetScrollList()->content->ChildCount(), made);
}

TEST_F(ChatTest, BubblesStandBySeatsForTheirLifetimeAndWatchersGetNone) {
    Send("sendMsg", Message("robot-2", "Cat", std::string(70, 'x')));   // screen position 2
    Send("sendMsg", Message("robot-1", "Ben", "short"));                 // position 1
    Send("sendMsg", Message("watcher-9", "Zed", "I am only watching"));
    JSONObject bubbles = chat->BubbleState();
    ASSERT_EQ(bubbles.size(), 3u);
    EXPECT_EQ(bubbles[0]["position"], 2);
    EXPECT_EQ(bubbles[0]["layout"], 1);
    EXPECT_EQ(bubbles[0]["height"], 85);
    EXPECT_EQ(bubbles[1]["layout"], 0);
    EXPECT_EQ(bubbles[2]["visible"], false);
    EXPECT_EQ(chat->Count(), 3);   // the watcher's message is still listed
    const auto bubble_list = chat->Bubbles();
    // By its seat: the top seat's bubble stands to its left, the left seat's to its right.
    const engine::Vec2 top_seat = play->FindSeat(2)->WorldPosition(), top_bubble = bubble_list[0]->WorldPosition();
    EXPECT_LT(top_bubble.x, top_seat.x);
    EXPECT_NEAR(top_bubble.y, top_seat.y, 100.0f);
    EXPECT_GT(bubble_list[1]->WorldPosition().x, play->FindSeat(1)->WorldPosition().x);

    Advance(2.1);   // the two short ones (2 s) are gone
    EXPECT_EQ(chat->BubbleState().size(), 1u);
    Advance(2.7);   // 4.8 s: the long one still stands
    ASSERT_EQ(chat->BubbleState().size(), 1u);
    EXPECT_EQ(chat->BubbleState()[0]["position"], 2);
    Advance(0.3);
    EXPECT_TRUE(chat->BubbleState().empty());
}

TEST_F(ChatTest, SendingTurnsLineBreaksIntoBlanksAndClosesAnEmptyInputDoesNothing) {
    Send("sendMsg", Message("robot-1", "Ben", "hi"));
    Tap();
    Advance(0.6);
    connection.Clear();
    chat->OnUIBtnClick("send");
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(chat->IsOpen());

    engine::Input& in = input();
    ASSERT_TRUE(in.Focus(*chat->chatInputField));
    in.TypeText("first line\nsecond \xF0\x9F\x98\x80");
    chat->OnUIBtnClick("send");
    ASSERT_EQ(Sent(), (std::vector<std::string>{"sendMsg"}));
    EXPECT_EQ(LastSentData(), (OrderedJSON{{"msg", "first line second \xF0\x9F\x98\x80"}}));
    EXPECT_EQ(chat->chatInputField->GetTextField()->text, "");
    EXPECT_EQ(chat->Count(), 1);   // listed only when the server echoes it
    // Buttons wait for the closing animation.
    chat->OnUIBtnClick("close");
    Advance(0.6);
    EXPECT_FALSE(chat->IsOpen());
    const auto sounds = Sounds();
    EXPECT_TRUE(Has(sounds, "popup-close"));
}

}  // namespace
}  // namespace socialtest
