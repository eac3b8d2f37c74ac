#pragma once
// Puts the settings area into a ClientApp after the session and the table (InstallSession, InstallTable):
// the social network service (MyFacebookInit), the push service (FireBaseInit), the settings screen, the
// rows "userReview" and "CFSB", and the hooks that open the settings, help, rating and update screens from
// the dashboard, the table and the connection manager.

#include <memory>
#include <optional>

#include "client/login/PushService.h"
#include "client/login/SocialNetwork.h"
#include "engine/notify/DesktopNotifications.h"

namespace client {

class ClientApp;
class FireBaseInit;
class MyFacebookInit;
class SettingUI;

struct SettingsOptions {
    std::unique_ptr<SocialNetwork> social;      // null: DesktopSocialNetwork with the settings' socialAccount
    std::unique_ptr<PushService> push;          // null: RelayPushService with its token in the data folder
    std::unique_ptr<engine::Notifier> notifier; // null: DesktopNotifications on the session bus
};

struct SettingsParts {
    MyFacebookInit& social;
    FireBaseInit& push;
    SettingUI& settings;
};

SettingsParts InstallSettings(ClientApp& app, SettingsOptions options = {});

}  // namespace client
