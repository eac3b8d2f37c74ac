#pragma once
// The device's toasts and one-button dialogs drawn in the scene, above everything else.
//
// A toast is the platform's look: a rounded dark strip near the bottom with white text, fading in, held
// for its length (2 s, or 3.5 s for the long code 1) and fading out; toasts shown while one is up wait
// their turn, a few at most (the oldest waiting one gives way). It never catches the pointer. Toasts run
// on the real clock, so they come and go while the game's time scale is 0.
//
// A dialog is modal: a dimmer, a panel with the title, the message and the one button. The button closes
// it through Device::PressDialogButton (which calls the caller's callback); a dialog stacked under it then
// shows. Automation clicks it as "DeviceDialog" with the button "ok".

#include <deque>
#include <string>

#include "engine/core/Broadcast.h"
#include "engine/core/Device.h"
#include "engine/core/Node.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {

class DeviceOverlays {
public:
    static constexpr double kFadeSeconds = 0.25;
    static constexpr std::size_t kMaxWaiting = 3;
    static constexpr float kToastY = -240.0f;          // the strip's centre, reference pixels

    DeviceOverlays(engine::Node& root, engine::Device& device);
    ~DeviceOverlays();
    DeviceOverlays(const DeviceOverlays&) = delete;
    DeviceOverlays& operator=(const DeviceOverlays&) = delete;

    bool ToastShown() const;
    std::string ShownToast() const;                    // "" when none
    std::size_t WaitingToasts() const { return waiting_.size(); }
    bool DialogShown() const;
    void PressDialogButton();                          // the shown dialog's button

    engine::Node& ToastNode() const { return *toast_; }
    engine::Node& DialogNode() const { return *dialog_; }

private:
    void Enqueue(const engine::Toast& toast);
    void ShowNext();
    void ShowTopDialog();

    engine::Device& device_;
    engine::Node* toast_ = nullptr;
    engine::Text* toastText_ = nullptr;
    engine::Node* dialog_ = nullptr;
    engine::Node* dialogPanel_ = nullptr;
    engine::Text* dialogTitle_ = nullptr;
    engine::Text* dialogMessage_ = nullptr;
    engine::Text* dialogButton_ = nullptr;
    std::deque<engine::Toast> waiting_;
    bool showing_ = false;
    engine::TimerHandle toastEnd_;
    engine::SubscriptionSet subs_;
    engine::Subscription registry_sub_;
};

}  // namespace client
