#pragma once
// The profile, avatar, gift and leaderboard screens' part of the client: the dispatcher rows
// "userProfile", "UMP", "changeProfile", "audioDepositChips", "leaderBoard" and "leaderBoardWinRatio",
// the gift picker under the table (opened by the seats' gift buttons), the picture upload's HTTP client,
// and their automation (docs/automation.md): the state sections "profile", "avatars", "gifts" and
// "leaderboard" and the commands "profileName", "pickPicture", "chooseAvatar", "seatProfile",
// "giftButton", "chooseGift" and "leaderboardTab".
//
// Needs the dashboard and the table made first (InstallSession, InstallTable).

#include <memory>

#include "client/core/JSONObject.h"
#include "client/profile/PictureUpload.h"
#include "engine/core/Broadcast.h"

namespace client {

class ClientApp;
class GS;
class GiftScreen;

class ProfileRows {
public:
    // `upload`: the picture upload to use; null makes one on the engine's HTTP client.
    ProfileRows(ClientApp& app, std::unique_ptr<PictureUpload> upload = nullptr);
    ~ProfileRows();
    ProfileRows(const ProfileRows&) = delete;
    ProfileRows& operator=(const ProfileRows&) = delete;

    // DashboardUI.OpenProfile / PlayUI.OpenProfile: a profile screen for the answer, where the player is.
    void OpenProfile(const JSONObject& data);
    // DashboardUI.openLeaderboard: the open board re-initialised, or a new one.
    void openLeaderboard(const std::string& type, const JSONObject& data);

    GiftScreen* Gifts() const { return gifts_; }

private:
    GS& gs_;
    std::unique_ptr<PictureUpload> upload_;
    GiftScreen* gifts_ = nullptr;
    engine::SubscriptionSet subs_;
};

ProfileRows& InstallProfile(ClientApp& app, std::unique_ptr<PictureUpload> upload = nullptr);

}  // namespace client
