#pragma once
// Sound through SDL2_mixer: every clip becomes a mixer chunk in the device's format when loaded (a clip given
// by its maker, when first played); each named
// source gets a mixer channel of its own, so a new clip on a source cuts the one it was playing, as the
// engine's interface says, while different sources overlap. The music loops on a reserved channel; muting it
// keeps it running silently, so it carries on from where it is when unmuted.
//
//   std::string why;
//   std::unique_ptr<engine::Audio> audio = engine::SdlAudio::Open({}, &why);
//   if (!audio) { spdlog::warn("no sound: {}", why); audio = std::make_unique<engine::NullAudio>(); }

#include <map>
#include <memory>
#include <string>

#include "engine/core/Audio.h"

struct Mix_Chunk;

namespace engine {

struct AudioOptions {
    int frequency = 44100;             // Hz
    int channels = 2;                  // output channels
    int chunk_samples = 1024;          // mixer buffer; smaller is quicker to respond, larger safer
    int mixer_channels = 16;           // sources that can sound at once, the music's included
};

class SdlAudio : public Audio {
public:
    // Opens the audio device; null (with the reason) when there is none.
    static std::unique_ptr<SdlAudio> Open(AudioOptions options = {}, std::string* error = nullptr);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    void LoadClip(const std::string& key, Clip clip) override;
    void AddClipMaker(const std::string& key, ClipMaker make) override;   // made on first play
    bool HasClip(const std::string& key) const override;
    void Play(const std::string& source, const std::string& clip, float volume = 1.0f) override;
    void StopSource(const std::string& source) override;
    void StartMusic(const std::string& clip) override;
    void StopMusic() override;
    void SetMusicMuted(bool muted) override;
    bool MusicPlaying() const override;
    bool MusicMuted() const override { return music_muted_; }
    void SetMasterVolume(float volume) override;
    float MasterVolume() const override { return master_volume_; }

    bool SourcePlaying(const std::string& source) const;   // its channel is sounding now
    bool ClipMade(const std::string& key) const { return chunks_.count(key) > 0; }   // loaded, not waiting to be made

private:
    SdlAudio() = default;
    int ChannelFor(const std::string& source);
    void ApplyMusicVolume();
    Mix_Chunk* ChunkFor(const std::string& key);   // makes a waiting clip; null when there is none

    AudioOptions options_;
    std::map<std::string, Mix_Chunk*> chunks_;
    std::map<std::string, ClipMaker> makers_;   // clips not made yet
    std::map<std::string, int> source_channels_;
    std::map<std::string, float> source_volumes_;
    int next_channel_ = 1;             // 0 is the music's
    std::string music_clip_;
    bool music_muted_ = false;
    float master_volume_ = 1.0f;
    bool open_ = false;
};

}  // namespace engine
