#pragma once
// Sound seam: clips by key (or by index into a clip list), played on named sources; one background music
// track. The null backend plays nothing and records everything; SdlAudio (engine/sdl) mixes on SDL's audio device.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// Sound data as the client synthesises it.
struct Clip {
    std::vector<std::int16_t> samples;   // interleaved PCM
    int sample_rate = 22050;             // Hz
    int channels = 1;
};

using ClipMaker = std::function<Clip()>;

class Audio {
public:
    virtual ~Audio() = default;

    virtual void LoadClip(const std::string& key, Clip clip) = 0;   // replaces a clip of the same key
    // A clip made by `make` when it is first played or started as music (HasClip counts it at once), so that
    // sounds never played hold no memory. Replaces a clip of the same key. This default makes it now.
    virtual void AddClipMaker(const std::string& key, ClipMaker make) { LoadClip(key, make()); }
    virtual bool HasClip(const std::string& key) const = 0;
    // Plays `clip` on `source` ("sfx", "card", ...), replacing what that source played. An unknown clip logs.
    virtual void Play(const std::string& source, const std::string& clip, float volume = 1.0f) = 0;   // volume 0..1
    virtual void StopSource(const std::string& source) = 0;
    virtual void StartMusic(const std::string& clip) = 0;           // loops until StopMusic
    virtual void StopMusic() = 0;
    virtual void SetMusicMuted(bool muted) = 0;                     // keeps its place
    virtual bool MusicPlaying() const = 0;
    virtual bool MusicMuted() const = 0;
    virtual void SetMasterVolume(float volume) = 0;                 // 0..1, default 1
    virtual float MasterVolume() const = 0;

    // Index form: entry `index` of the clip list. Out of range logs a warning and plays nothing.
    void SetClipList(std::vector<std::string> keys) { clip_list_ = std::move(keys); }
    const std::vector<std::string>& ClipList() const { return clip_list_; }
    bool PlayIndex(const std::string& source, int index, float volume = 1.0f);

private:
    std::vector<std::string> clip_list_;
};

struct PlayedClip {
    std::string source;
    std::string clip;
    float volume = 1.0f;
    friend bool operator==(const PlayedClip&, const PlayedClip&) = default;
};

class NullAudio : public Audio {
public:
    void LoadClip(const std::string& key, Clip clip) override;
    bool HasClip(const std::string& key) const override;
    void Play(const std::string& source, const std::string& clip, float volume = 1.0f) override;
    void StopSource(const std::string& source) override { stopped_sources_.push_back(source); }
    void StartMusic(const std::string& clip) override { music_ = clip; music_playing_ = true; ++music_starts_; }
    void StopMusic() override { music_playing_ = false; }
    void SetMusicMuted(bool muted) override { music_muted_ = muted; }
    bool MusicPlaying() const override { return music_playing_; }
    bool MusicMuted() const override { return music_muted_; }
    void SetMasterVolume(float volume) override;
    float MasterVolume() const override { return master_volume_; }

    // What happened, for tests.
    const std::vector<PlayedClip>& Played() const { return played_; }   // every Play that found its clip
    const std::vector<std::string>& StoppedSources() const { return stopped_sources_; }
    const std::string& MusicClip() const { return music_; }
    int MusicStarts() const { return music_starts_; }
    // With lenient clips (the default) Play records clips never loaded too, as headless runs load no sound.
    void SetLenientClips(bool lenient) { lenient_ = lenient; }
    void ClearRecord() { played_.clear(); stopped_sources_.clear(); }

private:
    std::vector<std::string> loaded_;
    std::vector<PlayedClip> played_;
    std::vector<std::string> stopped_sources_;
    std::string music_;
    bool music_playing_ = false;
    bool music_muted_ = false;
    int music_starts_ = 0;
    float master_volume_ = 1.0f;
    bool lenient_ = true;
};

}  // namespace engine
