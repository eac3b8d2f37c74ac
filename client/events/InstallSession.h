#pragma once
// Puts the connection, the login, the lobby and the session events into a ClientApp, in that order:
// SigninSampleScript, LoginUI, DashboardUI, SocketHandler (registered as GS's connection), SessionEvents.
// The app destroys them in the reverse order.
//
//   client::ClientApp app(std::move(options));
//   client::SessionParts parts = client::InstallSession(app);            // the real socket and HTTP
//   // tests:
//   client::SessionOptions session;
//   auto socket = std::make_unique<client::FakeSocketIo>();
//   client::FakeSocketIo& fake = *socket;
//   session.socket = std::move(socket);
//   session.web = &fake_web;
//   client::InstallSession(app, std::move(session));

#include <memory>
#include <optional>
#include <string>

#include "client/login/GoogleSignIn.h"
#include "client/net/SocketIo.h"

namespace client {

class ClientApp;
class DashboardUI;
class LoginUI;
class SessionEvents;
class SigninSampleScript;
class SocketHandler;
class WebRequest;

struct SessionOptions {
    std::unique_ptr<SocketIo> socket;                     // null: the engine's Socket.IO client
    WebRequest* web = nullptr;                            // null: the app's own (ClientApp::GetWebRequest)
    std::unique_ptr<GoogleSignIn> google;                 // null: the desktop stand-in below
    std::optional<GoogleIdentity> desktopGoogleIdentity;  // the desktop stand-in's account; none: sign-in fails
    std::string extraCaFile;                              // PEM trusted besides the system store (wss://)
};

struct SessionParts {
    SigninSampleScript& google;
    LoginUI& login;
    DashboardUI& dashboard;
    SocketHandler& socket;
    SessionEvents& events;
};

SessionParts InstallSession(ClientApp& app, SessionOptions options = {});

}  // namespace client
