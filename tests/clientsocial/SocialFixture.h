#pragma once
// The table fixture with the dashboard and the social area: the chat panel, the request popups, the
// invite panel and the buddies screen, driven by server messages through the dispatcher.

#include <algorithm>
#include <string>
#include <vector>

#include "client/lobby/DashboardUI.h"
#include "client/social/BuddiesUI.h"
#include "client/social/BuddyReqCell.h"
#include "client/social/ChatUI.h"
#include "client/social/InviteUI.h"
#include "client/social/SocialRows.h"
#include "client/core/PreLoader.h"
#include "tests/clienttable/TableFixture.h"

namespace socialtest {

using client::JSONObject;
using client::OrderedJSON;

class SocialTest : public tabletest::TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        dashboard = &app->Add<client::DashboardUI>(app->ScreensLayer(), app->GetGS());
        social = &app->Add<client::SocialRows>(*app, *play);
        chat = &social->Chat();
        gs()._myDetail.username = "Riley";
        Advance(0.1);
    }

    // Clip names played since the last call.
    std::vector<std::string> Sounds() {
        std::vector<std::string> clips;
        for (const auto& played : audio->Played()) clips.push_back(played.clip);
        audio->ClearRecord();
        return clips;
    }
    static bool Has(const std::vector<std::string>& list, const std::string& item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    }
    bool Loading() { return app->GetPreLoader().IsShown(); }
    OrderedJSON LastSent(const std::string& en) const {
        for (auto it = connection.sent.rbegin(); it != connection.sent.rend(); ++it) {
            if ((*it)["en"] == en) return (*it)["data"];
        }
        return nullptr;
    }

    client::DashboardUI* dashboard = nullptr;
    client::SocialRows* social = nullptr;
    client::ChatUI* chat = nullptr;
};

}  // namespace socialtest
