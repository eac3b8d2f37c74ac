#pragma once
// The alert box: one long-lived modal overlay with two panels.
//   message panel (bgAlert):       a text (Msg) and a "close" button; every server error and notice
//   confirmation panel (exitAlert): a question (ExitTxt) with "leave" and "close"; quits the game or
//                                   leaves the table
// Shown by scaling it to 1 (the background group fades in over 0.3 s), hidden by scaling it to 0.
//
// Buttons (OnAlertBtnClick; each press first plays interface sound 0):
//   "leave"  quit confirmation (its text contains "quit"): quits the application, sends nothing.
//            table exit: unless a leave went out less than 2 s ago (isTap), shows the loading overlay
//            for 10 s and sends "leaveTable" when the local player holds a seat, "leaveRoom" otherwise
//            (a spectator), with empty data. The alert stays until the server's answer closes it.
//   "close"  sound 5, the background fades out over 0.3 s, then CloseAlert.
// Timings count real time.

#include <functional>
#include <string>

#include "engine/core/Broadcast.h"
#include "engine/core/Task.h"

namespace engine {
class Node;
struct Text;
}  // namespace engine

namespace client {

class GS;

class AlertUI {
public:
    static AlertUI* Inst;   // set by the constructor, cleared by the destructor

    static constexpr const char* kExitText = "Are you sure?\nYou want to quit the game!";
    static constexpr const char* kTableExitText = "You will lose your entry fees! \n Are you sure you want to leave the table?";
    static constexpr double kFadeSeconds = 0.3;
    static constexpr double kTapGuardSeconds = 2.0;       // a second "leave" within this sends nothing
    static constexpr float kLeaveLoadingSeconds = 10.0f;

    // Builds the alert node "AlertUI" as the last child of `parent` and registers it in the UIRegistry.
    AlertUI(engine::Node& parent, GS& gs);
    ~AlertUI();
    AlertUI(const AlertUI&) = delete;
    AlertUI& operator=(const AlertUI&) = delete;

    void InitAlert(const std::string& msg);   // message panel with `msg`, then OpenAlert
    void InitExitAlert();                     // confirmation panel with kExitText, then OpenAlert
    void InitTableExitAlert();                // confirmation panel with kTableExitText, then OpenAlert
    void OpenAlert();                         // sound 5, scale 1, background alpha 0 -> 1 over 0.3 s
    void OnAlertBtnClick(const std::string& str);   // "leave", "close"; other names do nothing
    void CloseAlert();                        // background alpha 0, both panels inactive, scale 0

    bool isTap = false;                       // a leave request went out less than 2 s ago

    // Whether one of the table's seats holds the local player. The table sets it; unset counts as no
    // (the player is a spectator or there is no table), which sends "leaveRoom".
    std::function<bool()> isLocalPlayerSeated;

    bool IsShown() const;                     // scaled to 1
    bool MessageShown() const;                // the message panel is active
    bool ConfirmationShown() const;           // the confirmation panel is active
    std::string Msg() const;                  // the message panel's text
    std::string ExitTxt() const;              // the confirmation panel's text
    std::string ShownText() const;            // the active panel's text; "" when hidden
    engine::Node& GetNode() const { return *node_; }

    engine::Broadcast<const std::string&> OnOpened;   // the shown text, each time the alert opens

private:
    void ShowPanel(bool confirmation, const std::string& text);

    GS& gs_;
    engine::Node* node_;
    engine::Node* bgGroup_;
    engine::Node* bgAlert_;
    engine::Node* exitAlert_;
    engine::Text* msg_;
    engine::Text* exitTxt_;
    engine::TaskScope tasks_;
    engine::Subscription registry_sub_;
};

}  // namespace client
