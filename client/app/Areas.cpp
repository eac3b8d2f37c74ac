#include "client/app/ClientProgram.h"

#include "client/ads/InstallAds.h"
#include "client/core/ClientApp.h"
#include "client/economy/InstallEconomy.h"
#include "client/events/InstallSession.h"
#include "client/profile/InstallPictures.h"
#include "client/table/InstallPrivateTables.h"
#include "client/social/SocialRows.h"
#include "client/profile/InstallProfile.h"
#include "client/settings/InstallSettings.h"
#include "client/settings/SettingUI.h"
#include "client/table/InstallTable.h"

namespace client {

void AddAreas(ClientApp& app, engine::Pictures* pictures) {
    // The areas' singletons, in the order of their making (the connection manager first, then the
    // dispatcher's handlers, the login screen, the dashboard, the table), are added here as they are
    // built, e.g.:  app.Add<SocketHandler>(app);
    InstallPictures(app, pictures);   // the picture widgets' downloads and built-in pictures
    InstallSession(app);   // Google sign-in, login screen, dashboard, connection manager, session events
    const TableParts table = InstallTable(app);   // the table screen and its rows
    InstallPrivateTables(app, table.play);        // private tables' and watchers' panels and automation
    InstallSocial(app);    // buddies, request popups, the invite panel and the table chat
    InstallAds(app);       // the ad networks and AdsManager
    InstallEconomy(app);   // collect timer and button, ticker, daily wheel, free chips, shop, more games
    InstallProfile(app);   // profile, avatars, gifts, leaderboards and the picture upload
    InstallSettings(app);  // social and push services, settings, help, rating and the update prompt
    // The settings screen's more-games entry opens the economy's more-games list.
    if (SettingUI::Inst && EconomyArea::Inst) {
        SettingUI::Inst->openMoreGames = [] {
            if (EconomyArea::Inst) EconomyArea::Inst->OpenMoreGames();
        };
    }
}

}  // namespace client
