#pragma once
// A picture test around a fresh client app: a fake device with its folders in a temporary folder, a fixed
// random seed and a fake connection that reports itself connected. The fixture adds the screens it draws;
// Render draws the app's whole scene.
//
//   class MyScreens : public testsupport::AppPictureTest {
//       void SetUp() override { MakeApp(); app_->Add<client::DashboardUI>(app_->ScreensLayer(), gs()); }
//   };

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "client/core/ClientApp.h"
#include "client/core/FakeConnection.h"
#include "client/core/GS.h"
#include "engine/core/Loop.h"
#include "tests/support/FakeDeviceApp.h"
#include "tests/support/PictureTest.h"
#include "tests/support/TempDir.h"

namespace testsupport {

class AppPictureTest : public PictureTest<> {
protected:
    void MakeApp(std::uint64_t random_seed = 5) {
        app_ = MakeFakeDeviceApp(dir_.Path(), random_seed);
        app_->SetConnection(&connection_);
        connection_.connected = true;
    }
    void TearDown() override { app_.reset(); }

    client::GS& gs() { return app_->GetGS(); }
    void Advance(double seconds) { app_->GetLoop().Advance(seconds); }
    // A successful server event `en` carrying `data`.
    void Send(const std::string& en, client::JSONObject data) {
        gs().OnReceiveData({{"en", en}, {"status", "success"}, {"message", ""}, {"data", std::move(data)}});
    }
    engine::Bitmap Render(const std::string& name) { return PictureTest::Render(app_->GetEngine().Root(), name); }

    TempDir dir_{"app-pictures"};
    client::FakeConnection connection_;
    std::unique_ptr<client::ClientApp> app_;
};

}  // namespace testsupport
