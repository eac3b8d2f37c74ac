#pragma once
// The player-search popup: it covers the table while the server fills a public table, one slot per seat
// (a seated player's picture and name, or a strip of avatars under "Searching.." for a free seat), with
// an invite button and a way to give up the search.
//
// The table screen drives it; the popup never reads the table's widgets itself:
//
//   std::vector<SearchSeat> seats = ...;                          // every seat widget already on the table
//   PlayerSearching::Open(play_ui_node, gs._tableInfo._varient, seats);   // "GT" of a public table, <= 3 seated
//   if (auto* popup = PlayerSearching::Inst) popup->AddPlayer(seat);      // a seat widget was added ("JT")
//   if (auto* popup = PlayerSearching::Inst) popup->LeaveUser(pos);       // a seat widget was removed
//   if (auto* popup = PlayerSearching::Inst) popup->closeScreen();        // round timer started, table cleared
//
// Inst is the open popup; it is cleared as soon as the closing animation starts, so a new popup may be
// opened while the old one is still fading out. The popup is a child of `parent` and dies with it.
// Buttons: "invite" sends "buddyListForWatch" (the popup stays), "close" shows the loading overlay for
// 10 s, sends "leaveTable" and closes. Both go through GS::SocketHandler_OnSocketEmit.

#include <array>
#include <string>
#include <vector>

#include "client/core/Enums.h"
#include "client/lobby/LobbyPicture.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

// What the popup shows of one seated player.
struct SearchSeat {
    int posSeatIndex = 0;        // the seat's screen position 0..3: (si - own si) mod 4, 0 at the bottom
    std::string username;        // shown under the picture
    std::string profilePicUrl;   // picture reference as in PlayerDetail::profilePicUrl
    bool isRobo = false;         // a computer player: the reference names a robot picture
};

// One slot of the popup.
class PlayerSearchRend : public engine::Node {
public:
    PlayerSearchRend();
    void Init(const SearchSeat& seat);   // show a seated player: the default avatar until the picture is in
    void Leave();                        // show the slot as free again
    bool IsSearching() const;            // the slot shows the searching strip

    lobby::PictureWidget* profilePic = nullptr;   // picture of the seated player
    engine::Node* NameText = nullptr;    // "Searching.." while free
    engine::Node* SearchingObj = nullptr;   // the strip's container, shown while free

protected:
    void OnAttached() override;
};

// The avatar strip inside a free slot: 25 pictures (avatars 0..23, then 0 again so its end matches its
// start) that slide down `speed` reference pixels a frame and wrap from endPos back to startPos.
class SearchingMeterAnim : public engine::Node {
public:
    SearchingMeterAnim();
    engine::Node* MeterObj = nullptr;   // the moving container
    float speed = 4.0f;                 // reference pixels per frame (per frame, not per second)
    float startPos = 0.0f;              // local y where the strip starts
    float endPos = -1920.0f;            // local y where it wraps: 24 pictures of 80 px
    float y = 0.0f;                     // current position
    bool isStart = false;               // moving

protected:
    void OnAttached() override;

private:
    void Step();                        // one frame of movement
    bool was_active_ = true;
};

class PlayerSearching : public engine::Node {
public:
    static PlayerSearching* Inst;       // the open popup; null when none is open

    // Makes the popup under `parent` and runs the opening sequence: sound 5, the layout for `varient`
    // (solo or partner), the panel scales in and the background fades in over 0.5 s, the popup's own loop
    // starts and the global music is muted when music is on, then every seat in `seats` fills its slot.
    static PlayerSearching& Open(engine::Node& parent, Varient varient, const std::vector<SearchSeat>& seats);

    PlayerSearching();
    ~PlayerSearching() override;

    void AddPlayer(const SearchSeat& seat);    // fills the slot at seat.posSeatIndex (0..3; others ignored)
    void LeaveUser(int posSeatIndex);          // frees that slot
    void onBtnClick(const std::string& name);  // "invite", "close"; other names do nothing
    void closeScreen();                        // sound 6, the loop stops, fade and scale out, destroyed 0.5 s later

    bool IsSolo() const { return players == &soloPlayers; }
    bool Closing() const { return closing_; }
    const PlayerSearchRend* Slot(int posSeatIndex) const;   // null outside 0..3

    engine::Node* _blurBG = nullptr;           // dimming background
    engine::Node* popup = nullptr;             // the panel
    engine::Node* soloPlayerObj = nullptr;     // the four slots side by side (solo)
    engine::Node* partnerPlayerObj = nullptr;  // the four slots as two teams
    std::array<PlayerSearchRend*, 4> soloPlayers{};
    std::array<PlayerSearchRend*, 4> partnerPlayers{};
    std::array<PlayerSearchRend*, 4>* players = &partnerPlayers;   // the layout in use

protected:
    void OnAttached() override;

private:
    void Build();
    bool isAnim = false;                       // the opening or closing animation runs: buttons wait
    bool bg_sfx_playing_ = false;
    bool closing_ = false;
    engine::Subscription registry_sub_;
};

}  // namespace client
