#pragma once
// The build-time settings of the client, in one struct with their defaults. A JSON settings file
// (LoadFile) and then the command line (client/app) override them.
//
// Settings file: a JSON object whose keys are the field names below; any subset may be given.
//   {"_server": "local", "_serverUrls": ["http://127.0.0.1:9000", "", ""], "isEncrypt": true,
//    "EncKeyString": "...", "networkA": {"isTesting": false}}
// "_server" takes "local", "dev", "live" (any case) or 0..2. An address list may be shorter than three
// entries: the given ones replace the first entries. A key that is unknown, or a value of the wrong
// type, rejects the whole file with a reason: a mistyped setting must not pass unnoticed.

#include <array>
#include <optional>
#include <string>

#include "client/core/Enums.h"
#include "client/core/JSONObject.h"

namespace client {

// Identifiers of one advertising network. The defaults are inert placeholders: nothing on this desktop
// build talks to a real ad network.
struct AdNetworkSettings {
    bool isTesting = true;                      // use the network's test ads
    std::string appId = "test-app";             // application (game) identifier
    std::string bannerId = "test-banner";       // banner unit or placement
    std::string interstitialId = "test-interstitial";
    std::string rewardId = "test-rewarded";
};

// The account of the desktop stand-in of the social network (settings key "socialAccount", an object with
// these keys). `token` is the provider's signed token for `id`; it is never logged.
struct DesktopSocialAccount {
    std::string id;
    std::string name;
    std::string email;
    std::string token;
    bool likesPage = false;
};

struct Settings {
    using AddressList = std::array<std::string, 3>;   // indexed by ChooseSERVER: Local, Dev, Live

    ChooseSERVER _server = ChooseSERVER::Local;        // which server set to use
    AddressList _serverUrls;                           // Socket.IO game server per set        (Local "http://127.0.0.1:8370")
    AddressList _versionUrls;                          // server-choice (configuration) GET     (Local "http://127.0.0.1:8370/config")
    AddressList _internetCheckUrls;                    // address fetched by the internet watch (Local "http://127.0.0.1:8370/ping")
    AddressList _uploadImgpaths;                       // image server base; upload = base + "uploadImage" (Local "http://127.0.0.1:8370/images/")
    std::string EncKeyString;                          // AES key text, 16/24/32 ASCII chars; default: the local-play key shared with the server
    std::string EncIvString;                           // AES vector text, 16 ASCII chars; default: the local-play vector
    bool isDebugLog = false;                           // log connection events and every message (tokens redacted)
    bool isEncrypt = false;                            // payloads and the configuration answer are AES-encrypted
    bool isDirect = false;                             // skip the server-choice request and connect straight away

    AdNetworkSettings networkA;                        // the first ad network
    AdNetworkSettings networkB;                        // the second ad network
    std::string socialAppId = "0000000000";            // social network application id (placeholder)
    std::string googleClientId = "local.apps.invalid"; // Google sign-in client id (placeholder)
    std::optional<DesktopSocialAccount> socialAccount; // the social network stand-in's account; none: its login is refused
    std::string moreGamesGameId = "vantorel_multiplayer";          // game identifier sent to the more-games service
    std::string moreGamesToken = "Qh7TzR2mXc9LwB4nVy6KpE3sJd8GfA1u"; // more-games service access token (32 letters and digits)

    std::string androidAppLink = "https://store.spades.invalid/app";     // this app's store page
    std::string iOSAppLink = "https://store.spades.invalid/ios-app";     // the other platform's store page
    std::string storeLink = "https://store.spades.invalid/maker";        // the store page listing the maker's apps
    std::string ruleLink = "https://spades.invalid/rules";               // rules page; the server configuration may replace it
    std::string FBPageURL = "https://social.spades.invalid/spades";      // the game's social network page
    std::string feedbackMail = "support@spades.invalid";                 // address of the feedback mail
    std::string _shareTxt = "Play Spades with me! ";                     // share text; the store link follows it

    std::string appVersion;                            // the build's version (CMake SPADES_APP_VERSION, "1.0"); compared with the configuration's "av" per component
    std::string productName = "Spades";                // the product name the device services report

    Settings();   // the defaults noted above

    const std::string& SocketUrl() const { return _serverUrls[Index()]; }
    const std::string& ConfigUrl() const { return _versionUrls[Index()]; }
    const std::string& InternetCheckUrl() const { return _internetCheckUrls[Index()]; }
    const std::string& UploadImgPath() const { return _uploadImgpaths[Index()]; }
    std::size_t Index() const { return static_cast<std::size_t>(_server); }

    // Applies the keys of `overrides` on top of this. On a bad key or value returns false with a reason
    // and leaves this unchanged.
    bool Merge(const JSONObject& overrides, std::string* error);
    // Reads a settings file and merges it. False with a reason when the file cannot be read, is not JSON
    // or does not merge.
    bool LoadFile(const std::string& path, std::string* error);

    // The settings as JSON for a log line or the automation channel; the key and vector are "<redacted>".
    JSONObject ToLogJson() const;
};

}  // namespace client
