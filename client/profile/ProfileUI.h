#pragma once
// One player's card: picture, name, chips and the statistics of partner and solo games. For another
// player the buddy buttons; for the local player (a guest on the dashboard) the name edit, the avatar
// screen and the picture popup, whose camera and gallery options are unlocked by a rewarded video.
//
// Made by the "userProfile" answer (InstallProfile.h) under the dashboard's popups or the table, then
// Init(data). One at a time (Inst); a second answer re-initialises the open one. Click names:
//   "ProfileUI":          "addBuddy", "removeBuddy", "updatepicture", "avatar", "editname", "close"
//   "ProfileUploadPopup": "watchad", "camera", "gallery", "close"
// Opening: sound 5, the table banner hidden, the card grows from a flat line in 0.2 s and fades in over
// 0.4 s. Closing: sound 6, the reverse, then 0.4 s later CloseScreen (an interstitial at R <= 25 away from
// the table, the banner back at the table), the dashboard refreshed, the screen destroyed.
//
// Upload: the picked file is checked and decoded (PNG or JPEG) before anything is sent, scaled to
// 512 x 512 and posted as PNG (a new GUID + ".png", field "sampleFile", with "method" = "post" and the
// session's "token") to the image server's "uploadImage"; its answer's "image" goes to the game server
// with "changeProfile". A refused or failed upload shows "Upload error!" and changes nothing.
//
// The statistics labels keep the product's rich-text form (StatisticText); on screen the value part is
// its own yellow label, since the window draws plain text.

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"
#include "engine/core/Bitmap.h"

namespace client {

class IMGLoader;

class ProfileUI : public engine::Node {
public:
    static ProfileUI* Inst;   // the open screen, null when none

    static ProfileUI& Open(engine::Node& parent);

    ProfileUI();
    ~ProfileUI() override;

    void Init(const JSONObject& data);
    void OpenProfileScreen(bool isEnable);
    void CloseScreen();
    void OnUIBtnClick(const std::string& str);
    void SaveName();                                   // the server accepted the name ("UMP")
    void OpenUploadProfile(bool show);
    void OnProfileOptionBtnClick(const std::string& str);
    void earnRewardedChipsFromUploadImage();
    void OnPicturePicked(const std::optional<std::filesystem::path>& file);
    void TextureSetProfile();
    void UploadProfile(const std::string& url, const std::filesystem::path& png);
    void UploadProfileOnServer();
    void DeductCoinAnimation();
    void RefreshChips();                               // the local player's chips, after a chip update

    static std::string Calculaterate(long long got, long long from);
    // prefix + "<size=18><color=#FFFF35>" + value + "</color></size>"
    static std::string StatisticText(const std::string& prefix, const std::string& value);
    static constexpr const char* kPlayedPrefix = "Game played: ";
    static constexpr const char* kWonPrefix = "Game won: ";
    static constexpr const char* kRatePrefix = "Success rate: ";

    JSONObject AutomationState() const;
    bool EditMode() const;
    bool Closing() const { return closing_; }

    // Parts.
    std::string _id;
    bool isLocalPlayer = false;
    IMGLoader* profileImg = nullptr;
    engine::Node* txt_ProfileName = nullptr;
    engine::Node* txt_ProfileChips = nullptr;
    engine::Node* partner_gamesPlay_txt = nullptr;
    engine::Node* partner_gamesWon_txt = nullptr;
    engine::Node* partner_success_txt = nullptr;
    engine::Node* solo_gamesPlay_txt = nullptr;
    engine::Node* solo_gamesWon_txt = nullptr;
    engine::Node* solo_success_txt = nullptr;
    long long partner_gamePlayed = 0, partner_gameWon = 0, solo_gamePlayed = 0, solo_gameWon = 0;
    engine::Node* addBuddyObj = nullptr;
    engine::Node* removeBuddyObj = nullptr;
    engine::Node* btnEditProfile = nullptr;
    engine::Node* btnAvatar = nullptr;
    engine::Node* editNameBtn = nullptr;
    engine::Node* saveBtn = nullptr;
    engine::Node* nameField = nullptr;
    std::array<engine::Node*, 3> uploadBtns{};         // watch a video, camera, gallery
    engine::Node* sampleProfilePic = nullptr;
    engine::Node* _coinDeductParticle = nullptr;
    engine::Node* _blurBG = nullptr;                   // the card and its dimmer
    engine::Node* profileSelectionRect = nullptr;      // the picture popup
    engine::Node* uploadProfilePopup = nullptr;        // its panel
    engine::Node* uploadProfilecloseBtn = nullptr;
    bool uploading = false;

protected:
    void OnAttached() override;

private:
    void Build();
    void FillStatistics();
    std::string StatisticState(const engine::Node* label) const;

    engine::Bitmap preview_;
    std::string preview_key_;
    std::string name_shown_;
    std::string picture_;   // the picture reference shown
    bool closing_ = false;
    bool alpha_opened_ = false;   // the opening animation ran
    bool popup_shown_ = false;
    engine::SubscriptionSet subs_;
};

}  // namespace client
