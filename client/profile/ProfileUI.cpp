/*
 * Shows one player's profile and, for the local player, lets the name and picture be changed.
 * OnAttached builds the widgets, Init fills them and starts the opening animation, and clicks
 * arrive by name from the buttons or from UIRegistry. A picked picture goes through
 * OnPicturePicked, TextureSetProfile and UploadProfile to the image server, and the name it
 * answers with is then sent over the socket. Widget visibility doubles as state: handlers check
 * whether a button is active before acting. Closing sets closing_ at once, which stops further
 * clicks while the fade runs, and CloseScreen then destroys the node.
 */
#include "client/profile/ProfileUI.h"

#include <limits>

#include <spdlog/spdlog.h>

#include "client/ads/AdsManager.h"
#include "client/core/ClientApp.h"
#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/DashboardUI.h"
#include "client/lobby/LobbyWidgets.h"
#include "client/profile/AvatarUI.h"
#include "client/profile/IMGLoader.h"
#include "client/profile/PictureService.h"
#include "client/profile/PictureUpload.h"
#include "client/profile/TextFit.h"
#include "client/table/PlayUI.h"
#include "engine/core/Device.h"
#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"
#include "engine/core/Pictures.h"

namespace client {
namespace {

using lobby::MakeButton;
using lobby::MakeText;

const engine::Color kYellow = engine::Color::FromRgba8(0xFF, 0xFF, 0x35);
const engine::Color kBlue = engine::Color::FromRgba8(28, 110, 170);
const engine::Color kGreen = engine::Color::FromRgba8(40, 140, 70);
const engine::Color kRed = engine::Color::FromRgba8(170, 50, 50);

// A statistics label: the prefix on the left, the value (its own node) in yellow on the right.
engine::Node& MakeStatistic(engine::Node& parent, const std::string& name, engine::Vec2 position) {
    engine::Node& label = MakeText(parent, name, "", position, {270, 38}, 22, engine::TextAlign::Left);
    engine::Node& value = MakeText(label, "value", "", {0, 0}, {270, 38}, 24, engine::TextAlign::Right);
    value.GetText()->color = kYellow;
    value.GetText()->bold = true;
    return label;
}

void SetStatistic(engine::Node* label, const std::string& prefix, const std::string& value) {
    if (!label) return;
    lobby::SetText(label, prefix);
    lobby::SetText(label->FindChild("value"), value);
}

bool AtTable() { return GS::Inst && GS::Inst->currentState == UIState::Play; }

}  // namespace

ProfileUI* ProfileUI::Inst = nullptr;

// Init has to follow, because the screen stays flattened to zero height until the opening
// animation it starts.
ProfileUI& ProfileUI::Open(engine::Node& parent) { return parent.AddChild<ProfileUI>("ProfileUI"); }

ProfileUI::ProfileUI() { size = {engine::kReferenceWidth, engine::kReferenceHeight}; }

ProfileUI::~ProfileUI() {
    // Compared first because CloseScreen may have cleared Inst already and a newer screen may have
    // taken it.
    if (Inst == this) Inst = nullptr;
    // The preview's registry entry belongs to this screen, so it is given back here even when the
    // upload failed.
    if (!preview_key_.empty() && PictureService::Inst) PictureService::Inst->Release(preview_key_);
}

// Gives a whole percentage with the fraction cut off: 7 of 9 is 700 / 9, shown as "77%". With 15
// of 10 the whole part gives 100 and the remainder 50, so "150%".
std::string ProfileUI::Calculaterate(long long got, long long from) {
    // A player without games gets "0%" instead of a division by zero.
    if (from == 0) return "0%";
    // 100 x got / from without overflowing 64 bits: the whole part and the remainder apart.
    const long long whole = got / from, rest = got % from;
    // Multiplying by 100 stays in integers while the remainder is at most a hundredth of the
    // 64-bit maximum; a larger one goes through long double.
    const long long part = rest <= std::numeric_limits<long long>::max() / 100
                               ? rest * 100 / from
                               : static_cast<long long>(static_cast<long double>(rest) * 100 / static_cast<long double>(from));
    return std::to_string(whole * 100 + part) + "%";
}

// One-string form of a statistic with rich-text tags, used for the automation state. On screen the
// prefix and value are separate nodes instead.
std::string ProfileUI::StatisticText(const std::string& prefix, const std::string& value) {
    return prefix + "<size=18><color=#FFFF35>" + value + "</color></size>";
}

// Fills the widget pointers that the other methods use mostly without null checks, so it must run
// before any of them. Buttons pass their action name to the same handlers that UIRegistry calls.
void ProfileUI::Build() {
    _blurBG = &AddChild("_blurBG");
    _blurBG->size = size;
    lobby::MakeBlur(*_blurBG);
    engine::Node& panel = lobby::MakePanel(*_blurBG, "panel", {960, 600}, "Profile", 255, {500, 56}, 38);
    MakeButton(panel, "close", "X", {432, 252}, {60, 60}, engine::Color::FromRgba8(180, 40, 40), [this] { OnUIBtnClick("close"); },
               "icon-close");

    profileImg = &panel.AddChild<IMGLoader>("profileImg", engine::Vec2{180, 180});
    profileImg->position = {-300, 110, 0};
    btnEditProfile = &MakeButton(panel, "btnEditProfile", "Change Picture", {-300, -40}, {250, 58}, kBlue,
                                 [this] { OnUIBtnClick("updatepicture"); });
    btnAvatar = &MakeButton(panel, "btnAvatar", "Avatars", {-300, -112}, {250, 58}, kGreen, [this] { OnUIBtnClick("avatar"); });

    txt_ProfileName = &MakeText(panel, "txt_ProfileName", "", {40, 180}, {380, 56}, 34, engine::TextAlign::Left);
    txt_ProfileName->GetText()->bold = true;
    // The name stays on one line; Init and SaveName pick a font size for the width instead of
    // wrapping.
    txt_ProfileName->GetText()->wrap = engine::TextWrap::None;
    nameField = &panel.AddChild("nameField");
    // Same place and size as txt_ProfileName, because the two are swapped when editing starts and
    // ends.
    nameField->position = {40, 180, 0};
    nameField->size = {380, 56};
    nameField->AddImage().picture = "panel-light";
    auto& field = nameField->AddTextField();
    field.max_length = 16;
    field.placeholder = "Your name";
    nameField->SetActive(false);
    editNameBtn = &MakeButton(panel, "editNameBtn", "Edit", {320, 180}, {130, 52}, kBlue, [this] { OnUIBtnClick("editname"); });
    // Save lies exactly over Edit and sends the same "editname"; the handler tells the cases apart
    // by the field's text and visibility.
    saveBtn = &MakeButton(panel, "saveBtn", "Save", {320, 180}, {130, 52}, kGreen, [this] { OnUIBtnClick("editname"); });
    saveBtn->SetActive(false);

    engine::Node& coin = panel.AddChild("coin");
    coin.position = {-140, 120, 0};
    coin.size = {44, 44};
    coin.AddImage().picture = "coin";
    txt_ProfileChips = &MakeText(panel, "txt_ProfileChips", "0", {60, 120}, {360, 48}, 30, engine::TextAlign::Left);
    txt_ProfileChips->GetText()->color = engine::Color::FromRgba8(255, 214, 90);
    _coinDeductParticle = &panel.AddChild("_coinDeductParticle");
    // Placed on the coin icon, so the particles seem to come out of it.
    _coinDeductParticle->position = {-140, 120, 0};
    _coinDeductParticle->size = {44, 44};
    _coinDeductParticle->AddParticles().rate = 30.0f;

    MakeText(panel, "partnerTitle", "Partner games", {-10, 60}, {270, 40}, 26, engine::TextAlign::Left).GetText()->bold = true;
    MakeText(panel, "soloTitle", "Solo games", {290, 60}, {270, 40}, 26, engine::TextAlign::Left).GetText()->bold = true;
    partner_gamesPlay_txt = &MakeStatistic(panel, "partner_gamesPlay_txt", {-10, 15});
    partner_gamesWon_txt = &MakeStatistic(panel, "partner_gamesWon_txt", {-10, -30});
    partner_success_txt = &MakeStatistic(panel, "partner_success_txt", {-10, -75});
    solo_gamesPlay_txt = &MakeStatistic(panel, "solo_gamesPlay_txt", {290, 15});
    solo_gamesWon_txt = &MakeStatistic(panel, "solo_gamesWon_txt", {290, -30});
    solo_success_txt = &MakeStatistic(panel, "solo_success_txt", {290, -75});

    addBuddyObj = &MakeButton(panel, "addBuddy", "Add Buddy", {140, -190}, {280, 62}, kGreen, [this] { OnUIBtnClick("addBuddy"); });
    removeBuddyObj =
        &MakeButton(panel, "removeBuddy", "Remove Buddy", {140, -190}, {280, 62}, kRed, [this] { OnUIBtnClick("removeBuddy"); });
    // Add and Remove share one position, so both start hidden and Init shows at most one of them.
    addBuddyObj->SetActive(false);
    removeBuddyObj->SetActive(false);

    // The picture popup.
    profileSelectionRect = &AddChild("profileSelectionRect");
    profileSelectionRect->size = size;
    lobby::MakeBlur(*profileSelectionRect);
    uploadProfilePopup = &lobby::MakePanel(*profileSelectionRect, "uploadProfilePopup", {660, 400}, "Profile Picture", 150,
                                           {500, 50}, 34);
    uploadProfilecloseBtn = &MakeButton(*uploadProfilePopup, "close", "X", {292, 162}, {56, 56}, engine::Color::FromRgba8(180, 40, 40),
                                        [this] { OnProfileOptionBtnClick("close"); }, "icon-close");
    sampleProfilePic = &uploadProfilePopup->AddChild("sampleProfilePic");
    sampleProfilePic->position = {-180, -20, 0};
    sampleProfilePic->size = {170, 170};
    sampleProfilePic->AddImage().picture = "avatar-default";
    // The index matters: 0 is the video button, 1 the camera and 2 the gallery, and Init and the
    // reward handler switch them by number.
    uploadBtns[0] = &MakeButton(*uploadProfilePopup, "watchad", "Watch Video", {110, 40}, {300, 62}, kGreen,
                                [this] { OnProfileOptionBtnClick("watchad"); });
    uploadBtns[1] = &MakeButton(*uploadProfilePopup, "camera", "Camera", {110, 20}, {300, 62}, kBlue,
                                [this] { OnProfileOptionBtnClick("camera"); });
    uploadBtns[2] = &MakeButton(*uploadProfilePopup, "gallery", "Gallery", {110, -60}, {300, 62}, kBlue,
                                [this] { OnProfileOptionBtnClick("gallery"); });
    // Overlaps the Gallery button's place, so it is hidden when the reward makes that button
    // appear.
    MakeText(*uploadProfilePopup, "hint", "Watch a short video to unlock a picture of your own.", {110, -40}, {300, 70}, 20)
        .SetActive(true);
    profileSelectionRect->SetActive(false);
}

void ProfileUI::OnAttached() {
    Inst = this;
    Build();
    // Flattened to zero height, so nothing of the panel shows before Init has filled it.
    _blurBG->scale = {1, 0, 1};
    if (UIRegistry::Inst) {
        // The callbacks capture this, so the registrations are held in subs_ with the screen. The
        // screen counts as closed from the moment closing_ is set, although the node lives on for
        // the 0.4 second fade.
        subs_ += UIRegistry::Inst->Add(UIEntry{.name = "ProfileUI",
                                               .kind = UIKind::Popup,
                                               .isOpen = [this] { return !closing_; },
                                               .click = [this](const std::string& b) { OnUIBtnClick(b); },
                                               .state = [this] { return AutomationState(); }});
        // The popup has an entry of its own so its button names, such as "close", do not mix with
        // the screen's. Its state is part of the screen's AutomationState.
        subs_ += UIRegistry::Inst->Add(UIEntry{.name = "ProfileUploadPopup",
                                               .kind = UIKind::Popup,
                                               .isOpen = [this] { return !closing_ && popup_shown_; },
                                               .click = [this](const std::string& b) { OnProfileOptionBtnClick(b); },
                                               .state = {}});
    }
    subs_ += DashboardUI::OnPlayerDataChanged().Subscribe([this] { RefreshChips(); });
}

// Can be called again on an open screen to refresh it: the values are replaced, while the opening
// animation is skipped by the check in OpenProfileScreen.
void ProfileUI::Init(const JSONObject& data) {
    if (!GS::Inst) return;
    GS& gs = *GS::Inst;
    gs.CustomeEvents("Profile");
    _id = GS::checkSTRINGParseAndGetValue(data, "_id", "");
    // The check for an empty id keeps data without one from matching a local player whose own id
    // is still empty.
    isLocalPlayer = !_id.empty() && _id == gs._myDetail._id;
    const std::string pp = GS::checkSTRINGParseAndGetValue(data, "pp", "");
    const bool robot = GS::checkBOOLParseAndGetValue(data, "isRobot", false);
    // 0 offers Add Buddy and 1 offers Remove Buddy; any other value shows neither.
    const int buddy = GS::checkINTParseAndGetValue(data, "if", 0);
    const long long chips = GS::checkLONGParseAndGetValue(data, "chips", 0);
    name_shown_ = GS::checkSTRINGParseAndGetValue(data, "userName", "");
    picture_ = pp;
    profileImg->LoadIMG(pp, robot);
    lobby::SetText(txt_ProfileName, name_shown_);
    txt_ProfileName->GetText()->size = FitFontSize(name_shown_, txt_ProfileName->size.x, 34);
    lobby::SetText(txt_ProfileChips, GS::FormatNumber(chips));
    // Takes the place of a missing or malformed section, so its counts read as 0. It is a named
    // local because the two references below may point to it until the function ends.
    const JSONObject none = JSONObject::object();
    const JSONObject& partner = GS::HasKey(data, "jokerStatus") && data["jokerStatus"].is_object() ? data["jokerStatus"] : none;
    const JSONObject& solo = GS::HasKey(data, "classicStatus") && data["classicStatus"].is_object() ? data["classicStatus"] : none;
    partner_gamePlayed = GS::checkLONGParseAndGetValue(partner, "gamePlayed", 0);
    partner_gameWon = GS::checkLONGParseAndGetValue(partner, "gameWon", 0);
    solo_gamePlayed = GS::checkLONGParseAndGetValue(solo, "gamePlayed", 0);
    solo_gameWon = GS::checkLONGParseAndGetValue(solo, "gameWon", 0);

    const bool guest = gs.session == GameSession::Guest;
    if (isLocalPlayer) {
        // Stored before the dashboard is updated, so the dashboard works from the new amount.
        gs._myDetail.chips = chips;
        if (DashboardUI::Inst) DashboardUI::Inst->DashboardDataUI();
        // Picture and avatar changes need a guest session on the dashboard, while the name can
        // also be edited in other states except Play.
        btnEditProfile->SetActive(guest && gs.currentState == UIState::Dashboard);
        btnAvatar->SetActive(guest && gs.currentState == UIState::Dashboard);
        editNameBtn->SetActive(gs.currentState != UIState::Play && guest);
        // Each Init for the local player locks the camera and gallery again; the video has to be
        // watched to bring them back.
        uploadBtns[0]->SetActive(true);
        uploadBtns[1]->SetActive(false);
        uploadBtns[2]->SetActive(false);
        addBuddyObj->SetActive(false);
        removeBuddyObj->SetActive(false);
    } else {
        btnEditProfile->SetActive(false);
        btnAvatar->SetActive(false);
        editNameBtn->SetActive(false);
        saveBtn->SetActive(false);
        const bool privateTable = PlayUI::Inst && !PlayUI::Inst->privateTableCode.empty() && AtTable();
        // At a private table the buddy buttons are left as they were, which on the first Init
        // means hidden from Build.
        if (!privateTable) {
            addBuddyObj->SetActive(buddy == 0);
            removeBuddyObj->SetActive(buddy == 1);
        }
    }
    // Starts the animation after the buttons have been set, so they do not switch while the panel
    // is opening.
    OpenProfileScreen(true);
    FillStatistics();
}

void ProfileUI::FillStatistics() {
    SetStatistic(partner_gamesPlay_txt, kPlayedPrefix, std::to_string(partner_gamePlayed));
    SetStatistic(partner_gamesWon_txt, kWonPrefix, std::to_string(partner_gameWon));
    SetStatistic(partner_success_txt, kRatePrefix, Calculaterate(partner_gameWon, partner_gamePlayed));
    SetStatistic(solo_gamesPlay_txt, kPlayedPrefix, std::to_string(solo_gamePlayed));
    SetStatistic(solo_gamesWon_txt, kWonPrefix, std::to_string(solo_gameWon));
    SetStatistic(solo_success_txt, kRatePrefix, Calculaterate(solo_gameWon, solo_gamePlayed));
}

void ProfileUI::OpenProfileScreen(bool isEnable) {
    GS* gs = GS::Inst;
    if (isEnable) {
        // A second opening call does nothing, and a closing screen cannot be turned back.
        if (closing_ || alpha_opened_) return;
        alpha_opened_ = true;
        if (gs) gs->PlaySFX(5);
        if (AdsManager::Inst) AdsManager::Inst->NETWORKA_BannerVisibility(false, false);
        _blurBG->scale = {1, 0, 1};
        _blurBG->alpha = 0.0f;
        engine::Tween::Scale(_blurBG->Handle(), 1.0f, 0.2);
        engine::Tween::Fade(_blurBG->Handle(), 1.0f, 0.4);
        return;
    }
    if (closing_) return;
    // Set before the animation starts, so a double click on close plays one sound and schedules
    // one CloseScreen.
    closing_ = true;
    if (gs) gs->PlaySFX(6);
    engine::Tween::ScaleY(_blurBG->Handle(), 0.0f, 0.2);
    engine::Tween::Fade(_blurBG->Handle(), 0.0f, 0.4);
    // Waits for the fade, the longer of the two animations; a shorter delay would cut it off.
    engine::After(*this, 0.4, [this] { CloseScreen(); });
}

void ProfileUI::CloseScreen() {
    // Cleared before the calls below, so whatever they run no longer finds this screen through
    // Inst.
    if (Inst == this) Inst = nullptr;
    if (AdsManager::Inst) {
        // Away from the table an interstitial may be shown by chance; at the table the banner call
        // made on opening is reversed instead, so play is not interrupted.
        if (!AtTable()) {
            AdsManager::Inst->showInterstitialAdWithChance(AdPolicy::kScreenClosedChance);
        } else {
            AdsManager::Inst->NETWORKA_BannerVisibility(true, false);
        }
    }
    if (DashboardUI::Inst) DashboardUI::Inst->DashboardDataUI();
    Destroy();
}

// The Save button's visibility is the edit state itself; there is no separate flag to keep in
// step.
bool ProfileUI::EditMode() const { return saveBtn->Active(); }

// Clicks can also come from UIRegistry, which does not depend on a button being visible, so the
// branches check that their button is active. An unknown name just plays the click sound.
void ProfileUI::OnUIBtnClick(const std::string& str) {
    if (closing_ || !GS::Inst) return;
    GS& gs = *GS::Inst;
    gs.PlaySFX(0);
    if (str == "addBuddy" || str == "removeBuddy") {
        if (str == "addBuddy" ? !addBuddyObj->Active() : !removeBuddyObj->Active()) return;
        // Hiding both buttons makes a repeated click stop at the check above, so one press sends
        // one request.
        addBuddyObj->SetActive(false);
        removeBuddyObj->SetActive(false);
        if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(10, "");
        gs.SocketHandler_OnSocketEmit(str, OrderedJSON{{"BuId", _id}});
    } else if (str == "updatepicture") {
        if (isLocalPlayer && btnEditProfile->Active()) OpenUploadProfile(true);
    } else if (str == "avatar") {
        if (isLocalPlayer && btnAvatar->Active() && DashboardUI::Inst) AvatarUI::Open(*DashboardUI::Inst->popupParent);
    } else if (str == "editname") {
        // One action covers three steps. With the name "Ann", the first click finds an empty
        // hidden field and opens it with "Ann"; a click with "Ann" unchanged ends editing; a click
        // with "Anna" sends the new name. A click on an emptied open field puts the current name
        // back.
        if (!isLocalPlayer || (!editNameBtn->Active() && !saveBtn->Active())) return;
        auto& field = *nameField->GetTextField();
        if (field.text == gs._myDetail.username) {
            saveBtn->SetActive(false);
            editNameBtn->SetActive(true);
            nameField->SetActive(false);
            // Must be emptied: if the old name stayed in the hidden field, the next Edit click
            // would match it and end editing instead of starting it.
            field.SetText("");
            txt_ProfileName->SetActive(true);
        } else if (nameField->Active() && !field.text.empty()) {
            // The stored name and the open field stay as they are here; SaveName applies the text,
            // so it must run while the field still holds it.
            gs.SocketHandler_OnSocketEmit("UMP", OrderedJSON{{"un", field.text}});
        } else {
            saveBtn->SetActive(true);
            editNameBtn->SetActive(false);
            nameField->SetActive(true);
            field.SetText(gs._myDetail.username);
            txt_ProfileName->SetActive(false);
        }
    } else if (str == "close") {
        OpenProfileScreen(false);
    }
}

void ProfileUI::SaveName() {
    if (!GS::Inst) return;
    GS& gs = *GS::Inst;
    auto& field = *nameField->GetTextField();
    const std::string name = field.text;
    saveBtn->SetActive(false);
    editNameBtn->SetActive(true);
    nameField->SetActive(false);
    txt_ProfileName->SetActive(true);
    // With an empty field editing just ends, and the current name stays.
    if (!name.empty()) {
        gs._myDetail.username = name;
        name_shown_ = name;
        lobby::SetText(txt_ProfileName, name);
        txt_ProfileName->GetText()->size = FitFontSize(name, txt_ProfileName->size.x, 34);
    }
    if (DashboardUI::Inst) DashboardUI::Inst->DashboardDataUI();
    // Emptied last, after the name has been read. The text now equals the stored username, so
    // leaving it would make the next Edit click count as an unchanged name.
    field.SetText("");
}

void ProfileUI::OpenUploadProfile(bool show) {
    if (show == popup_shown_) return;
    // Changes at once, not when the animation ends, so option clicks are refused as soon as
    // closing begins.
    popup_shown_ = show;
    if (show) {
        profileSelectionRect->SetActive(true);
        profileSelectionRect->scale = {1, 1, 1};
        profileSelectionRect->alpha = 0.0f;
        uploadProfilePopup->scale = {0, 0, 0};
        uploadProfilecloseBtn->scale = {0, 0, 0};
        // The close button starts at scale zero and pops up after the panel has reached full size.
        engine::Tween::Scale(uploadProfilePopup->Handle(), 1.0f, 0.4).SetEase(engine::Ease::OutBack).OnComplete([this] {
            engine::Tween::Scale(uploadProfilecloseBtn->Handle(), 1.0f, 0.5).SetEase(engine::Ease::OutBack);
        });
        engine::Tween::Fade(profileSelectionRect->Handle(), 1.0f, 0.4);
        return;
    }
    engine::Tween::Fade(profileSelectionRect->Handle(), 0.0f, 0.4);
    // The popup is deactivated once the panel has shrunk, after 0.2 seconds; until then it has to
    // stay active to be seen shrinking.
    engine::Tween::Scale(uploadProfilePopup->Handle(), 0.0f, 0.2).SetEase(engine::Ease::InBack).OnComplete([this] {
        profileSelectionRect->scale = {0, 0, 0};
        profileSelectionRect->SetActive(false);
    });
    engine::Tween::Scale(uploadProfilecloseBtn->Handle(), 0.0f, 0.5).SetEase(engine::Ease::OutBack);
}

void ProfileUI::OnProfileOptionBtnClick(const std::string& str) {
    if (closing_ || !GS::Inst || !popup_shown_) return;
    GS& gs = *GS::Inst;
    gs.PlaySFX(0);
    if (str == "watchad") {
        if (!uploadBtns[0]->Active()) return;
        if (!AdsManager::Inst || !AdsManager::Inst->isRewardAdAvailable()) {
            gs.ShowToastMsg("Reward based video not available! Please try again later.", 3);
            return;
        }
        // The reward can arrive after the screen has gone, so the callback holds a handle and
        // looks the screen up again instead of keeping this.
        engine::NodeHandle self = Handle();
        AdsManager::Inst->onRewardCompletCallback = [self] {
            if (auto* screen = self.As<ProfileUI>()) screen->earnRewardedChipsFromUploadImage();
        };
        AdsManager::Inst->showRewardAd();
    } else if (str == "camera" || str == "gallery") {
        // Refused while an upload is running, so two pictures are not in flight from one screen.
        if (!uploadBtns[str == "camera" ? 1 : 2]->Active() || uploading) return;
        gs.PlaySFX(0);
        engine::PictureRequest request;
        request.source = str == "camera" ? engine::PictureSource::Camera : engine::PictureSource::Gallery;
        // Matches the default side LoadPickedPicture scales to, so larger pixels would be thrown
        // away anyway.
        request.max_size = 512;
        engine::NodeHandle self = Handle();
        gs.GetDevice().PickPicture(request, [self](std::optional<std::filesystem::path> file) {
            // The picker can outlast the screen: the handle covers a node that is gone, and
            // Destroying covers one that is on its way out.
            if (auto* screen = self.As<ProfileUI>(); screen && !screen->Destroying()) screen->OnPicturePicked(file);
        });
    } else if (str == "close") {
        OpenUploadProfile(false);
    }
}

// Exchanges the video button for camera and gallery; this lasts until Init sets the three buttons
// again.
void ProfileUI::earnRewardedChipsFromUploadImage() {
    uploadBtns[0]->SetActive(false);
    uploadBtns[1]->SetActive(true);
    uploadBtns[2]->SetActive(true);
    if (auto* hint = uploadProfilePopup->FindChild("hint")) hint->SetActive(false);
}

void ProfileUI::OnPicturePicked(const std::optional<std::filesystem::path>& file) {
    // No file means nothing was picked, so the popup stays open without a message.
    if (!file || closing_) return;
    std::string why;
    auto picture = LoadPickedPicture(*file, &why);
    if (!picture) {
        if (GS::Inst) GS::Inst->ShowToastMsg(why, 2);
        return;
    }
    preview_ = std::move(*picture);
    if (PictureService::Inst) {
        if (!preview_key_.empty()) PictureService::Inst->Release(preview_key_);
        // AddBitmap takes its bitmap by value, so the registry gets a copy and preview_ keeps the
        // pixels for the PNG below. The previous key is released first, so picking repeatedly
        // holds one preview.
        preview_key_ = PictureService::Inst->AddBitmap(preview_);
        sampleProfilePic->GetImage()->picture = preview_key_;
    }
    // Picking leads straight to the upload, with no separate confirmation.
    TextureSetProfile();
}

// Writes the preview to a PNG in the cache folder, because the upload sends a file by path. The
// popup closes and the preloader appears first, so the exits after that point have to take the
// preloader down or pass it on to UploadProfile.
void ProfileUI::TextureSetProfile() {
    if (!GS::Inst || preview_.Empty()) return;
    GS& gs = *GS::Inst;
    OpenUploadProfile(false);
    if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(10, "");
    // A fresh random name keeps one upload's file apart from another's, which matters because the
    // answer handler deletes it by path.
    const std::string name = NewGuid() + ".png";
    const std::filesystem::path png = gs.GetDevice().CacheDir() / name;
    std::string why;
    if (!engine::SavePng(preview_, png, &why)) {
        spdlog::error("[profile] the picture could not be prepared for upload: {}", why);
        if (PreLoader::Inst) PreLoader::Inst->DisablePreloader();
        gs.ShowToastMsg("Upload error!", 2);
        return;
    }
    const std::string base = gs._uploadImgpaths[static_cast<std::size_t>(gs._server)];
    UploadProfile(base + "uploadImage", png);
}

void ProfileUI::UploadProfile(const std::string& url, const std::filesystem::path& png) {
    // Set before the delay, so camera and gallery clicks are already refused during the frame in
    // between. Each way out of the upload has to clear it again.
    uploading = true;
    // After the current frame, as the product does, so the overlay is drawn before the request leaves.
    engine::After(*this, 0.0, [this, url, png] {
        GS* gs = GS::Inst;
        if (!gs || !PictureUpload::Inst) {
            uploading = false;
            if (PreLoader::Inst) PreLoader::Inst->DisablePreloader();
            if (gs) gs->ShowToastMsg("Upload error!", 2);
            return;
        }
        engine::net::FilePart file;
        file.field = "sampleFile";
        file.filename = png.filename().string();
        file.content_type = "image/png";
        // Passed by path, so the PNG must stay on disk until the answer arrives.
        file.path = png.string();
        engine::NodeHandle self = Handle();
        // Copied because preview_key_ belongs to the screen, which may be gone when the answer
        // comes.
        const std::string key = preview_key_;
        PictureUpload::Inst->Post(url, {{"method", "post"}, {"token", gs->_tmpToken}}, std::move(file),
                                  [self, png, key](const WebResponse& response) {
                                      std::error_code ec;
                                      // Done first, so the file goes after success and failure
                                      // alike; a failed removal is ignored through the error code.
                                      std::filesystem::remove(png, ec);
                                      if (PreLoader::Inst) PreLoader::Inst->DisablePreloader();
                                      // Null when the screen was closed meanwhile. The upload is
                                      // then still finished below through GS, without touching the
                                      // widgets.
                                      auto* screen = self.As<ProfileUI>();
                                      if (screen) screen->uploading = false;
                                      GS* gs = GS::Inst;
                                      if (!gs) return;
                                      // A failed request and an answer without an image both end
                                      // as "", so one branch reports both.
                                      const std::string image = response.Succeeded() ? ReadUploadAnswer(response.body) : "";
                                      if (image.empty()) {
                                          // The body is cut to 200 characters, so an error page
                                          // does not flood the log.
                                          spdlog::warn("[profile] upload failed: {} {} {}", response.status, response.error,
                                                       response.body.substr(0, 200));
                                          gs->ShowToastMsg("Upload error!", 2);
                                          return;
                                      }
                                      if (screen && !key.empty()) {
                                          // The pixels are in the registry already, so profileImg
                                          // gets the preview's key and the picture need not be
                                          // downloaded again.
                                          screen->profileImg->LoadedImage(key);
                                          screen->picture_ = image;
                                      }
                                      gs->ShowToastMsg("Upload successfully.", 2);
                                      // Stored before ImageUpdate and UploadProfileOnServer,
                                      // because the latter reads the address from here.
                                      gs->_myDetail.profilePicUrl = image;
                                      if (DashboardUI::Inst) DashboardUI::Inst->ImageUpdate();
                                      if (screen) {
                                          screen->UploadProfileOnServer();
                                      } else {
                                          // Without a screen the same message goes out directly,
                                          // so closing the profile early does not lose the new
                                          // picture.
                                          gs->SocketHandler_OnSocketEmit("changeProfile", OrderedJSON{{"pp", image}});
                                      }
                                  });
    });
}

// The second half of a picture change: the image server has the file, and this message tells the
// game server its name. It reads the stored profilePicUrl, which therefore has to be set
// beforehand.
void ProfileUI::UploadProfileOnServer() {
    if (!GS::Inst) return;
    if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(3, "");
    GS::Inst->SocketHandler_OnSocketEmit("changeProfile", OrderedJSON{{"pp", GS::Inst->_myDetail.profilePicUrl}});
}

void ProfileUI::DeductCoinAnimation() {
    // Used when no ClientApp is there to supply the random generator.
    int count = 3;
    if (ClientApp::Inst) count = ClientApp::Inst->GetEngine().GetRandom().Range(3, 6);
    _coinDeductParticle->GetParticles()->Play();
    _coinDeductParticle->GetParticles()->Emit(count);
}

void ProfileUI::RefreshChips() {
    // On another player's profile the amount is theirs, so changes to the local player's chips
    // must not overwrite it.
    if (isLocalPlayer && GS::Inst) lobby::SetText(txt_ProfileChips, GS::FormatNumber(GS::Inst->_myDetail.chips));
}

// Built from the texts the nodes hold, not from the counters, so the state reports what is really
// displayed.
std::string ProfileUI::StatisticState(const engine::Node* label) const {
    return StatisticText(lobby::GetText(label), lobby::GetText(label ? label->FindChild("value") : nullptr));
}

// Reports the raw game counts next to the displayed texts, so a test can compare the two. It reads
// widgets directly, so Build must have run.
JSONObject ProfileUI::AutomationState() const {
    // A button that was never made counts as hidden.
    const auto shown = [](const engine::Node* n) { return n && n->Active(); };
    return JSONObject{
        {"open", !closing_},
        {"whose", isLocalPlayer ? "own" : "other"},
        {"_id", _id},
        {"name", lobby::GetText(txt_ProfileName)},
        {"chips", lobby::GetText(txt_ProfileChips)},
        {"picture", picture_},
        {"statistics",
         {{"partner", {{"played", partner_gamePlayed}, {"won", partner_gameWon}, {"played_txt", StatisticState(partner_gamesPlay_txt)},
                       {"won_txt", StatisticState(partner_gamesWon_txt)}, {"success_txt", StatisticState(partner_success_txt)}}},
          {"solo", {{"played", solo_gamePlayed}, {"won", solo_gameWon}, {"played_txt", StatisticState(solo_gamesPlay_txt)},
                    {"won_txt", StatisticState(solo_gamesWon_txt)}, {"success_txt", StatisticState(solo_success_txt)}}}}},
        {"editMode", EditMode()},
        {"nameField", nameField->GetTextField()->text},
        {"buttons",
         {{"addBuddy", shown(addBuddyObj)}, {"removeBuddy", shown(removeBuddyObj)}, {"updatepicture", shown(btnEditProfile)},
          {"avatar", shown(btnAvatar)}, {"editname", shown(editNameBtn)}, {"save", shown(saveBtn)}}},
        {"uploadPopup",
         {{"shown", popup_shown_}, {"watchad", shown(uploadBtns[0])}, {"camera", shown(uploadBtns[1])},
          {"gallery", shown(uploadBtns[2])}, {"uploading", uploading}}},
        {"coinsEmitted", _coinDeductParticle->GetParticles()->emitted},
    };
}

}  // namespace client
