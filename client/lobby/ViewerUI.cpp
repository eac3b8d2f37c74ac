/*
 * Keeps the names of a table's watchers and shows them in a sliding panel. A server reply first
 * replaces spectatorList; only then may InitUI rebuild the rows from it and start the animation,
 * so a background refresh changes the count but not the rows on screen. The scale doubles as the
 * open flag, and resetTap holds off button clicks while an animation runs. The nodes are built
 * once on attaching; opening and closing only move, fade and rescale them.
 */
#include "client/lobby/ViewerUI.h"

#include <algorithm>

#include "client/ads/AdsManager.h"
#include "client/core/Dispatcher.h"
#include "client/core/GS.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/LobbyWidgets.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {

namespace {
constexpr float kPanelWidth = 380.0f;
constexpr float kPanelHeight = 560.0f;
constexpr float kListWidth = 330.0f;
constexpr float kListHeight = 400.0f;
}  // namespace

ViewerUI* ViewerUI::Inst = nullptr;

// The flag is held by reference and written back later, so its owner must outlive this node.
ViewerUI::ViewerUI(bool& backgroundCall) : backgroundCall_(backgroundCall) { size = {engine::kReferenceWidth, engine::kReferenceHeight}; }

ViewerUI::~ViewerUI() {
    // The registered lambdas capture this, so they are dropped before the rest of the node goes.
    subs_.Clear();
    if (Inst == this) Inst = nullptr;
}

void ViewerUI::OnAttached() {
    Inst = this;
    scale = {0, 0, 0};
    _UI = &AddChild("_UI");
    _UI->size = size;
    lobby::MakeBlur(*_UI);
    panelRect = &lobby::MakePanel(*_UI, "panelRect", {kPanelWidth, kPanelHeight}, "Viewers", 235, {300, 50}, 32);
    panelRect->position = {engine::kReferenceWidth / 2.0f + kPanelWidth / 2.0f, 0, 0};   // off the right edge
    panelRectRef = &_UI->AddChild("panelRectRef");
    // The resting centre lies 190 + 20 units inside the right edge, leaving a 20 unit gap beside
    // the panel. From its hidden place, 190 units outside, the panel travels 400 units.
    panelRectRef->position = {engine::kReferenceWidth / 2.0f - kPanelWidth / 2.0f - 20.0f, 0, 0};
    lobby::MakeButton(*panelRect, "close", "X", {160, 250}, {52, 52}, engine::Color::FromRgba8(180, 40, 40), [this] { OnUIBtnClick("close"); },
                      "icon-close");
    engine::Node& scroller = panelRect->AddChild("scroller");
    scroller.position = {0, -20, 0};
    scroller.size = {kListWidth, kListHeight};
    auto& list = scroller.AddScrollList();
    list.axis = engine::ScrollAxis::Vertical;
    viewerParent = list.content;
    viewerParent->size = {kListWidth, 0};
    ErrorText = &lobby::MakeText(*panelRect, "ErrorText", "Nobody is watching this table.", {0, 0}, {320, 80}, 24);
    ErrorText->SetActive(false);

    if (Dispatcher::Inst) {
        subs_ += Dispatcher::Inst->Register("WatchingModeUserList", [this](const JSONObject& message) {
            // A message that is no object or has no "data" passes on a null value, which the
            // handler treats as an empty list.
            const auto it = message.is_object() ? message.find("data") : message.end();
            WatchingModeUserList(it == message.end() ? JSONObject() : *it);
        });
    }
    if (UIRegistry::Inst) {
        subs_ += UIRegistry::Inst->Add(UIEntry{.name = "ViewerUI",
                                               .kind = UIKind::Popup,
                                               .isOpen = [this] { return IsOpen(); },
                                               .click = [this](const std::string& b) { OnUIBtnClick(b); },
                                               .state = [this] { return AutomationState(); }});
    }
}

void ViewerUI::WatchingModeUserList(const JSONObject& data) {
    // Cleared before the type check, so a reply without an array empties the list. An entry
    // without a name still adds an empty string, which keeps the viewer count equal to the array's
    // length.
    spectatorList.clear();
    if (data.is_array()) {
        for (const JSONObject& entry : data) spectatorList.push_back(GS::checkSTRINGParseAndGetValue(entry, "userName", ""));
    }
    // The flag is tested before it is cleared and covers one reply: the next one opens the panel
    // unless the table sets it again.
    if (!backgroundCall_) InitUI();
    backgroundCall_ = false;
}

