// SDL's audio device and the engine's mixer behind the audio interface, on SDL's dummy audio driver.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "SdlTestEnv.h"
#include "engine/sdl/SdlAudio.h"

namespace {

// A tone long enough to be still sounding when the test looks.
engine::Clip Tone(float seconds, float hz) {
    // At 22050 samples a second a five-second tone has 110250 samples, and a period of 440 Hz
    // takes about 50 of them. The peak of 8000 is roughly a quarter of what 16 bits hold, so the
    // cast cannot overflow.
    engine::Clip clip;
    clip.sample_rate = 22050;
    for (int i = 0; i < static_cast<int>(seconds * clip.sample_rate); ++i) {
        clip.samples.push_back(static_cast<std::int16_t>(8000 * std::sin(i * hz * 6.2831853f / clip.sample_rate)));
    }
    return clip;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        enginesdl_test::UseHeadlessDrivers();
        std::string why;
        // The dummy driver has to be chosen before the device opens. If opening fails, the
        // assertion ends SetUp and the test body is not run, which is why the tests use audio_
        // without checking it.
        audio_ = engine::SdlAudio::Open({}, &why);
        ASSERT_NE(audio_, nullptr) << why;
        audio_->LoadClip("long", Tone(5.0f, 440));
        audio_->LoadClip("other", Tone(5.0f, 660));
    }
    std::unique_ptr<engine::SdlAudio> audio_;
};

TEST_F(AudioTest, SourcesPlayTheirOwnClipsAndStopAlone) {
    EXPECT_TRUE(audio_->HasClip("long"));
    audio_->Play("sfx", "long");
    audio_->Play("card", "other", 0.5f);
    EXPECT_TRUE(audio_->SourcePlaying("sfx"));
    EXPECT_TRUE(audio_->SourcePlaying("card"));
    audio_->StopSource("sfx");
    EXPECT_FALSE(audio_->SourcePlaying("sfx"));
    EXPECT_TRUE(audio_->SourcePlaying("card"));

    audio_->Play("sfx", "missing");   // logged, nothing plays, nothing breaks
    // The source was already silent, so this shows that an unknown key starts nothing; it does not
    // show what happens to a clip still sounding there.
    EXPECT_FALSE(audio_->SourcePlaying("sfx"));
    EXPECT_FALSE(audio_->PlayIndex("sfx", 0));   // no clip list yet
    audio_->SetClipList({"long"});
    EXPECT_TRUE(audio_->PlayIndex("sfx", 0));
    EXPECT_TRUE(audio_->SourcePlaying("sfx"));
}

TEST_F(AudioTest, ReplacingAClipThatIsPlayingStopsItFirst) {
    audio_->Play("sfx", "long");
    audio_->LoadClip("long", Tone(1.0f, 220));
    // The five-second tone would still be sounding here, so silence can only come from the
    // replacement. Playing the key again then uses the new one-second tone.
    EXPECT_FALSE(audio_->SourcePlaying("sfx"));
    audio_->Play("sfx", "long");
    EXPECT_TRUE(audio_->SourcePlaying("sfx"));
}

TEST_F(AudioTest, MutedMusicKeepsRunningAndStopEndsIt) {
    EXPECT_FALSE(audio_->MusicPlaying());
    audio_->StartMusic("long");
    EXPECT_TRUE(audio_->MusicPlaying());
    audio_->SetMusicMuted(true);
    EXPECT_TRUE(audio_->MusicMuted());
    // Muting and playing are separate states: muted music still counts as playing, and only
    // StopMusic below turns that off.
    EXPECT_TRUE(audio_->MusicPlaying());
    // Sounds on sources never take the music's channel.
    for (int i = 0; i < 20; ++i) audio_->Play("source-" + std::to_string(i), "other");
    EXPECT_TRUE(audio_->MusicPlaying());
    audio_->StopMusic();
    EXPECT_FALSE(audio_->MusicPlaying());
    audio_->StartMusic("missing");
    EXPECT_FALSE(audio_->MusicPlaying());
}

TEST_F(AudioTest, AClipGivenByItsMakerIsMadeWhenFirstPlayed) {
    int made = 0;
    audio_->AddClipMaker("later", [&made] {
        ++made;
        return Tone(5.0f, 330);
    });
    EXPECT_TRUE(audio_->HasClip("later"));
    EXPECT_FALSE(audio_->ClipMade("later"));
    EXPECT_EQ(made, 0);
    // HasClip is true from the moment a maker is added, while ClipMade turns true only once the
    // samples exist. The first Play runs the maker, and the second source and the music then share
    // that one result, so the count stays at 1.
    audio_->Play("sfx", "later");
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(audio_->ClipMade("later"));
    EXPECT_TRUE(audio_->SourcePlaying("sfx"));
    audio_->Play("card", "later");
    audio_->StartMusic("later");
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(audio_->MusicPlaying());
    // Loading the key outright drops a maker that has not run yet.
    audio_->AddClipMaker("never", [&made] {
        ++made;
        return Tone(1.0f, 100);
    });
    audio_->LoadClip("never", Tone(1.0f, 200));
    audio_->Play("sfx", "never");
    EXPECT_EQ(made, 1);
}

TEST_F(AudioTest, ClipsOfAnotherFormatAreConvertedToTheDevices) {
    engine::Clip stereo = Tone(5.0f, 500);
    // Only the labels change, not the samples: 110250 values read as pairs are 55125 frames, which
    // at 11025 a second still last five seconds. The clip is therefore long enough to be heard
    // playing after its conversion.
    stereo.sample_rate = 11025;
    stereo.channels = 2;
    audio_->LoadClip("stereo", stereo);
    ASSERT_TRUE(audio_->ClipMade("stereo"));
    audio_->Play("sfx", "stereo");
    EXPECT_TRUE(audio_->SourcePlaying("sfx"));
}

TEST_F(AudioTest, MasterVolumeIsClamped) {
    audio_->SetMasterVolume(2.0f);
    EXPECT_FLOAT_EQ(audio_->MasterVolume(), 1.0f);
    audio_->SetMasterVolume(-1.0f);
    EXPECT_FLOAT_EQ(audio_->MasterVolume(), 0.0f);
}

}  // namespace
