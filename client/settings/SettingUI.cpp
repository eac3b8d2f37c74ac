/*
 * Builds the settings screen once and afterwards shows and hides it instead of making it again.
 * InitUI refreshes the switches, table style and account rows from the game state and animates the
 * panel in. Named clicks arrive in OnSettingBtnClick, which changes and saves settings or hands
 * over to login, rating, sharing or the device. CloseSetting starts the way out and DisableScreen
 * ends it by hiding the root. The root's scale tells whether the screen is open, while resetTap
 * and closing_ hold back input during the animations.
 */
#include "client/settings/SettingUI.h"

#include <spdlog/spdlog.h>

#include "client/ads/AdsManager.h"
#include "client/core/Automation.h"
#include "client/core/GS.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/LobbyWidgets.h"
#include "client/login/LoginUI.h"
#include "client/login/MyFacebookInit.h"
#include "client/login/SigninSampleScript.h"
#include "client/settings/RateUI.h"
#include "client/settings/TableStyle.h"
#include "client/table/PlayUI.h"
#include "engine/core/Audio.h"
#include "engine/core/Device.h"
#include "engine/core/Prefs.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {

namespace {

using lobby::MakeButton;
using lobby::MakeText;

struct SwitchRow {
    const char* name;    // the click name
    const char* label;
    float y;
};
// Each name serves as the click name and also decides in Build which switch pointer receives the
// button.
constexpr SwitchRow kSwitches[] = {{"sound", "Sound Effects", 150}, {"music", "Music", 80}, {"vibrate", "Vibration", 10}};

const engine::Color kRowTint = engine::Color::FromRgba8(255, 255, 255, 40);
const engine::Color kGreen = engine::Color::FromRgba8(46, 158, 79);
const engine::Color kBlue = engine::Color::FromRgba8(45, 108, 192);
const engine::Color kRed = engine::Color::FromRgba8(192, 57, 43);
const engine::Color kPurple = engine::Color::FromRgba8(130, 70, 170);
const engine::Color kOrange = engine::Color::FromRgba8(224, 138, 30);

const char* KindLabel(GameSession session) {
    switch (session) {
        case GameSession::Guest: return "guest";
        case GameSession::fb: return "Facebook";
        case GameSession::gmail: return "Google";
        default: return "not logged in";
    }
}

}  // namespace

SettingUI* SettingUI::Inst = nullptr;

SettingUI::SettingUI(engine::Node& parent, GS& gs) : gs_(gs) {
    Inst = this;
    Build(parent);
    if (UIRegistry::Inst) {
        subs_ += UIRegistry::Inst->Add(UIEntry{.name = "SettingUI",
                                               .kind = UIKind::Popup,
                                               .isOpen = [this] { return IsOpen(); },
                                               .click = [this](const std::string& b) { OnSettingBtnClick(b); },
                                               .state = {}});
    }
    if (Automation::Inst) subs_ += Automation::Inst->AddState("settings", [this] { return AutomationState(); });
}

SettingUI::~SettingUI() {
    // The registered lambdas capture this, so they are dropped before the object goes away.
    subs_.Clear();
    if (Inst == this) Inst = nullptr;
}