void ViewerUI::InitUI() {
    scale = engine::Vec3::One();
    // Recorded on the first opening only, while the panel is still off screen. On a later call it
    // may be in view or in motion, and closing would then slide it to the wrong place.
    if (!isOriginal) {
        originalPos = panelRect->position;
        refPos = panelRectRef->position;
        isOriginal = true;
    }
    if (GS::Inst) GS::Inst->PlaySFX(5);
    OpenViewerPanel();
    _UI->alpha = 0.0f;
    engine::Tween::Fade(_UI->Handle(), 1.0f, kOpenSeconds).SetEase(engine::Ease::OutExpo);
    engine::Tween::Move(panelRect->Handle(), refPos, kOpenSeconds);
    resetTap = true;
    engine::After(*this, kOpenSeconds, [this] { resetTap = false; });
}

void ViewerUI::OpenViewerPanel() {
    viewerParent->DestroyChildren();
    // Rows hang down from the content's top edge: three names have their centres at -25, -75 and
    // -125, and the content is 150 high.
    float y = -kRowHeight / 2.0f;
    for (std::size_t i = 0; i < spectatorList.size(); ++i) {
        engine::Node& row = viewerParent->AddChild("row" + std::to_string(i));
        row.position = {kListWidth / 2.0f, y, 0};
        row.size = {kListWidth - 10.0f, kRowHeight - 6.0f};
        row.AddImage().tint = engine::Color{1.0f, 1.0f, 1.0f, 0.12f};
        // Names are up to 32 characters: long ones get a smaller font so that they fit the row.
        const std::string& name = spectatorList[i];
        // Up to 18 bytes keep size 22; 24 give 396 / 24 = 16.5; from 29 on the lower limit of 14
        // holds. Counting an empty name as 1 avoids a division by zero.
        const float font = std::clamp(22.0f * 18.0f / static_cast<float>(std::max<std::size_t>(name.size(), 1)), 14.0f, 22.0f);
        engine::Node& label = lobby::MakeText(row, "text", name, {0, 0}, {kListWidth - 30.0f, kRowHeight - 10.0f}, font,
                                              engine::TextAlign::Left);
        label.GetText()->wrap = engine::TextWrap::None;
        row.SetActive(true);
        y -= kRowHeight;
    }
    viewerParent->size = {kListWidth, static_cast<float>(spectatorList.size()) * kRowHeight};
    if (auto* list = viewerParent->Parent() ? viewerParent->Parent()->GetScrollList() : nullptr) list->Refresh();
    ErrorText->SetActive(spectatorList.empty());
}

void ViewerUI::OnUIBtnClick(const std::string& name) {
    if (resetTap) return;
    if (GS::Inst) GS::Inst->PlaySFX(0);
    if (name == "close") CloseUI();
}

void ViewerUI::CloseUI() {
    // Scale is only ever set to 0 or 1 here, so the exact comparison holds. Passing it also means
    // InitUI has run and originalPos is valid.
    if (scale.x != 1.0f) return;
    if (GS::Inst) GS::Inst->PlaySFX(6);
    if (AdsManager::Inst) AdsManager::Inst->NETWORKA_BannerVisibility(true, false);
    resetTap = true;
    engine::After(*this, kCloseSeconds, [this] { resetTap = false; });
    engine::Tween::Move(panelRect->Handle(), originalPos, kCloseSeconds);
    // Scale drops to 0 only when the fade ends; dropping it at once would hide the slide. IsOpen
    // therefore stays true during closing.
    engine::Tween::Fade(_UI->Handle(), 0.0f, kCloseSeconds).SetEase(engine::Ease::OutExpo).OnComplete([this] { scale = {0, 0, 0}; });
}

JSONObject ViewerUI::AutomationState() const {
    JSONObject names = JSONObject::array();
    for (const std::string& name : spectatorList) names.push_back(name);
    return JSONObject{{"open", IsOpen()}, {"count", totalcurrentViewer()}, {"list", std::move(names)}, {"emptyNotice", ErrorText->Active()}};
}

}  // namespace client
