/*
 * Builds the session's parts in the app and returns references to them, filling each dependency
 * the options leave out with a default. The parts belong to the app, so the references are good
 * only as long as it keeps them.
 */
#include "client/events/InstallSession.h"

#include "client/core/ClientApp.h"
#include "client/core/GS.h"
#include "client/events/SessionEvents.h"
#include "client/lobby/DashboardUI.h"
#include "client/login/LoginUI.h"
#include "client/login/SigninSampleScript.h"
#include "client/net/SocketHandler.h"

namespace client {

SessionParts InstallSession(ClientApp& app, SessionOptions options) {
    GS& gs = app.GetGS();
    // A supplied sign-in wins, and desktopGoogleIdentity is then ignored.
    std::unique_ptr<GoogleSignIn> google = options.google ? std::move(options.google)
                                                          : std::make_unique<DesktopGoogleSignIn>(options.desktopGoogleIdentity);
    auto& signin = app.Add<SigninSampleScript>(gs, std::move(google));
    auto& login = app.Add<LoginUI>(app.ScreensLayer(), gs);
    auto& dashboard = app.Add<DashboardUI>(app.ScreensLayer(), gs);
    // Likewise, extraCaFile matters only when no socket is supplied.
    std::unique_ptr<SocketIo> socket = options.socket ? std::move(options.socket) : MakeEngineSocketIo(options.extraCaFile);
    // Unlike the two above, this is a plain pointer and no ownership moves with it.
    WebRequest* web = options.web ? options.web : app.GetWebRequest();
    auto& handler = app.Add<SocketHandler>(gs, std::move(socket), web);
    auto& events = app.Add<SessionEvents>(gs);
    return SessionParts{signin, login, dashboard, handler, events};
}

}  // namespace client