void SettingUI::Build(engine::Node& parent) {
    root_ = &parent.AddChild("SettingUI");
    root_->size = {engine::kReferenceWidth, engine::kReferenceHeight};
    // Remembered so that DisableScreen can put the screen back in its place after InitUI has
    // raised it to the front.
    childIndex = static_cast<int>(root_->SiblingIndex());
    // IsOpen compares against this very scale, so the screen starts out as closed.
    root_->scale = {kHiddenScale, kHiddenScale, 1.0f};
    root_->SetActive(false);   // hidden, it must not catch a touch at the middle of the screen either
    _UI = root_;
    lobby::MakeBlur(*root_);
    panelRect = &lobby::MakePanel(*root_, "panel", {920, 640}, "Settings", 280, {600, 56}, 40);
    MakeButton(*panelRect, "close", "X", {420, 282}, {56, 56}, kRed, [this] { OnSettingBtnClick("close"); }, "icon-close");

    // The switches, on the left.
    for (const SwitchRow& row : kSwitches) {
        engine::Node& line = panelRect->AddChild(std::string("row-") + row.name);
        line.position = {-215, row.y, 0};
        line.size = {420, 60};
        line.AddImage().tint = kRowTint;
        MakeText(line, "label", row.label, {-60, 0}, {260, 50}, 26, engine::TextAlign::Left);
        // The face starts with the "on" picture whatever the setting is; ShowSwitches corrects it
        // each time the screen opens.
        engine::Node& face = MakeButton(line, row.name, "", {140, 0}, {110, 54}, engine::Color::White(),
                                        [this, name = std::string(row.name)] { OnSettingBtnClick(name); }, "switch-on");
        (std::string(row.name) == "sound" ? SoundOnOff : std::string(row.name) == "music" ? musicOnOff : VibrateOnOff) = &face;
    }

    // The table styles, on the right: each the cloth with its card back, and a frame on the chosen one.
    MakeText(*panelRect, "tableTitle", "Table", {225, 195}, {400, 40}, 26).GetText()->bold = true;
    // Columns start at x = 95 and step by 130, so style 2 sits at 355. tableSelection needs room
    // for kCount entries.
    for (int i = 0; i < table_style::kCount; ++i) {
        const float x = 95.0f + 130.0f * static_cast<float>(i);
        const std::string name = "table" + std::to_string(i);
        // The frame is added before the button and is 8 units larger, which leaves a border of 4
        // on each side of the chosen style.
        engine::Node& mark = panelRect->AddChild("mark" + std::to_string(i));
        mark.position = {x, 95, 0};
        mark.size = {124, 124};
        mark.AddImage().tint = engine::Color::FromRgba8(246, 215, 126);
        tableSelection[static_cast<std::size_t>(i)] = &mark;
        // Calls OnTableSelection directly with the index; the same choice made by name, such as
        // "table1", comes through OnSettingBtnClick.
        engine::Node& pick = MakeButton(*panelRect, name, "", {x, 95}, {116, 116}, engine::Color::White(),
                                        [this, i] { OnTableSelection(i); }, table_style::FeltKey(i));
        engine::Node& back = pick.AddChild("back");
        back.position = {0, 4, 0};
        back.size = {46, 64};
        back.AddImage().picture = table_style::BackKey(i);
        // Keeps the card back from taking touches meant for the button that carries it.
        back.GetImage()->raycast_target = false;
        MakeText(*panelRect, name + "-label", table_style::kNames[static_cast<std::size_t>(i)], {x, 20}, {124, 30}, 20);
    }

    // The account rows across the middle.
    engine::Node& row0 = panelRect->AddChild("account0");
    row0.position = {0, -70, 0};
    row0.size = {820, 50};
    row0.AddImage().tint = kRowTint;
    accountText_ = &MakeText(row0, "label", "", {0, 0}, {800, 44}, 24);
    // The order matters to ShowAccountRows: 0 is the text line, 1 the Facebook button and 2 the
    // Google button.
    accountLoginRow[0] = &row0;
    accountLoginRow[1] = &MakeButton(*panelRect, "facebook", "Play with Facebook", {-205, -140}, {390, 58},
                                     engine::Color::FromRgba8(59, 89, 152), [this] { OnSettingBtnClick("facebook"); });
    accountLoginRow[2] = &MakeButton(*panelRect, "google", "Play with Google", {205, -140}, {390, 58},
                                     engine::Color::FromRgba8(219, 68, 55), [this] { OnSettingBtnClick("google"); });

    // The actions along the bottom, then the version.
    MakeButton(*panelRect, "feedback", "Feedback", {-330, -218}, {190, 58}, kGreen, [this] { OnSettingBtnClick("feedback"); });
    MakeButton(*panelRect, "mail", "Mail Us", {-120, -218}, {190, 58}, kBlue, [this] { OnSettingBtnClick("mail"); });
    MakeButton(*panelRect, "moregame", "More Games", {90, -218}, {190, 58}, kPurple, [this] { OnSettingBtnClick("moregame"); });
    logOutPanel = &MakeButton(*panelRect, "logout", "Log Out", {300, -218}, {190, 58}, kOrange, [this] { OnSettingBtnClick("logout"); });
    MakeButton(*panelRect, "share", "Share", {-300, -278}, {150, 44}, kBlue, [this] { OnSettingBtnClick("share"); });
    version = &MakeText(*panelRect, "version", "", {180, -280}, {420, 36}, 22, engine::TextAlign::Right);
}

