/*
 * Drives the picture widget frame by frame against a scripted downloader, so a test decides when
 * and how a download ends. LoadIMG records its request at once, the test answers that request by
 * its index, and the following frames let the client act on the answer. Results are read from the
 * widget's picture key, its busy indicator and the service's registry, whose count shows whether
 * replaced, refused or abandoned pictures were released. The last test goes on to the rendered
 * pixels.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PictureFixture.h"
#include "client/core/PreLoader.h"
#include "engine/core/Widgets.h"
#include "engine/sdl/Fonts.h"
#include "engine/sdl/OffscreenRenderer.h"

namespace profiletest {
namespace {

using Strings = std::vector<std::string>;

TEST_F(PictureTest, EachFormOfReferenceShowsABuiltInPictureOrDownloadsTheRightAddress) {
    MakeScripted();
    struct Case {
        const char* url;
        bool isRobo;
        const char* shown;      // picture key afterwards; nullptr: the template picture stays
        const char* download;   // the one address fetched; nullptr: none
    };
    // An avatar needs a reference of one or two digits with a value up to 23, and isRobo false:
    // "07" is read as 7, while "24" falls through to the image-server base. On that path a blank
    // becomes %20 and a backslash is dropped, so both backslashes of the second uploads entry are
    // gone from its address.
    const Case cases[] = {
        {"7", false, "avatar-7", nullptr},
        {"0", false, "avatar-0", nullptr},
        {"07", false, "avatar-7", nullptr},
        {"23", false, "avatar-23", nullptr},
        {"24", false, nullptr, "http://pictures.test/img/24"},     // past the last avatar: a server path
        {"ab", false, nullptr, "http://pictures.test/img/ab"},     // two characters that are not digits
        {"7a", false, nullptr, "http://pictures.test/img/7a"},
        {"100", false, nullptr, "http://pictures.test/img/100"},   // three digits are never an avatar
        {"robot3", true, "robot", nullptr},
        {"computer", true, "computer", nullptr},
        {"robot3", false, nullptr, "http://pictures.test/img/robot3"},   // only a robot's reference is a robot name
        {"robot99", true, nullptr, "http://pictures.test/img/robot99"},
        {"7", true, nullptr, "http://pictures.test/img/7"},             // a robot's reference is never an avatar
        {"uploads/a b.png", false, nullptr, "http://pictures.test/img/uploads/a%20b.png"},
        {"uploads\\u 1\\x.png", false, nullptr, "http://pictures.test/img/uploadsu%201x.png"},
        {"http://cdn.test/p q.png", false, nullptr, "http://cdn.test/p q.png"},   // a web address goes unchanged
        {"https://cdn.test/a.jpg", true, nullptr, "https://cdn.test/a.jpg"},
    };
    for (const Case& c : cases) {
        client::IMGLoader& widget = AddWidget(c.url);
        // The downloader is shared by all cases, so the count taken here marks where this case's
        // own requests begin.
        const std::size_t before = scripted->requests.size();
        widget.LoadIMG(c.url, c.isRobo);
        EXPECT_EQ(widget.icon->picture, c.shown ? c.shown : "avatar-default") << c.url;
        EXPECT_EQ(widget.isLoaded, c.shown != nullptr) << c.url;
        EXPECT_EQ(widget.preloader->Active(), c.download != nullptr) << c.url << ": busy only while downloading";
        const Strings urls = scripted->Urls();
        const Strings fetched(urls.begin() + static_cast<long>(before), urls.end());
        EXPECT_EQ(fetched, c.download ? Strings{c.download} : Strings{}) << c.url;
    }
}

TEST_F(PictureTest, AnEmptyReferenceKeepsThePictureAndHidesTheBusyIndicator) {
    MakeScripted();
    client::IMGLoader& widget = AddWidget();
    widget.LoadIMG("7", false);
    // A built-in picture leaves the indicator off, so it is switched on by hand to give the empty
    // reference something to hide.
    widget.ShowPreLoader(true);
    widget.LoadIMG("", false);
    EXPECT_EQ(widget.icon->picture, "avatar-7");
    EXPECT_FALSE(widget.preloader->Active());
    EXPECT_TRUE(scripted->requests.empty());
}

TEST_F(PictureTest, TheBusyIndicatorTurnsClockwiseThreeDegreesAFrameOnlyWhileShown) {
    MakeScripted();
    client::IMGLoader& widget = AddWidget();
    widget.LoadIMG("uploads/p.png", false);
    const float start = widget.preloader->rotation.z;
    Frames(10);
    // Clockwise is negative about z: 10 frames of 3 degrees give -30. The tolerance absorbs float
    // rounding from the added steps.
    EXPECT_NEAR(widget.preloader->rotation.z - start, -30.0f, 1e-3f);
    scripted->Fail(0, "refused");
    Frames(1);   // the download task sees the answer and hides the indicator
    const float stopped = widget.preloader->rotation.z;
    Frames(10);
    EXPECT_FALSE(widget.preloader->Active());
    // Compared exactly, since a hidden indicator must not be turned at all.
    EXPECT_EQ(widget.preloader->rotation.z, stopped);
}

TEST_F(PictureTest, ADownloadedPictureIsShownAndAFailedOneKeepsThePreviousPicture) {
    MakeScripted();
    client::IMGLoader& widget = AddWidget();
    widget.LoadIMG("uploads/first.png", false);
    scripted->Succeed(0, EncodePng(16, 8, {0, 200, 0, 255}));
    Frames(2);
    ASSERT_NE(Shown(widget), nullptr);
    EXPECT_EQ(Shown(widget)->bitmap.Width(), 16);
    EXPECT_TRUE(widget.isLoaded);
    const std::string first = widget.icon->picture;

    struct Failure {
        const char* name;
        client::ImageDownloader::Result answer;
    };
    // The fields are success, body and error. The first two fail in transport; the other three
    // arrive successfully and must be refused afterwards: by content, by the 2049-pixel side, and
    // by a body one byte over the service's own limit.
    const Failure failures[] = {
        {"transport error", {false, "", "Connection refused"}},
        {"not found", {false, "", "HTTP status 404"}},
        {"undecodable", {true, "<html>oops</html>", ""}},
        {"too large when decoded", {true, EncodePng(2049, 1, {0, 0, 0, 255}), ""}},
        {"over the byte limit", {true, std::string(service->Limits().max_bytes + 1, '\0'), ""}},
    };
    for (const Failure& f : failures) {
        widget.LoadIMG("uploads/next.png", false);
        ASSERT_TRUE(widget.preloader->Active()) << f.name;
        // The newest request is the last one: index 1 in the first round, since index 0 fetched
        // the first picture, and 5 in the last.
        scripted->Answer(scripted->requests.size() - 1, f.answer);
        Frames(2);
        EXPECT_EQ(widget.icon->picture, first) << f.name;
        EXPECT_FALSE(widget.preloader->Active()) << f.name;
        // An unchanged key is not enough: the picture behind it must still be registered, so
        // starting a download may not release the old one.
        EXPECT_NE(Shown(widget), nullptr) << f.name;
    }
    EXPECT_EQ(service->Registered(), 1u) << "refused downloads must not stay in the registry";
}

TEST_F(PictureTest, SwitchingTheWidgetOffStopsItsDownload) {
    MakeScripted();
    // The widget sits under a screen of its own so that switching off the parent, not the widget
    // itself, is what stops the download.
    engine::Node& screen = app->ScreensLayer().AddChild("screen");
    auto& widget = screen.AddChild<client::IMGLoader>("pic", engine::Vec2{80.0f, 80.0f});
    widget.LoadIMG("uploads/p.png", false);
    screen.SetActive(false);
    Frames(1);
    EXPECT_TRUE(scripted->requests[0].cancelled);
    EXPECT_FALSE(widget.Downloading());
    scripted->Succeed(0, EncodePng(4, 4, {9, 9, 9, 255}));   // too late: dropped like a real cancelled request
    Frames(2);
    EXPECT_EQ(widget.icon->picture, "avatar-default");

    widget.LoadIMG("uploads/p.png", false);   // a disabled widget ignores LoadIMG
    EXPECT_EQ(scripted->requests.size(), 1u);

    screen.SetActive(true);
    widget.LoadIMG("uploads/p.png", false);   // and starts over once switched on again
    ASSERT_EQ(scripted->requests.size(), 2u);
    scripted->Succeed(1, EncodePng(4, 4, {9, 9, 9, 255}));
    Frames(2);
    EXPECT_NE(Shown(widget), nullptr);
}

TEST_F(PictureTest, AnAnswerArrivingInTheFrameTheWidgetWasSwitchedOffIsDropped) {
    MakeScripted();
    client::IMGLoader& widget = AddWidget();
    widget.LoadIMG("uploads/p.png", false);
    widget.SetActive(false);
    // No frame runs between switching off and this answer, unlike in the test above, so the result
    // itself has to be discarded and nothing may stay registered.
    scripted->Succeed(0, EncodePng(4, 4, {9, 9, 9, 255}));
    Frames(2);
    EXPECT_EQ(widget.icon->picture, "avatar-default");
    EXPECT_EQ(service->Registered(), 0u);
}

TEST_F(PictureTest, DestroyingTheWidgetCancelsItsDownloadAndReleasesItsPicture) {
    MakeScripted();
    client::IMGLoader& shown = AddWidget("shown");
    shown.LoadIMG("uploads/a.png", false);
    scripted->Succeed(0, EncodePng(4, 4, {1, 2, 3, 255}));
    Frames(2);
    const std::string key = shown.icon->picture;
    ASSERT_TRUE(pictures.Has(key));

    // One widget already holds a picture and the other is still waiting, so both kinds of clean-up
    // are covered: releasing the key and cancelling request 1.
    client::IMGLoader& loading = AddWidget("loading");
    loading.LoadIMG("uploads/b.png", false);
    shown.Destroy();
    loading.Destroy();
    Frames(2);
    EXPECT_TRUE(scripted->requests[1].cancelled);
    EXPECT_FALSE(pictures.Has(key));
    EXPECT_EQ(service->Registered(), 0u);
}

TEST_F(PictureTest, TheNewestReferenceWinsOverADownloadStillRunning) {
    MakeScripted();
    client::IMGLoader& widget = AddWidget();
    widget.LoadIMG("uploads/old.png", false);
    widget.LoadIMG("uploads/new.png", false);
    // Checked before any frame runs: LoadIMG itself cancels the request it replaces.
    EXPECT_TRUE(scripted->requests[0].cancelled);
    scripted->Succeed(1, EncodePng(6, 6, {0, 0, 255, 255}));
    Frames(2);
    ASSERT_NE(Shown(widget), nullptr);
    EXPECT_EQ(Shown(widget)->bitmap.At(1, 1).b, 255);

    widget.LoadIMG("uploads/slow.png", false);
    widget.LoadIMG("5", false);   // a built-in picture also supersedes the download
    EXPECT_TRUE(scripted->requests[2].cancelled);
    EXPECT_EQ(widget.icon->picture, "avatar-5");
    // The count is zero because the avatar also displaced the picture of new.png, which was
    // registered until then.
    EXPECT_EQ(service->Registered(), 0u) << "the replaced download is released";
}

TEST_F(PictureTest, TwoWidgetsShowingOneAddressEachDownloadIt) {
    MakeScripted();
    client::IMGLoader& a = AddWidget("a");
    client::IMGLoader& b = AddWidget("b");
    a.LoadIMG("http://cdn.test/same.png", false);
    b.LoadIMG("http://cdn.test/same.png", false);
    // Requests for equal addresses are not merged. With separate keys, releasing one widget's
    // picture does not take the other's away.
    EXPECT_EQ(scripted->Urls(), (Strings{"http://cdn.test/same.png", "http://cdn.test/same.png"}));
    scripted->Succeed(0, EncodePng(4, 4, {1, 1, 1, 255}));
    scripted->Succeed(1, EncodePng(4, 4, {1, 1, 1, 255}));
    Frames(2);
    EXPECT_NE(a.icon->picture, b.icon->picture) << "each widget owns the picture it shows";
    EXPECT_NE(Shown(a), nullptr);
    EXPECT_NE(Shown(b), nullptr);
}

TEST_F(PictureTest, LoadDirectImageAndLoadedImage) {
    MakeScripted();
    client::IMGLoader& widget = AddWidget();
    widget.LoadDirectImage("shop/item 1.png");   // unchanged: no base, no escaping
    EXPECT_EQ(scripted->Urls(), Strings{"shop/item 1.png"});
    EXPECT_TRUE(widget.preloader->Active());
    widget.LoadedImage("");                      // an absent sprite: the indicator goes, the picture stays
    EXPECT_FALSE(widget.preloader->Active());
    EXPECT_TRUE(widget.isLoaded);
    EXPECT_EQ(widget.icon->picture, "avatar-default");
    widget.LoadedImage("avatar-9");
    EXPECT_EQ(widget.icon->picture, "avatar-9");
}

}  // namespace
}  // namespace profiletest

namespace profiletest {
namespace {

// What the renderer draws from the registry: the downloaded pixels where the widget sits, and the busy
// indicator over the template while the download runs.
TEST_F(PictureTest, TheRendererDrawsTheDownloadedPicture) {
    MakeScripted();
    engine::FontLibrary fonts;
    engine::OffscreenRenderer offscreen(pictures, fonts);
    ASSERT_TRUE(offscreen.Ok()) << offscreen.Error();
    client::IMGLoader& widget = AddWidget();
    // The scene's origin is the picture's centre with y up: 640 + 200 = 840 and 360 - 100 = 260.
    widget.position = {200.0f, 100.0f, 0.0f};   // 840, 260 in the picture (y down from the top)
    // The pixel checks below compare exact colours, so the tint must not alter them.
    widget.icon->tint = engine::Color::White();
    app->GetPreLoader().DisablePreloader();   // the start-up overlay would dim the frame
    widget.LoadIMG("uploads/p.png", false);
    // Rendered before a frame runs: at three degrees a frame the dot would otherwise have moved
    // off the point sampled below, 260 - 15 = 245.
    offscreen.Render(app->GetEngine().Root(), {});
    // The indicator is 40 px across; its leading dot, white, sits 15 px above the centre before it turns.
    const engine::Rgba8 dot = offscreen.Capture().At(840, 245);
    EXPECT_GT(dot.r, 200);
    EXPECT_GT(dot.b, 200);

    scripted->Succeed(0, EncodePng(8, 8, {10, 200, 30, 255}));
    Frames(1);
    offscreen.Render(app->GetEngine().Root(), {});
    const engine::Bitmap frame = offscreen.Capture();
    // The 80-pixel widget centred on (840, 260) spans x 800 to 880 and y 220 to 300. Two points
    // lie near opposite corners, to show that the 8 by 8 picture is stretched over it; the centre
    // shows that the indicator is gone.
    for (auto [x, y] : {std::pair{810, 235}, std::pair{870, 285}, std::pair{840, 260}}) {
        const engine::Rgba8 px = frame.At(x, y);
        EXPECT_EQ(px.r, 10) << x << "," << y;
        EXPECT_EQ(px.g, 200) << x << "," << y;
    }
}

}  // namespace
}  // namespace profiletest
