// Build-time settings: defaults per server set, and overrides from a settings file.
#include <gtest/gtest.h>

#include <fstream>

#include "ClientAppFixture.h"
#include "client/core/Settings.h"
#include "wire/LocalDefaults.h"

using client::ChooseSERVER;
using client::JSONObject;
using client::Settings;

// The other addresses are built from the socket address by adding a path, so a change of server
// set moves them together.
TEST(Settings, LocalDefaultsPointAtTheLoopbackServer) {
    const Settings s;
    EXPECT_EQ(s._server, ChooseSERVER::Local);
    EXPECT_EQ(s.SocketUrl(), "http://127.0.0.1:8370");
    EXPECT_EQ(s.ConfigUrl(), "http://127.0.0.1:8370/config");
    EXPECT_EQ(s.InternetCheckUrl(), "http://127.0.0.1:8370/ping");
    EXPECT_EQ(s.UploadImgPath(), "http://127.0.0.1:8370/images/");
    EXPECT_EQ(s.EncKeyString, wire::kDefaultKey);
    EXPECT_EQ(s.EncIvString, wire::kDefaultIv);
    EXPECT_FALSE(s.isEncrypt);
    EXPECT_EQ(s.appVersion, "1.0");
    // Every default address must be on the loopback or under .invalid, a name reserved so that it
    // does not resolve. A default naming a real host would fail here.
    for (const auto& url : s._serverUrls) EXPECT_TRUE(url.find("127.0.0.1") != std::string::npos || url.find(".invalid") != std::string::npos) << url;
}

// Arrays merge by position and nested objects by key. One address in _serverUrls replaces entry 0
// and leaves entry 1, and since _server is now Dev, SocketUrl takes the untouched entry 1.
TEST(Settings, MergeOverridesOnlyTheGivenKeys) {
    Settings s;
    std::string error;
    ASSERT_TRUE(s.Merge(JSONObject::parse(R"({"_server":"Dev","_serverUrls":["http://127.0.0.1:9"],"isEncrypt":true,
                                              "networkB":{"isTesting":false}})"),
                        &error))
        << error;
    EXPECT_EQ(s._server, ChooseSERVER::Dev);
    EXPECT_EQ(s._serverUrls[0], "http://127.0.0.1:9");
    EXPECT_EQ(s._serverUrls[1], "https://dev.spades.invalid");
    EXPECT_TRUE(s.isEncrypt);
    EXPECT_FALSE(s.networkB.isTesting);
    // The sibling key in the nested object keeps its default, so networkB is not replaced as a
    // whole.
    EXPECT_EQ(s.networkB.rewardId, Settings().networkB.rewardId);
    EXPECT_EQ(s.SocketUrl(), "https://dev.spades.invalid");
}

// The first case mixes a valid isEncrypt with a misspelt key. The valid half must not stick, so a
// failed Merge leaves the object as it was. The messages are compared in full, so rewording one
// means changing it here too.
TEST(Settings, AMistakeRejectsTheWholeOverride) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"isEncrypt":true,"isEncrytp":true})", "setting \"isEncrytp\" is not a setting"},
        {R"({"isEncrypt":"yes"})", "setting \"isEncrypt\" expects true or false"},
        {R"({"_server":"staging"})", "setting \"_server\" expects \"local\", \"dev\", \"live\" or 0..2"},
        {R"({"_server":3})", "setting \"_server\" expects \"local\", \"dev\", \"live\" or 0..2"},
        {R"({"_serverUrls":["a","b","c","d"]})", "setting \"_serverUrls\" expects an array of at most three strings"},
        {R"({"networkA":{"bannerId":5}})", "setting \"networkA\" has an unknown key or a wrong type at \"bannerId\""},
        {R"([1])", "settings must be a JSON object"},
    };
    for (auto [text, reason] : cases) {
        // A new object for each case, so that the unchanged check compares with the defaults and
        // not with an earlier case.
        Settings s;
        std::string error;
        EXPECT_FALSE(s.Merge(JSONObject::parse(text), &error)) << text;
        EXPECT_EQ(error, reason) << text;
        EXPECT_FALSE(s.isEncrypt) << text;   // unchanged
        EXPECT_EQ(s._server, ChooseSERVER::Local) << text;
    }
}

TEST(Settings, LoadFileReportsUnreadableFiles) {
    clienttest::TempDir dir;
    Settings s;
    std::string error;
    EXPECT_FALSE(s.LoadFile((dir.Path() / "missing.json").string(), &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);

    const auto bad = dir.Path() / "bad.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before LoadFile opens it. The text stops inside the literal true, so it cannot parse.
    std::ofstream(bad) << "{\"isDirect\": tru";
    EXPECT_FALSE(s.LoadFile(bad.string(), &error));
    EXPECT_NE(error.find("is not JSON"), std::string::npos);

    const auto good = dir.Path() / "good.json";
    std::ofstream(good) << R"({"isDirect": true, "EncKeyString": "0123456789abcdef"})";
    // The same object loads successfully after two failures, so a failed load does not block a
    // later one.
    ASSERT_TRUE(s.LoadFile(good.string(), &error)) << error;
    EXPECT_TRUE(s.isDirect);
    EXPECT_EQ(s.EncKeyString, "0123456789abcdef");
    // The log form masks the key, while the field itself still holds the loaded value.
    EXPECT_EQ(s.ToLogJson()["EncKeyString"], "<redacted>");
}