// Stays true while the screen fades out, because the root keeps its full scale until DisableScreen
// runs. Callers that care about this test closing_ as well.
bool SettingUI::IsOpen() const { return root_->scale.x > kHiddenScale; }

int SettingUI::TableStyle() const { return table_style::Stored(gs_.GetPrefs()); }

// Opens the screen. With sibling_change true it is also raised above its siblings; otherwise it
// keeps its place in the order.
void SettingUI::InitUI(bool sibling_change) {
    closing_ = false;
    isSiblingChange = sibling_change;
    lobby::SetText(version, "Version " + gs_.GetDevice().AppVersion());
    if (AdsManager::Inst) AdsManager::Inst->NETWORKA_BannerVisibility(false, false);
    gs_.CustomeEvents("Settings");
    isAnim = true;
    if (isSiblingChange) root_->SetAsLastSibling();
    root_->SetActive(true);
    // The root jumps to full size at once; the growth the player sees is that of panelRect.
    root_->scale = engine::Vec3::One();
    ShowSwitches();
    // Choosing the stored style again sets the frames, and also writes the preference if none has
    // been saved yet.
    tableSet(TableStyle());
    // Logging out is not offered during play, and ShowAccountRows hides the account rows then too.
    logOutPanel->SetActive(gs_.currentState != UIState::Play);
    ShowAccountRows();
    gs_.PlaySFX(5);
    // A fade left over from a close would otherwise end in DisableScreen and hide the screen that
    // has just been reopened.
    engine::KillTweens(*_UI);
    engine::KillTweens(*panelRect);
    _UI->alpha = 0.0f;
    panelRect->scale = {0, 0, 1};
    engine::Tween::Fade(_UI->Handle(), 1.0f, kFadeInSeconds);
    engine::Tween::Scale(panelRect->Handle(), 1.0f, kOpenSeconds).SetEase(engine::Ease::OutBack);
    // Clicks are ignored while the panel grows; ResetTAP lets them through after kOpenSeconds.
    resetTap = true;
    engine::After(*root_, kOpenSeconds, [this] { ResetTAP(); });
}

void SettingUI::ShowSwitches() {
    SoundOnOff->GetImage()->picture = gs_.isSound ? "switch-on" : "switch-off";
    VibrateOnOff->GetImage()->picture = gs_.isVibrate ? "switch-on" : "switch-off";
    musicOnOff->GetImage()->picture = gs_.isMusic ? "switch-on" : "switch-off";
}

void SettingUI::ShowAccountRows() {
    // Everything is hidden first, so the early return during play leaves no row visible.
    for (engine::Node* row : accountLoginRow) row->SetActive(false);
    if (gs_.currentState == UIState::Play) return;
    // Without a user name a guest reads "Playing as you (guest)".
    const std::string name = gs_._myDetail.username.empty() ? std::string("you") : gs_._myDetail.username;
    lobby::SetText(accountText_, "Playing as " + name + " (" + KindLabel(gs_.session) + ")");
    accountLoginRow[0]->SetActive(true);
    // A login button shows only if the session isn't already of that kind and its service exists.
    // A guest with both services sees both buttons.
    accountLoginRow[1]->SetActive(gs_.session != GameSession::fb && MyFacebookInit::Inst);
    accountLoginRow[2]->SetActive(gs_.session != GameSession::gmail && SigninSampleScript::Inst);
}

void SettingUI::ResetTAP() {
    isAnim = false;
    resetTap = false;
}

void SettingUI::SaveSwitches() {
    engine::Prefs& prefs = gs_.GetPrefs();
    prefs.SetInt("sound", gs_.isSound ? 1 : 0);
    prefs.SetInt("music", gs_.isMusic ? 1 : 0);
    prefs.SetInt("vibrate", gs_.isVibrate ? 1 : 0);
    prefs.Flush();
}

