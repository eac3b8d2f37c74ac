/*
 * Builds two hidden node trees under the given root, one for toasts and one for dialogs, and fills
 * them from the device's broadcasts. A toast goes through Enqueue into waiting_, ShowNext takes it
 * out, and real-time timers lead back to ShowNext until the queue is empty; showing_ says whether
 * that chain is running. Dialogs are not queued here: ShowTopDialog reads the device's top dialog
 * again after each announcement and each button press. The button and the UI registry entry both
 * end in PressDialogButton.
 */
#include "client/core/DeviceOverlays.h"

#include <algorithm>

#include "client/core/UIRegistry.h"
#include "engine/core/Widgets.h"

namespace client {
namespace {

constexpr float kToastFont = 22.0f;
constexpr float kToastHeight = 48.0f;
constexpr float kToastMaxWidth = 900.0f;
constexpr float kToastMinWidth = 160.0f;

engine::Text& AddLabel(engine::Node& parent, const std::string& name, engine::Vec3 position, engine::Vec2 size,
                       float font, bool bold = false) {
    engine::Node& node = parent.AddChild(name);
    node.position = position;
    node.size = size;
    engine::Text& text = node.AddText();
    text.size = font;
    text.bold = bold;
    return text;
}

// The width a line of text takes at `font` size, near enough to size the strip around it (DejaVu Sans
// averages a little over half the font size per character); the drawer shrinks what is still too long.
float ApproxWidth(const std::string& text, float font) {
    // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
    // skipped, so a two-byte "é" counts once.
    std::size_t code_points = 0;
    for (unsigned char c : text) code_points += (c & 0xC0) != 0x80;
    return static_cast<float>(code_points) * font * 0.56f;
}

}  // namespace

DeviceOverlays::DeviceOverlays(engine::Node& root, engine::Device& device) : device_(device) {
    toast_ = &root.AddChild("toast");
    toast_->position = {0.0f, kToastY, 0.0f};
    toast_->size = {kToastMinWidth, kToastHeight};
    toast_->receives_pointer = false;
    engine::Image& strip = toast_->AddImage();
    strip.picture = "toast";
    strip.raycast_target = false;
    toastText_ = &AddLabel(*toast_, "text", {}, {kToastMaxWidth - 40.0f, kToastHeight - 8.0f}, kToastFont);
    // The strip has a fixed height, so the text must stay on one line.
    toastText_->wrap = engine::TextWrap::None;
    toast_->SetActive(false);

    dialog_ = &root.AddChild("dialog");
    dialog_->size = {engine::kReferenceWidth, engine::kReferenceHeight};
    engine::Image& dim = dialog_->AddImage();
    dim.tint = engine::Color{0.0f, 0.0f, 0.0f, 0.55f};   // swallows touches meant for what lies under it
    dialogPanel_ = &dialog_->AddChild("panel");
    dialogPanel_->size = {600.0f, 300.0f};
    dialogPanel_->AddImage().picture = "panel";
    dialogTitle_ = &AddLabel(*dialogPanel_, "title", {0.0f, 100.0f, 0.0f}, {540.0f, 44.0f}, 30.0f, true);
    dialogMessage_ = &AddLabel(*dialogPanel_, "message", {0.0f, 10.0f, 0.0f}, {540.0f, 120.0f}, 24.0f);
    engine::Node& button = dialogPanel_->AddChild("ok");
    button.position = {0.0f, -95.0f, 0.0f};
    button.size = {220.0f, 60.0f};
    engine::Image& face = button.AddImage();
    face.picture = "button-blue";
    button.AddButton().on_click = [this] { PressDialogButton(); };
    dialogButton_ = &AddLabel(button, "label", {}, {196.0f, 50.0f}, 24.0f);
    dialog_->SetActive(false);

    // Subscribed after both trees are built, because the handlers write straight into their nodes.
    subs_ += device_.OnToast().Subscribe([this](const engine::Toast& toast) { Enqueue(toast); });
    // The announced dialog is ignored on purpose of one source: what is drawn comes from
    // device_.TopDialog().
    subs_ += device_.OnDialog().Subscribe([this](const engine::Dialog&) { ShowTopDialog(); });
    if (UIRegistry::Inst) {
        registry_sub_ = UIRegistry::Inst->Add(UIEntry{
            .name = "DeviceDialog",
            .kind = UIKind::Overlay,
            .isOpen = [this] { return DialogShown(); },
            .click = [this](const std::string& b) { if (b == "ok") PressDialogButton(); },
            .state = [this] {
                const engine::Dialog* top = device_.TopDialog();
                return top ? JSONObject{{"title", top->title}, {"message", top->message}, {"button", top->button}}
                           : JSONObject::object();
            }});
    }
}

DeviceOverlays::~DeviceOverlays() {
    // The pending timer's callback captures this, so it must not fire once the object is gone.
    toastEnd_.Cancel();
    registry_sub_.Reset();
    subs_.Clear();
}

bool DeviceOverlays::ToastShown() const { return showing_; }

std::string DeviceOverlays::ShownToast() const { return showing_ ? toastText_->text : std::string(); }

bool DeviceOverlays::DialogShown() const { return dialog_->Active(); }

void DeviceOverlays::Enqueue(const engine::Toast& toast) {
    // Trimming before the push keeps the queue at kMaxWaiting or below. The toast on display has
    // already left the queue, so one shown and three waiting can exist together; a further one
    // drops the oldest of the three.
    if (waiting_.size() >= kMaxWaiting) waiting_.pop_front();
    waiting_.push_back(toast);
    if (!showing_) ShowNext();
}

void DeviceOverlays::ShowNext() {
    // An empty queue ends the chain. Clearing showing_ is what lets the next Enqueue start it
    // again.
    if (waiting_.empty()) {
        showing_ = false;
        toast_->SetActive(false);
        return;
    }
    // Copied, since pop_front destroys the queue's own element while its text and length are still
    // needed below.
    const engine::Toast toast = waiting_.front();
    waiting_.pop_front();
    showing_ = true;
    toastText_->text = toast.text;
    // Ten characters give 10 * 22 * 0.56 + 56 = 179.2. Five give 117.6 and are raised to 160; from
    // 69 characters on (906.08) the width stays at 900.
    toast_->size.x = std::clamp(ApproxWidth(toast.text, kToastFont) + 56.0f, kToastMinWidth, kToastMaxWidth);
    // Keeps 20 units free on each side of the label. The name must match the child made in the
    // constructor.
    toast_->FindChild("text")->size.x = toast_->size.x - 40.0f;
    toast_->SetActive(true);
    toast_->SetAsLastSibling();
    toast_->alpha = 0.0f;
    // A fade-out from the previous toast may still be running and would pull the alpha back down
    // against the new fade-in.
    engine::KillTweens(*toast_);
    engine::Tween::Fade(toast_->Handle(), 1.0f, kFadeSeconds).SetTime(engine::TimeBase::Real);
    // The hold counts from the start of the fade-in and leaves room for the fade-out: 2 s gives
    // 1.75 + 0.25. A toast of 0.3 s is held 0.25 s, so its fade-in has time to finish before the
    // fade-out starts.
    const double hold = std::max(toast.seconds - kFadeSeconds, kFadeSeconds);
    toastEnd_.Cancel();
    // toastEnd_ holds whichever stage is pending, first the hold and then the fade-out, so a
    // single Cancel stops the chain at either point.
    toastEnd_ = engine::After(*toast_, hold, [this] {
        engine::Tween::Fade(toast_->Handle(), 0.0f, kFadeSeconds).SetTime(engine::TimeBase::Real);
        toastEnd_ = engine::After(*toast_, kFadeSeconds, [this] { ShowNext(); }, engine::TimeBase::Real);
    }, engine::TimeBase::Real);
}

void DeviceOverlays::ShowTopDialog() {
    const engine::Dialog* top = device_.TopDialog();
    if (!top) {
        dialog_->SetActive(false);
        return;
    }
    dialogTitle_->text = top->title;
    dialogMessage_->text = top->message;
    // Only the drawn label gets the "OK" default; the registry's state still reports the empty
    // string.
    dialogButton_->text = top->button.empty() ? "OK" : top->button;
    dialog_->SetActive(true);
    dialog_->SetAsLastSibling();
    toast_->SetAsLastSibling();   // a toast still shows over a dialog, as on the platform
}

void DeviceOverlays::PressDialogButton() {
    // Automation can click while no dialog is up; the device is then left alone.
    if (!DialogShown()) return;
    device_.PressDialogButton();
    // Draws what the device now has on top, or hides the dialog node when nothing is left.
    ShowTopDialog();
}

}  // namespace client
