/*
 * Builds the lobby screen as a node tree and connects it to GS, the server and the popups. The
 * tree is built once, hidden by a zero scale, and the route shows it by calling OpenDashboardUI.
 * Presses end in two click methods, which send a request, open a popup under popupParent or call
 * an optional hook. Name, chips and picture are read from GS by DashboardDataUI, so a caller such
 * as the chip update in SessionEvents stores the new figure there first and then asks for the
 * refresh.
 */
#include "client/lobby/DashboardUI.h"

#include <optional>

#include <spdlog/spdlog.h>

#include "client/core/Automation.h"
#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/core/RoutedScreen.h"
#include "client/lobby/LobbyWidgets.h"
#include "client/lobby/ModeSelectPopup.h"
#include "client/lobby/PlayerSearching.h"
#include "client/lobby/PrivateUI.h"
#include "client/lobby/SpectateUI.h"
#include "client/lobby/WagerUI.h"
#include "engine/core/Device.h"

#if SPADES_LOBBY_PICTURES
#include "client/profile/PictureService.h"
#endif

namespace client {
namespace {

using lobby::MakeButton;
using lobby::MakeText;

// The name does three jobs: node name, argument of OnDashboardBtnClick and tail of the picture
// key, so "rate" also selects "icon-rate". A new entry needs a branch in that method or an
// economyButton that takes it.
struct LobbyButton {
    const char* name;
    const char* label;
};

// Along the bottom edge, left to right.
constexpr LobbyButton kLobbyButtons[] = {
    {"profile", "Profile"},   {"leaderboard", "Leaders"}, {"buddies", "Buddies"},  {"spectate", "Watch"},
    {"freechips", "Free"},    {"tournament", "Events"},   {"share", "Share"},      {"rate", "Rate"},
    {"fblike", "Like"},       {"help", "Help"},
};

// Click names whose screens are built by later work: pressing them only says so.

constexpr const char* kPlayModeLabels[] = {"Private Table", "Play Now", "Quick Game", "Play on Table"};

bool IsPlayMode(const std::string& name) {
    for (const char* mode : DashboardUI::kPlayModes)
        if (name == mode) return true;
    return false;
}

}  // namespace

DashboardUI* DashboardUI::Inst = nullptr;

engine::Broadcast<>& DashboardUI::OnPlayerDataChanged() {
    static engine::Broadcast<> broadcast;
    return broadcast;
}

DashboardUI::DashboardUI(engine::Node& parent, GS& gs) : gs_(gs) {
    Inst = this;
    // Has to come before the route, which takes the node by reference; node_ is null until Build
    // has run.
    Build(parent);
    route_ = std::make_unique<RoutedScreen>(
        *node_, "Dashboard", [this] { OpenDashboardUI("Dashboard"); },
        [this](const std::string& button) {
            // Names that come in through the route use the same two methods as direct presses. The
            // play modes are picked out first because OnDashboardBtnClick has no branch for them.
            if (IsPlayMode(button)) {
                OnPlaymodeClick(button);
            } else {
                OnDashboardBtnClick(button);
            }
        });
    // The route's callback above passes only "Dashboard", so it is this subscription that stops
    // the collect glitter when another screen opens.
    subs_ += gs_.OnOpenUI.Subscribe([this](const std::string& name) {
        if (name != "Dashboard") OnHide();
    });
    if (Automation::Inst) subs_ += Automation::Inst->AddState("dashboard", [this] { return AutomationState(); });
}

DashboardUI::~DashboardUI() {
#if SPADES_LOBBY_PICTURES
    // background_key_ is empty while the built-in picture is shown; that one was never registered
    // here, so there is nothing to give back.
    if (PictureService::Inst && !background_key_.empty()) PictureService::Inst->Release(background_key_);
#endif
    subs_.Clear();
    route_.reset();
    if (Inst == this) Inst = nullptr;
}

void DashboardUI::Build(engine::Node& parent) {
    node_ = &parent.AddChild("Dashboard");
    node_->size = {engine::kReferenceWidth, engine::kReferenceHeight};
    node_->scale = {0, 0, 0};   // shown by the routing

    BG = &node_->AddChild("BG");
    BG->size = node_->size;
    auto& bg = BG->AddImage();
    bg.picture = kBuiltinBackground;
    bg.tint = engine::Color::FromRgba8(16, 72, 44);

    // The player's figures across the top.
    engine::Node& top = node_->AddChild("top");
    top.position = {0, 310, 0};
    top.size = {engine::kReferenceWidth, 100};
    top.AddImage().tint = engine::Color{0.0f, 0.0f, 0.0f, 0.35f};
    profilePic = &top.AddChild<lobby::PictureWidget>("profilePic", engine::Vec2{80, 80}, lobby::kDefaultAvatar);
    profilePic->position = {-580, 0, 0};
    // Positions are centres: this label, 300 wide around -380, starts at -530, 10 to the right of
    // the picture, which ends at -540.
    _userName = &MakeText(top, "_userName", "", {-380, 18}, {300, 40}, 30, engine::TextAlign::Left);
    engine::Node& chip_icon = top.AddChild("chipIcon");
    chip_icon.position = {-515, -20, 0};
    chip_icon.size = {30, 30};
    chip_icon.AddImage().picture = "chip";
    // The balance starts right of its chip icon (which ends at x -500).
    _userChip = &MakeText(top, "_userChip", "0", {-342, -20}, {300, 36}, 28, engine::TextAlign::Left);
    _userChip->GetText()->color = engine::Color::FromRgba8(255, 214, 90);
    chipsBlast = &top.AddChild("chipsBlast");
    chipsBlast->position = {-470, -20, 0};
    chipsBlast->size = {40, 40};
    chipsBlast->AddParticles();

    bonusBtn = &MakeButton(top, "collect", "", {400, 0}, {240, 64}, engine::Color::FromRgba8(236, 170, 38),
                           [this] { OnDashboardBtnClick("collect"); });
    bonus_txt = &MakeText(*bonusBtn, "bonus_txt", "COLLECT COINS", {0, 0}, {240, 64}, 24);
    timerparticle = &bonusBtn->AddChild("timerparticle");
    timerparticle->size = bonusBtn->size;
    timerparticle->AddParticles();
    timerparticle->SetActive(false);
    MakeButton(top, "setting", "", {590, 0}, {64, 64}, engine::Color::FromRgba8(90, 90, 90),
               [this] { OnDashboardBtnClick("setting"); }, "icon-settings");

    // The play-mode cards across the middle.
    _centerScroll = &node_->AddChild("_centerScroll");
    _centerScroll->position = {0, 20, 0};
    _centerScroll->size = {engine::kReferenceWidth, 380};
    auto& carousel = _centerScroll->AddScrollList();
    carousel.axis = engine::ScrollAxis::Horizontal;
    carousel.content->size = {engine::kReferenceWidth, 380};
    // The count 4 and the index tie kPlayModes to kPlayModeLabels, so both arrays must keep the
    // same order and length. The cards centre at x 190, 490, 790 and 1090; being 260 wide, they
    // leave gaps of 40.
    for (int i = 0; i < 4; ++i) {
        const std::string mode = kPlayModes[i];
        engine::Node& card = MakeButton(*carousel.content, mode, "", {190.0f + 300.0f * static_cast<float>(i), -190.0f},
                                        {260, 340}, engine::Color::FromRgba8(28, 110, 170), [this, mode] { OnPlaymodeClick(mode); },
                                        "card-" + mode);
        MakeText(card, "title", kPlayModeLabels[i], {0, -120}, {216, 56}, 30).GetText()->bold = true;
    }
    carousel.Refresh();

    // The lobby buttons along the bottom.
    engine::Node& bottom = node_->AddChild("bottom");
    bottom.position = {0, -310, 0};
    bottom.size = {engine::kReferenceWidth, 100};
    bottom.AddImage().tint = engine::Color{0.0f, 0.0f, 0.0f, 0.35f};
    // Ten buttons 124 apart run from -558 to -558 + 9 * 124 = 558, which centres the row, and a
    // width of 112 leaves 12 between them. Another button needs a new start and step to keep this.
    float x = -558.0f;
    for (const LobbyButton& button : kLobbyButtons) {
        const std::string name = button.name;
        engine::Node& lobby_button = MakeButton(bottom, name, "", {x, 0}, {112, 72}, engine::Color::FromRgba8(48, 48, 64),
                                                [this, name] { OnDashboardBtnClick(name); }, "icon-" + name);
        // The picture's mark sits in the upper part; the label goes under it, clear of the edges.
        MakeText(lobby_button, "label", button.label, {0, -15}, {100, 30}, 19);
        x += 124.0f;
    }

    // Added last, after the other parts, so that the popups lie above them.
    popupParent = &node_->AddChild("popups");
    popupParent->size = node_->size;
}

void DashboardUI::OpenDashboardUI(const std::string& str) {
    if (str != "Dashboard") {
        node_->scale = {0, 0, 0};
        OnHide();
        return;
    }
    if (PreLoader::Inst) PreLoader::Inst->DisablePreloader();
    node_->scale = engine::Vec3::One();
    gs_.currentState = UIState::Dashboard;
    DashboardDataUI();
    // The second of four cards is index 1 of 0 to 3, which as a scroll fraction is 1 / 3; the
    // index and the fraction on the next line must change together.
    carousel_index_ = 1;
    if (auto* carousel = _centerScroll->GetScrollList()) carousel->SetScroll({1.0f / 3.0f, 1.0f});
}

void DashboardUI::OnHide() {
    if (auto* glitter = timerparticle->GetParticles()) glitter->Stop();
    timerparticle->SetActive(false);
}

void DashboardUI::DashboardDataUI() {
    lobby::SetText(_userName, GS::FirstLetterToUpper(gs_._myDetail.username));
    lobby::SetText(_userChip, GS::FormatNumber(gs_._myDetail.chips));
    ImageUpdate();
    // Raised last, so listeners find the labels already updated.
    OnPlayerDataChanged().Raise();
}

void DashboardUI::ImageUpdate() {
    const std::string& reference = gs_._myDetail.profilePicUrl;
    // The figures are refreshed after every chip change: the same picture is not fetched again while it
    // is on its way or once it is shown. One that did not arrive is asked for again.
    bool pending = false;
#if SPADES_LOBBY_PICTURES
    pending = profilePic->Downloading();
#endif
    // Example: the widget shows D when reference A is first asked for, so D is remembered. While A
    // downloads, pending ends the call; once A is shown the picture differs from D and ends it
    // too. After a failed download neither holds, and A is requested again.
    if (!reference.empty() && reference == requested_picture_ &&
        (pending || profilePic->icon->picture != picture_before_request_))
        return;
    if (!reference.empty()) {
        requested_picture_ = reference;
        // Must be read before ShowReference, after which the widget could already hold the new
        // picture.
        picture_before_request_ = profilePic->icon->picture;
    }
    lobby::ShowReference(*profilePic, reference, false);
}

void DashboardUI::OnDashboardBtnClick(const std::string& name) {
    // The hook is offered every name, not just its own, and a true ends the press before any sound
    // or branch below.
    if (economyButton && economyButton(name)) return;
    engine::Device& device = gs_.GetDevice();
    if (name == "help" || name == "setting") {
        gs_.PlaySFX(0);
        const auto& open = name == "help" ? openHelp : openSettings;
        if (open) open();
        else spdlog::info("[lobby] \"{}\" opens a screen that is not part of this build", name);
    } else if (name == "profile") {
        gs_.PlaySFX(0);
        OrderedJSON data = OrderedJSON::object();
        data["userId"] = gs_._myDetail._id;
        gs_.SocketHandler_OnSocketEmit("userProfile", std::move(data));
    } else if (name == "leaderboard" || name == "buddies") {
        gs_.PlaySFX(0);
        // Up before the request goes out. With no rejoin pending, the next message of any name
        // takes it down again through SessionEvents::Gate, not just the answer.
        if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(kActionLoadingSeconds, "");
        gs_.SocketHandler_OnSocketEmit(name == "leaderboard" ? "leaderBoard" : "buddyList");
    } else if (name == "tournament") {
        gs_.PlaySFX(0);
        gs_.ShowToastMsg("Tournament Coming Soon", 2);
    } else if (name == "share") {
        gs_.PlaySFX(0);
        device.Share({gs_._shareTxt + gs_.androidAppLink, device.ProductName() + device.AppVersion(), gs_.GameIconPath});
    } else if (name == "rate") {
        gs_.PlaySFX(0);
        device.OpenUrl(gs_.androidAppLink);
    } else if (name == "spectate") {
        // While the popup is open a second press does nothing, so there is one at a time.
        if (!SpectateUI::Inst) SpectateUI::Open(*popupParent);
    } else if (name == "fblike") {
        gs_.PlaySFX(0);
        device.OpenUrl(gs_.FBPageURL);
        if (checkUserLikes) {
            checkUserLikes();
        } else {
            spdlog::info("[lobby] no social network service to check the page like with");
        }
    }
}

void DashboardUI::OnPlaymodeClick(const std::string& mode) {
    gs_.PlaySFX(0);
    // _tableInfo outlives the press: without this reset, "quick" followed by "playontable" would
    // carry isQuick over. boot_amount is zeroed only for the two modes that open the mode popup.
    gs_._tableInfo.isQuick = false;
    if (mode == "private") {
        if (!PrivateUI::Inst) PrivateUI::Open(*popupParent);
    } else if (mode == "playnow") {
        gs_._tableInfo.boot_amount = 0;
        ModeSelectPopup::Open(*popupParent);
    } else if (mode == "quick") {
        gs_._tableInfo.boot_amount = 0;
        gs_._tableInfo.isQuick = true;
        ModeSelectPopup::Open(*popupParent);
    } else if (mode == "playontable") {
        WagerUI::Open(*popupParent);
    }
}

void DashboardUI::LoadSuccessPlay() {
    if (PreLoader::Inst) PreLoader::Inst->DisablePreloader();
    GS::OpenScreenUI("PlayUI");
}

void DashboardUI::BlastChips(int count) {
    if (auto* burst = chipsBlast->GetParticles()) burst->Emit(count);
}

void DashboardUI::SetBackgroundPicture(const std::string& address, std::string bytes) {
    // Kept even when the picture cannot be shown, as BackgroundBytes returns the last file to
    // arrive.
    background_bytes_ = std::move(bytes);
#if SPADES_LOBBY_PICTURES
    PictureService* service = PictureService::Inst;
    if (!service) {
        spdlog::info("[lobby] background {} not shown: no picture registry in this run", address);
        return;
    }
    std::string why;
    std::optional<std::string> key = service->AddDownloaded(background_bytes_, &why);
    if (!key) {
        spdlog::warn("[lobby] background {} not shown: {}", address, why);
        return;
    }
    // The new key goes onto BG before the old one is released, so BG does not name a picture
    // already given back.
    BG->GetImage()->picture = *key;
    if (!background_key_.empty()) service->Release(background_key_);
    background_key_ = *key;
#else
    spdlog::info("[lobby] background {} not shown: this build has no picture decoder", address);
#endif
}

// route_ is null while the constructor runs Build and after the destructor resets it.
bool DashboardUI::IsShown() const { return route_ && route_->IsShown(); }

JSONObject DashboardUI::AutomationState() const {
    JSONObject tables = JSONObject::array();
    for (const JSONObject& entry : gs_.tableList) tables.push_back(entry);
    JSONObject state{{"shown", IsShown()},
                     {"userName", lobby::GetText(_userName)},
                     {"userChip", lobby::GetText(_userChip)},
                     {"chips", gs_._myDetail.chips},
                     {"profilePic", profilePic->GetImage()->picture},
                     {"background", BG->GetImage()->picture},
                     {"carouselIndex", carousel_index_},
                     {"tableList", std::move(tables)},
                     {"chipsBlast", chipsBlast->GetParticles()->emitted}};
    JSONObject modes = JSONObject::array();
    for (const char* mode : kPlayModes) modes.push_back(mode);
    state["playModes"] = std::move(modes);
    state["modeSelectPopup"] = ModeSelectPopup::Inst != nullptr;
    // A JSON null says that the wager list is not open.
    state["wagerUI"] = WagerUI::Inst ? WagerUI::Inst->AutomationState() : JSONObject();
    state["playerSearching"] = PlayerSearching::Inst != nullptr;
    return state;
}

}  // namespace client