void SettingUI::OnSettingBtnClick(const std::string& str) {
    // Drops clicks while the screen is opening, closing or hidden. This also covers callers that
    // come through the UI registry without touching a button.
    if (resetTap || !IsOpen() || closing_) return;
    gs_.PlaySFX(0);
    if (str == "sound" || str == "music" || str == "vibrate") {
        // Only the named switch is flipped; the other two are passed on as they are, because
        // SetSwitches takes all three.
        const bool sound = str == "sound" ? !gs_.isSound : gs_.isSound;
        const bool music = str == "music" ? !gs_.isMusic : gs_.isMusic;
        const bool vibrate = str == "vibrate" ? !gs_.isVibrate : gs_.isVibrate;
        gs_.SetSwitches(sound, music, vibrate);
        // Gives the player a sample of the vibration, only when it has just been turned on.
        if (str == "vibrate" && vibrate) gs_.GetDevice().Vibrate();
        // Both calls read the switches from gs_, so they have to follow SetSwitches.
        ShowSwitches();
        SaveSwitches();
    } else if (str.size() == 6 && str.rfind("table", 0) == 0 && str[5] >= '0' && str[5] < '0' + table_style::kCount) {
        // The name ends in a single digit, so "table2" gives '2' - '0' = 2. This form can address
        // at most ten styles.
        tableSet(str[5] - '0');   // the sound has played above
    } else if (str == "logout") {
        LogOut();
    } else if (str == "facebook" || str == "google") {
        CloseSetting();
        if (LoginUI::Inst) LoginUI::Inst->OnUIBtnCLick(str);
    } else if (str == "feedback") {
        // Made under the root's parent, as a sibling of this screen, so the fade and scale of the
        // settings don't act on it. The settings stay open meanwhile.
        RateUI::Open(*root_->Parent()).Init(false);
    } else if (str == "mail") {
        SendEmail();
    } else if (str == "share") {
        if (MyFacebookInit::Inst) MyFacebookInit::Inst->Share();
        else spdlog::info("[settings] no social network service to share with");
    } else if (str == "moregame") {
        CloseSetting();
        // A callback, if set, takes the place of the store link; the link itself opens only from
        // the table or the dashboard.
        if (openMoreGames) openMoreGames();
        else if (gs_.currentState == UIState::Play || gs_.currentState == UIState::Dashboard) gs_.GetDevice().OpenUrl(gs_.GetSettings().storeLink);
    } else if (str == "close") {
        CloseSetting();
    }
}

void SettingUI::OnTableSelection(int x) {
    // The style buttons don't pass through OnSettingBtnClick, so the same guard and click sound
    // are repeated here.
    if (resetTap || !IsOpen() || closing_) return;
    gs_.PlaySFX(0);
    tableSet(x);
}

void SettingUI::tableSet(int x) {
    // An index out of range changes nothing: the frames, the preference and the table stay as they
    // were.
    if (x < 0 || x >= table_style::kCount) return;
    for (int i = 0; i < table_style::kCount; ++i) tableSelection[static_cast<std::size_t>(i)]->SetActive(i == x);
    engine::Prefs& prefs = gs_.GetPrefs();
    // The fallback of -1 never equals a valid style, so a first choice is always written. An
    // unchanged style causes no write, which matters because every opening comes through here.
    if (prefs.GetInt(table_style::kPrefKey, -1) != x) {
        prefs.SetInt(table_style::kPrefKey, x);
        prefs.Flush();
    }
    // Restyles a table that is already on screen, even when the preference was unchanged.
    if (PlayUI::Inst) PlayUI::Inst->ApplyTableStyle();
}

void SettingUI::LogOut() {
    gs_.notificationData.reset();
    // Both sign-outs test the current session, so they must run before it is set to None below.
    if (gs_.session == GameSession::gmail && SigninSampleScript::Inst) SigninSampleScript::Inst->OnSignOut();
    if (gs_.session == GameSession::fb && MyFacebookInit::Inst) MyFacebookInit::Inst->FacebookLogOut();
    gs_.session = GameSession::None;
    gs_.GetPrefs().SetInt("session", 0);
    gs_.GetPrefs().Flush();
    GS::OpenScreenUI("LoginUI");
    // This only starts the fade, so the login screen is opened while the settings are still on
    // their way out.
    CloseSetting();
}

