#pragma once
// The table chat: the panel that slides in over the table with the table's messages in a recycling
// list, and the speech bubbles that pop up by the sender's seat.
//
// One panel belongs to the table screen for the whole run (ChatUI::Inst; hidden by scale 0, never
// destroyed). The server drives it through the rows of SocialRows.h:
//   "sendMsg"      RefreshScroll(data)                      one message (the sender's own echo included)
//   "chatHistory"  RefreshScroll(item) from the last to the first, then InitUI()
// The table's "chat" button calls OnChatButton(): the panel at once when messages are held, else the
// loading overlay and "chatHistory" {lastId ""}. A new table's data empties the history
// (ResetChatHistory). The text a player typed is drawn as plain text; nothing in it is read as markup.
//
// Sizes: a row or a bubble is ChatHeight(msg) units high (ServerTime.h), or taller when its text would
// not fit (wide letters, emoji: TextFit.h); a bubble lasts BubbleSeconds(msg) seconds. A bubble shows
// only for a sender who holds a seat.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "client/core/JSONObject.h"
#include "client/social/ServerTime.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

class PlayUI;

// One message as it is shown.
struct ChatCellDetail {
    std::string _id;                  // message id
    std::string userId;               // the sender's player id
    std::string msg = "hello";
    std::string userName = "you";
    social::TimePoint time;           // from the UTC "time"; the arrival time when missing or unreadable
    static ChatCellDetail FromJson(const JSONObject& message, social::TimePoint now);
};

// One of a cell's two layouts.
struct CHATOBJ {
    engine::Node* obj = nullptr;          // the layout's root
    engine::Node* cellTxt = nullptr;      // the message
    engine::Node* cellNameTxt = nullptr;  // "time  name" (rows only)
};

// A list row (layout 0: another player's message, 1: the local player's) or a speech bubble (layout 0
// for the seats at screen positions 0 and 1, layout 1 for 2 and 3).
class ChatCell : public engine::Node {
public:
    enum class Use { Row, Bubble };
    static constexpr float kRowWidth = 540.0f;
    static constexpr float kBubbleWidth = 200.0f;
    static float RowHeight(const std::string& msg);      // the height rule, or what the text needs
    static float BubbleHeight(const std::string& msg);
    static float BubbleFont(const std::string& msg);      // 13, smaller for long wide text

    explicit ChatCell(Use use);
    void ScrollCellIndex(int index);                 // a row: show message `index` of ChatUI::Inst
    void showCloudChat(const ChatCellDetail& message, PlayUI& play);   // a bubble: place, fill and time it

    std::array<CHATOBJ, 2> cellArr{};
    float preferredHeight = 45.0f;                   // the row layout element's preferred height
    int rowIndex = -1;                               // the message a row shows; -1 while unused
    int ActiveLayout() const;                        // 0, 1, or -1 when both are hidden
    std::string seatId;                              // a bubble: the sender's id
    int seatPosition = -1;                           // a bubble: the sender's screen position
    double expiresAt = 0;                            // a bubble: real-clock second it goes

protected:
    void OnAttached() override;

private:
    Use use_;
};

class ChatUI : public engine::Node {
public:
    static ChatUI* Inst;
    static constexpr double kAnimSeconds = 0.5;
    static constexpr int kMaxInputCharacters = 200;   // the server's own limit

    ChatUI(PlayUI& play);
    ~ChatUI() override;

    void ResetChatHistory();                         // chatList <- []
    void OnChatButton();                             // the table's "chat" button, after its tap sound
    void RefreshScroll(const JSONObject& message);   // add one message, with its bubble; a known `_id` is skipped
    void InitUI();                                   // open the panel
    void OnUIBtnClick(const std::string& name);      // "send", "close"
    void CloseUI();

    bool IsOpen() const { return scale.x == 1.0f; }
    const ChatCellDetail& Detail(int index) const { return details_[static_cast<std::size_t>(index)]; }
    int Count() const { return static_cast<int>(details_.size()); }
    std::vector<ChatCell*> Bubbles() const;          // the bubbles on screen, oldest first
    JSONObject AutomationState() const;              // "chat" (panel) and "bubbles" sections
    JSONObject BubbleState() const;

    JSONObject chatList = JSONObject::array();       // the table's messages, in the order added
    engine::Node* infinityScroll = nullptr;          // the recycling list's viewport
    engine::Node* chatInputField = nullptr;
    engine::Node* ErrorMsgText = nullptr;
    engine::Node* scoller = nullptr;
    engine::Node* _UI = nullptr;
    engine::Node* panelRect = nullptr;
    engine::Node* panelRectRef = nullptr;
    engine::Vec2 originalPos{};
    engine::Vec2 refPos{};
    bool isOriginal = false;
    bool resetTap = false;
    std::function<social::TimePoint()> now;          // the arrival time of a message without a stamp

protected:
    void OnAttached() override;

private:
    void Build();
    void SetRowCount(int count);                     // content height and offsets
    void Refill();                                   // the pool shows the rows in view
    void HoldTaps();                                 // resetTap for the animation's length

    PlayUI& play_;
    std::vector<ChatCellDetail> details_;
    std::vector<float> offsets_;                     // top of each row in the content
    std::vector<ChatCell*> pool_;
    engine::Node* bubbles_ = nullptr;                // the bubbles' parent on the table screen
    engine::SubscriptionSet subs_;
};

}  // namespace client
