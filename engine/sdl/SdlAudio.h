#pragma once
// Sound through SDL's own audio device and a small mixer of ours: every clip is held once in the device's
// sample format (converted when loaded, when it differs; a clip given by its maker is made when first
// played); each named source is a voice of its own, so a new clip on a source cuts the one it was playing, as
// the engine's interface says, while different sources overlap. The music loops on a voice of its own;
// muting it keeps it running silently, so it carries on from where it is when unmuted. No decoder library is
// involved: the client's sounds are synthesised PCM.
//
//   std::string why;
//   std::unique_ptr<engine::Audio> audio = engine::SdlAudio::Open({}, &why);
//   if (!audio) { spdlog::warn("no sound: {}", why); audio = std::make_unique<engine::NullAudio>(); }

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Audio.h"

namespace engine {

struct AudioOptions {
    int frequency = 44100;             // Hz
    int channels = 2;                  // output channels
    int chunk_samples = 1024;          // device buffer; smaller is quicker to respond, larger safer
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

    bool SourcePlaying(const std::string& source) const;   // its voice is sounding now
    bool ClipMade(const std::string& key) const { return clips_.count(key) > 0; }   // loaded, not waiting to be made

    using Samples = std::shared_ptr<const std::vector<std::int16_t>>;   // interleaved, in the device's format

private:
    struct Voice {
        Samples samples;
        std::size_t position = 0;      // next sample
        bool loop = false;
        float volume = 1.0f;           // 0..1, the master volume included
    };

    SdlAudio() = default;
    Samples SamplesFor(const std::string& key);   // makes a waiting clip; null when there is none
    void Mix(std::int16_t* out, std::size_t count);
    static void Callback(void* self, std::uint8_t* stream, int bytes);
    float MusicVolume() const;

    AudioOptions options_;
    std::uint32_t device_ = 0;
    int device_rate_ = 0;
    int device_channels_ = 0;
    std::map<std::string, Samples> clips_;
    std::map<std::string, ClipMaker> makers_;   // clips not made yet
    std::map<std::string, float> source_volumes_;
    // Read by the device's thread under SDL_LockAudioDevice; the music's is kMusicVoice.
    std::map<std::string, Voice> voices_;
    std::vector<std::int32_t> accumulator_;
    std::string music_clip_;
    bool music_muted_ = false;
    float master_volume_ = 1.0f;
};

}  // namespace engine