void SettingUI::SendEmail() {
    const std::string subject = gs_.GetDevice().ProductName() + " Multiplayer Feedback";
    // Subject and body are escaped because a raw "&" or space in them would break up the query
    // part of the link.
    gs_.GetDevice().OpenUrl("mailto:" + gs_.GetSettings().feedbackMail + "?subject=" + MyEscapeURL(subject) +
                            "&body=" + MyEscapeURL(kMailBody));
}

std::string SettingUI::MyEscapeURL(const std::string& url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Reading the bytes as unsigned keeps those above 127 positive; as negative values they would
    // index outside kHex. Text in UTF-8 is escaped byte by byte, so "é" becomes %C3%A9.
    for (unsigned char ch : url) {
        const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                           ch == '_' || ch == '.' || ch == '~';
        if (plain) {
            out += static_cast<char>(ch);
        } else if (ch == ' ') {
            out += "%20";   // standard escaping writes "+", which mail clients show as a plus
        } else {
            out += '%';
            // The high four bits come first, then the low four: "&" is 38, or 2 * 16 + 6, and
            // becomes %26.
            out += kHex[ch >> 4];
            out += kHex[ch & 15];
        }
    }
    return out;
}

void SettingUI::CloseSetting() {
    // Closes only a screen that is fully open. isAnim is tested besides the scales because the
    // OutBack easing can carry the panel past 1 before it settles.
    if (closing_ || isAnim || root_->scale.x < 1.0f || panelRect->scale.x < 1.0f) return;
    closing_ = true;
    gs_.PlaySFX(6);
    resetTap = true;
    engine::Tween::Scale(panelRect->Handle(), kHiddenScale, kShrinkSeconds).SetEase(engine::Ease::InBack);
    // The end of the fade, not of the panel's shrinking, is what hides the screen.
    engine::Tween::Fade(_UI->Handle(), 0.0f, kOpenSeconds).OnComplete([this] { DisableScreen(); });
    // Also clears isAnim, though the close itself never sets it; what matters here is that
    // resetTap doesn't stay on for the next opening.
    engine::After(*root_, kOpenSeconds, [this] { ResetTAP(); });
}

void SettingUI::DisableScreen() {
    // An interstitial may follow the closing, but not at the login screen or during play.
    if (gs_.currentState != UIState::Login && gs_.currentState != UIState::Play) {
        if (AdsManager::Inst) AdsManager::Inst->showInterstitialAdWithChance(AdPolicy::kScreenClosedChance);
    }
    // Brings back the banner that InitUI hid, during play only.
    if (gs_.currentState == UIState::Play && AdsManager::Inst) AdsManager::Inst->NETWORKA_BannerVisibility(true, false);
    // From here on IsOpen is false. The scale, the active flag and the sibling place all return to
    // what Build left, ready for the next InitUI.
    root_->scale = {kHiddenScale, kHiddenScale, 1.0f};
    root_->SetActive(false);
    root_->SetSiblingIndex(static_cast<std::size_t>(childIndex));
    closing_ = false;
}

JSONObject SettingUI::AutomationState() const {
    JSONObject rows = JSONObject::array();
    // Reported in the order text line, Facebook, Google.
    for (engine::Node* row : accountLoginRow) rows.push_back(row->Active());
    return JSONObject{{"shown", IsOpen()},
                      {"sound", gs_.isSound},
                      {"music", gs_.isMusic},
                      {"vibrate", gs_.isVibrate},
                      {"tableStyle", TableStyle()},
                      {"tableStyles", table_style::kCount},
                      {"version", lobby::GetText(version)},
                      {"appVersion", gs_.GetDevice().AppVersion()},
                      {"logout", logOutPanel->Active()},
                      {"accountRows", rows},
                      {"ignoringTaps", resetTap}};
}

}  // namespace client
