#pragma once
// A fresh client with the table per test: fake device, null audio, a temporary data folder, the manual
// clock, a fake connection, the session gate (so server errors behave as in the program) and the table.
// Server messages go in through GS::OnReceiveData, exactly as the connection delivers them.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/core/ClientApp.h"
#include "client/core/Dispatcher.h"
#include "client/core/FakeConnection.h"
#include "client/core/GS.h"
#include "client/events/SessionEvents.h"
#include "client/table/CardCell.h"
#include "client/table/PlayUI.h"
#include "client/table/SPlayer.h"
#include "client/table/TableRows.h"
#include "engine/core/Audio.h"
#include "engine/core/Device.h"
#include "engine/core/Input.h"
#include "engine/core/Loop.h"
#include "tests/support/FakeDeviceApp.h"
#include "tests/support/TempDir.h"

namespace tabletest {

using client::JSONObject;

using TempDir = testsupport::TempDir;

inline const std::string kMe = "me";

// A seat entry as the server sends it in "pi" and "JT".
inline JSONObject SeatEntry(int si, const std::string& id, const std::string& name, long long chips = 5000) {
    return {{"_id", id}, {"si", si}, {"name", name}, {"pp", "3"}, {"chips", chips}, {"isRobot", id != kMe}};
}

class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = testsupport::MakeFakeDeviceApp(dir.Path(), 11, &fake_device);
        app->SetConnection(&connection);
        audio = dynamic_cast<engine::NullAudio*>(&app->GetEngine().GetAudio());
        events = &app->Add<client::SessionEvents>(app->GetGS());
        play = &app->Add<client::PlayUI>(app->ScreensLayer(), app->GetGS(), app->GetEngine().GetRandom());
        rows = &app->Add<client::TableRows>(*play, app->GetGS(), app->GetDispatcher());
        gs()._myDetail._id = kMe;
        gs()._config.STT = 30;
        gs()._config.WNRT = 10;
        Advance(0.1);
    }

    void TearDown() override { app.reset(); }

    client::GS& gs() { return app->GetGS(); }
    engine::Loop& loop() { return app->GetLoop(); }
    engine::Input& input() { return app->GetLoop().GetInput(); }
    void Advance(double seconds) { app->GetLoop().Advance(seconds); }

    // One server message with a success status.
    void Send(const std::string& en, JSONObject data) {
        gs().OnReceiveData({{"en", en}, {"status", "success"}, {"message", ""}, {"data", std::move(data)}});
    }
    void SendError(const std::string& en, const std::string& message) {
        gs().OnReceiveData({{"en", en}, {"status", "error"}, {"message", message}, {"data", JSONObject::object()}});
    }

    // A table record with four seats, the local player in seat `own`; `extra` keys are merged in.
    JSONObject Table(int own, const std::string& gameType = "normal", JSONObject extra = JSONObject::object()) {
        JSONObject pi = JSONObject::array();
        const char* names[] = {"Ava", "Ben", "Cat", "Dan"};
        for (int si = 0; si < 4; ++si) pi.push_back(SeatEntry(si, si == own ? kMe : "robot-" + std::to_string(si), names[si]));
        JSONObject d = {{"_id", "t1"}, {"tblBootedAmount", 100}, {"gameType", gameType}, {"round", 1},
                        {"totalRound", 5}, {"pi", pi}, {"userPoint", JSONObject::array()}, {"tst", ""}};
        for (auto& [key, value] : extra.items()) d[key] = value;
        return d;
    }
    void SeatFour(int own, const std::string& gameType = "normal") { Send("GT", Table(own, gameType)); }

    // A deal: `mine` for the local seat `own`, placeholders for the others.
    JSONObject Deal(int own, const std::vector<std::string>& mine, int round = 1) {
        JSONObject s = JSONObject::array();
        for (int si = 0; si < 4; ++si) {
            JSONObject cards = JSONObject::array();
            if (si == own) for (const auto& c : mine) cards.push_back(c);
            else for (std::size_t i = 0; i < mine.size(); ++i) cards.push_back("U");
            s.push_back({{"si", si}, {"cards", cards}});
        }
        return {{"round", round}, {"s", s}};
    }

    std::vector<std::string> HandNames() const {
        std::vector<std::string> names;
        for (const client::CardCell* view : play->UserCards) names.push_back(view->Name());
        return names;
    }
    std::vector<std::string> Sent() const { return connection.SentNames(); }
    const client::OrderedJSON& LastSentData() const { return connection.sent.back()["data"]; }

    TempDir dir{"clienttable"};
    client::FakeConnection connection;
    std::unique_ptr<client::ClientApp> app;
    engine::FakeDevice* fake_device = nullptr;
    engine::NullAudio* audio = nullptr;
    client::SessionEvents* events = nullptr;
    client::PlayUI* play = nullptr;
    client::TableRows* rows = nullptr;
};

// Thirteen cards in the order the server sends them (sorted).
inline const std::vector<std::string> kHand13 = {"l-2", "l-9", "l-14", "c-3", "c-7", "c-11", "f-4",
                                                 "f-8", "f-13", "k-3", "k-6", "k-10", "k-14"};

}  // namespace tabletest
