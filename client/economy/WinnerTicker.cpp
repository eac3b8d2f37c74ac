/*
 * Shows queued winners one card at a time in a self-renewing chain: FIRED builds a card, the
 * card's timer and tweens end in ReFired, and that schedules the next FIRED. isNotificationAlive
 * is set while a card is up, so extra calls to FIRED do nothing then. When FIRED returns because
 * the queue is empty or another screen is shown, it schedules nothing, and the chain resumes only
 * with another call to it.
 */
#include "client/economy/WinnerTicker.h"

#include "client/core/GS.h"
#include "client/economy/EconomyRules.h"
#include "client/lobby/LobbyWidgets.h"
#include "engine/core/Tween.h"

namespace client {

WinnerTicker* WinnerTicker::Inst = nullptr;

namespace {
constexpr engine::Vec2 kCardSize{600.0f, 48.0f};
}

NotificationDetail NotificationDetail::From(const JSONObject& obj, std::int64_t now) {
    NotificationDetail d;
    d.pp = GS::checkSTRINGParseAndGetValue(obj, "pp", "");
    d.message = GS::checkSTRINGParseAndGetValue(obj, "message", "empty");
    d.time = now;
    if (GS::HasKey(obj, "time")) {
        // The age is worked out against now, so an entry without a readable stamp has age 0 each
        // time it is shown.
        if (const auto stamp = economy::ParseUtcStamp(GS::checkSTRINGParseAndGetValue(obj, "time", ""))) d.time = *stamp;
    }
    return d;
}

NotificationCell::NotificationCell() { size = kCardSize; }

void NotificationCell::Init(const NotificationDetail& detail, engine::Vec2 ref, std::int64_t now, std::function<void()> gone) {
    auto& bg = AddImage();
    bg.picture = "panel-dark";
    bg.tint = engine::Color{1.0f, 1.0f, 1.0f, 0.92f};
    profileImgLoader = &AddChild<lobby::PictureWidget>("profileImgLoader", engine::Vec2{40, 40}, lobby::kDefaultAvatar);
    profileImgLoader->position = {-kCardSize.x / 2 + 28, 0, 0};
    msgTxt = &lobby::MakeText(*this, "msgTxt", detail.message, {-20, 0}, {400, 40}, 20, engine::TextAlign::Left);
    msgTxt->GetText()->wrap = engine::TextWrap::None;
    timeTxt = &lobby::MakeText(*this, "timeTxt", economy::AgeText(now - detail.time), {215, 0}, {150, 40}, 16,
                               engine::TextAlign::Right);
    timeTxt->GetText()->color = engine::Color::FromRgba8(255, 214, 90);
    lobby::ShowReference(*profileImgLoader, detail.pp, false);
    time = detail.time;
    // The current position becomes the point the card slides back to, so the caller must place the
    // cell before calling Init.
    sourcePos = position;
    engine::Tween::Move(Handle(), {ref.x, ref.y, 0}, kSlideSeconds);
    // The wait starts together with the slide-in, so of the 10 s the card rests for about 9.7. The
    // callback runs before Destroy, while the cell that holds it still exists.
    engine::After(*this, kShowSeconds, [this, gone = std::move(gone)] {
        engine::Tween::Move(Handle(), sourcePos, kSlideSeconds).OnComplete([this, gone] {
            if (gone) gone();
            Destroy();
        });
    });
}

WinnerTicker::WinnerTicker(engine::Node& parent, GS& gs, std::function<std::int64_t()> now) : gs_(gs), now_(std::move(now)) {
    Inst = this;
    notificationParent = &parent.AddChild("notificationParent");
    notificationParent->size = {engine::kReferenceWidth, 60};
    notificationParent->receives_pointer = false;
}

WinnerTicker::~WinnerTicker() {
    // The pending timer's callback uses this object, so it must not outlive it.
    next_.Cancel();
    if (Inst == this) Inst = nullptr;
}

// The new entry goes ahead of the waiting ones. If a card is up it waits for that one to leave; in
// the pause between two cards it is shown at once.
void WinnerTicker::ShowNotification(const JSONObject& data) {
    notificationList.push_front(data);
    FIRED();
}

void WinnerTicker::ShowNotificationArray(const JSONObject& dataArr) {
    if (!dataArr.is_array()) return;
    // Walking backwards keeps the array's order at the front: for [A, B, C] the pushes are C, B,
    // A, and the queue then starts A, B, C. The test before the decrement ends the unsigned count
    // at 0, also for an empty array.
    for (std::size_t i = dataArr.size(); i-- > 0;) notificationList.push_front(dataArr[i]);
    FIRED();
}

void WinnerTicker::FIRED() {
    for (;;) {
        if (notificationList.empty() || isNotificationAlive || gs_.currentState != UIState::Dashboard) return;
        const std::int64_t now = now_();
        const NotificationDetail detail = NotificationDetail::From(notificationList.front(), now);
        // An entry exactly 86400 s old is still shown; at 86401 s it is removed and the loop tries
        // the next. Each such pass shortens the queue, so the loop ends.
        if (now - detail.time > kMaxAgeSeconds) {
            notificationList.pop_front();
            continue;
        }
        auto& cell = notificationParent->AddChild<NotificationCell>("NotificationCell");
        // Half the card's width plus 20 puts the start just beyond the right edge of the reference
        // width, from where Init slides it in.
        cell.position = {engine::kReferenceWidth / 2 + kCardSize.x / 2 + 20, notificationRef.y, 0};
        cell.Init(detail, notificationRef, now, [this] { ReFired(); });
        current_ = cell.Handle();
        // Rotating instead of removing keeps the winners coming round; with a single entry the
        // same card returns after each pause.
        notificationList.push_back(notificationList.front());
        notificationList.pop_front();
        isNotificationAlive = true;
        return;
    }
}

void WinnerTicker::ReFired() {
    isNotificationAlive = false;
    // A timer left from an earlier round is dropped, so at most one FIRED is pending.
    next_.Cancel();
    next_ = engine::After(*notificationParent, kNextSeconds, [this] { FIRED(); });
}

NotificationCell* WinnerTicker::Current() const { return current_.As<NotificationCell>(); }

JSONObject WinnerTicker::AutomationState() const {
    JSONObject state{{"queued", notificationList.size()}, {"alive", isNotificationAlive}};
    // A cell already being destroyed is reported as no card, with null for both texts.
    if (const NotificationCell* cell = Current(); cell && !cell->Destroying()) {
        state["message"] = lobby::GetText(cell->msgTxt);
        state["age"] = lobby::GetText(cell->timeTxt);
    } else {
        state["message"] = nullptr;
        state["age"] = nullptr;
    }
    return state;
}

}  // namespace client
