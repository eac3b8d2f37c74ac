/*
 * Tests the device layer, the engine's start-up and quit, the seeded random numbers and the silent
 * audio player. The desktop device works on real files in a temporary directory, so making a
 * second device over the same directory stands for a second run of the program. The fake device
 * and the null audio keep what they were asked to do, and the tests read those records back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/Audio.h"
#include "engine/core/Device.h"
#include "engine/core/Engine.h"
#include "tests/support/TempDir.h"

namespace engine {
namespace {

// Puts the data in the given directory and the cache in a folder below it. The id file lies in the
// data directory, so two calls with the same path share an id.
DesktopDevice MakeDesktop(const std::filesystem::path& dir) {
    return DesktopDevice(DesktopDeviceOptions{dir, dir / "cache", "1.0", "Spades"});
}

// The first device is gone before the next is made, so an equal id can only have come from disk. A
// different directory must give a different id.
TEST(DesktopDevice, DeviceIdIsMadeOnceAndKeptAcrossRuns) {
    testsupport::TempDir dir{"engine-test"};
    testsupport::TempDir other{"engine-test"};
    std::string first;
    {
        DesktopDevice device = MakeDesktop(dir.Path());
        first = device.DeviceId();
        EXPECT_EQ(device.DeviceId(), first);
    }
    // regex_match has to fit the whole string: exactly 32 lowercase hexadecimal digits, without a
    // line end from the file.
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;
    DesktopDevice next_run = MakeDesktop(dir.Path());
    EXPECT_EQ(next_run.DeviceId(), first);
    DesktopDevice elsewhere = MakeDesktop(other.Path());
    EXPECT_NE(elsewhere.DeviceId(), first);
}

TEST(DesktopDevice, MalformedIdFileIsReplaced) {
    testsupport::TempDir dir{"engine-test"};
    {
        // The inner block closes the stream, so the text is on disk before the device looks for
        // it.
        std::ofstream out(dir.Path() / DesktopDevice::kDeviceIdFile);
        out << "../../etc/passwd\n";
    }
    DesktopDevice device = MakeDesktop(dir.Path());
    const std::string id = device.DeviceId();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
    // A third party to the first answer: a new device reads the same id, which shows that the
    // replacement was written back to the file and not just kept in memory.
    EXPECT_EQ(MakeDesktop(dir.Path()).DeviceId(), id);
}

TEST(DesktopDevice, PlatformStandIns) {
    testsupport::TempDir dir{"engine-test"};
    DesktopDevice device = MakeDesktop(dir.Path());
    EXPECT_EQ(device.InternetReachability(), Reachability::LocalNetwork);
    device.SetReachability(Reachability::None);
    EXPECT_EQ(device.InternetReachability(), Reachability::None);
    EXPECT_TRUE(std::filesystem::is_directory(device.CacheDir()));
    // On the desktop, sharing puts the text on the clipboard, and the title and picture do not
    // show up in it.
    device.Share(ShareRequest{"Join my table 1234", "Spades", dir.Path() / "icon.png"});
    EXPECT_EQ(device.Clipboard(), "Join my table 1234");
    device.OpenUrl("mailto:help@example.invalid");
    EXPECT_EQ(device.OpenedUrls(), std::vector<std::string>{"mailto:help@example.invalid"});
}

TEST(DesktopDevice, PicturePickingAnswersTheSetFileOnceOrCancels) {
    testsupport::TempDir dir{"engine-test"};
    DesktopDevice device = MakeDesktop(dir.Path());
    const auto picture = dir.Path() / "me.png";
    // The temporary stream closes at the end of this statement, so the picture exists before it is
    // picked.
    std::ofstream(picture) << "png";
    std::vector<std::string> answers;
    // Writes a cancelled pick as "none", so that answers and cancellations can be compared in one
    // list.
    auto record = [&](std::optional<std::filesystem::path> p) { answers.push_back(p ? p->filename().string() : "none"); };
    device.SetNextPicture(picture);
    device.PickPicture(PictureRequest{PictureSource::Camera, 512}, record);
    device.PickPicture(PictureRequest{}, record);   // used up: cancelled
    // A file that does not exist counts as a cancelled pick; the callback still gets its answer.
    device.SetNextPicture(dir.Path() / "missing.png");
    device.PickPicture(PictureRequest{}, record);
    EXPECT_EQ(answers, (std::vector<std::string>{"me.png", "none", "none"}));
}

// Setting the state it already has raises nothing: three calls, but only two events.
TEST(Device, PauseIsRaisedOnChangesOnly) {
    FakeDevice device;
    std::vector<bool> seen;
    Subscription sub = device.OnPause().Subscribe([&](bool p) { seen.push_back(p); });
    device.SetPaused(true);
    device.SetPaused(true);
    device.SetPaused(false);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(device.Paused());
}

// Listeners get the length code as it was passed, while the record also holds the duration: code 2
// lasts 2 seconds and code 1 lasts 3.5.
TEST(Device, ToastsAreRecordedAndBroadcast) {
    FakeDevice device;
    std::vector<std::string> seen;
    Subscription sub = device.OnToast().Subscribe([&](const Toast& t) {
        seen.push_back(t.text + "/" + std::to_string(t.length_code));
    });
    device.ShowToast("Double tap or Swipe to throw card.", 2);
    device.ShowToast("long", 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"Double tap or Swipe to throw card./2", "long/1"}));
    ASSERT_EQ(device.Toasts().size(), 2u);
    EXPECT_EQ(device.Toasts()[0].seconds, 2.0);
    EXPECT_EQ(device.Toasts()[1].seconds, 3.5);
}

// The newest dialog lies on top, so the first press closes "Second", whose missing callback is
// simply skipped. The second press closes "First" and runs its callback, and the third finds
// nothing to press and returns false.
TEST(Device, DialogsStackAndTheButtonCallsBackOnce) {
    FakeDevice device;
    std::vector<std::string> log;
    Subscription sub = device.OnDialog().Subscribe([&](const Dialog& d) { log.push_back("shown " + d.title); });
    device.ShowDialog(Dialog{"First", "m1", "OK", [&] { log.push_back("first pressed"); }});
    device.ShowDialog(Dialog{"Second", "m2", "OK", nullptr});
    ASSERT_NE(device.TopDialog(), nullptr);
    EXPECT_EQ(device.TopDialog()->title, "Second");
    EXPECT_TRUE(device.PressDialogButton());
    EXPECT_TRUE(device.PressDialogButton());
    EXPECT_FALSE(device.PressDialogButton());
    EXPECT_FALSE(device.DialogOpen());
    EXPECT_EQ(log, (std::vector<std::string>{"shown First", "shown Second", "first pressed"}));
}

TEST(Engine, FreshEngineWiresItsPartsAndEndsItsLoopOnQuit) {
    testsupport::TempDir dir{"engine-test"};
    EngineOptions options;
    options.data_dir = dir.Path();
    options.random_seed = 42;
    options.loop.speed = 100.0;   // Run() below covers 0.5 s of engine time in a few wall milliseconds
    Engine engine(std::move(options));
    EXPECT_EQ(engine.Dirs().config, dir.Path());
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "cache"));
    EXPECT_EQ(engine.GetPrefs().File(), dir.Path() / Prefs::kFileName);
    EXPECT_EQ(engine.GetDevice().DeviceId().size(), 32u);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / DesktopDevice::kDeviceIdFile));

    // With no renderer chosen in the options the engine uses the null one; the cast gives access
    // to its frame counter.
    auto* renderer = dynamic_cast<NullRenderer*>(&engine.GetRenderer());
    ASSERT_NE(renderer, nullptr);
    engine.GetLoop().Advance(0.1);
    // A tenth of a second makes six frames, so the loop steps 60 times per second.
    EXPECT_EQ(renderer->FramesRendered(), 6u);

    TaskScope scope(engine.GetLoop());
    // The quit must be scheduled before Run(), which does not return until the loop has been asked
    // to end.
    scope.After(0.5, [&] { engine.GetDevice().Quit(); }, TimeBase::Real);
    engine.Run();   // returns once the device's quit request ends the loop
    EXPECT_TRUE(engine.GetLoop().QuitRequested());
    EXPECT_GE(engine.GetLoop().RealTime(), 0.5);
}

TEST(Engine, SeededRandomRepeats) {
    // The same seed must give the same sequence from two separate generators.
    Random a(7), b(7);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(a.Range(0, 100), b.Range(0, 100));
    // An empty range returns its lower bound. Otherwise the upper bound is excluded, as the 200
    // draws below check.
    EXPECT_EQ(a.Range(5, 5), 5);
    for (int i = 0; i < 200; ++i) {
        const int r = a.Range(0, 10);
        EXPECT_TRUE(r >= 0 && r < 10) << r;
    }
}

TEST(NullAudio, RecordsPlaysByKeyAndIndex) {
    NullAudio audio;
    audio.SetClipList({"tap", "deal", "coin"});
    audio.Play("sfx", "tap");
    // Indexes count from 0 in the clip list, so 2 is "coin". An index of 3 or -1 is refused and
    // leaves no record.
    EXPECT_TRUE(audio.PlayIndex("sfx", 2, 0.5f));
    EXPECT_FALSE(audio.PlayIndex("sfx", 3));
    EXPECT_FALSE(audio.PlayIndex("sfx", -1));
    EXPECT_EQ(audio.Played(), (std::vector<PlayedClip>{{"sfx", "tap", 1.0f}, {"sfx", "coin", 0.5f}}));

    // With lenient clips off, a key that was neither listed nor loaded is not recorded. Only
    // "deal" joins the two earlier plays, which makes three.
    audio.SetLenientClips(false);
    audio.Play("sfx", "never-loaded");
    audio.LoadClip("deal", Clip{{0, 100, -100}, 22050, 1});
    audio.Play("card", "deal");
    EXPECT_EQ(audio.Played().back(), (PlayedClip{"card", "deal", 1.0f}));
    EXPECT_EQ(audio.Played().size(), 3u);

    audio.StartMusic("bg");
    // Muting does not stop the music: it still counts as playing until StopMusic().
    audio.SetMusicMuted(true);
    EXPECT_TRUE(audio.MusicPlaying());
    EXPECT_TRUE(audio.MusicMuted());
    audio.StopMusic();
    EXPECT_FALSE(audio.MusicPlaying());
}

}  // namespace
}  // namespace engine
