/*
 * Mixes named voices into 16-bit PCM on SDL's audio thread while calls from the game change which
 * voices exist. Clips pass from LoadClip or a waiting maker through ToDeviceFormat into clips_;
 * Play and StartMusic put a shared pointer to those samples into voices_, where Mix reads and
 * advances them. voices_ is what the two threads share, so code outside the callback touches it
 * under a DeviceLock. The clip and maker maps are not locked, as the callback does not use them.
 */
#include "engine/sdl/SdlAudio.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace engine {

namespace {

// A voice name no source can take: sources are named by the game ("sfx", "card", ...).
const std::string kMusicVoice = std::string("\0music", 6);

// Holds the device's lock for a scope: the mixer's thread reads the voices in between.
class DeviceLock {
public:
    // An id of 0 means no device and takes no lock; the destructor makes the same test, so the
    // pair stays balanced.
    explicit DeviceLock(SDL_AudioDeviceID device) : device_(device) {
        if (device_) SDL_LockAudioDevice(device_);
    }
    ~DeviceLock() {
        if (device_) SDL_UnlockAudioDevice(device_);
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    SDL_AudioDeviceID device_;
};

// The clip's samples in the device's rate and channel count; the clip as it is when they match.
bool ToDeviceFormat(Clip& clip, int rate, int channels, std::string* error) {
    const int from_channels = std::clamp(clip.channels, 1, 8);
    const int from_rate = std::max(clip.sample_rate, 1);
    if (from_channels == channels && from_rate == rate) return true;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, static_cast<Uint8>(from_channels), from_rate, AUDIO_S16SYS,
                          static_cast<Uint8>(channels), rate) < 0) {
        *error = SDL_GetError();
        return false;
    }
    const std::size_t bytes = clip.samples.size() * sizeof(std::int16_t);
    // SDL converts in place, so the buffer must hold the largest stage, not just the input. A mono
    // clip of 1000 samples at 22050 Hz is 2000 bytes going in and about 8000 coming out as 44100
    // Hz stereo.
    std::vector<std::uint8_t> buffer(bytes * static_cast<std::size_t>(std::max(cvt.len_mult, 1)));
    std::memcpy(buffer.data(), clip.samples.data(), bytes);
    cvt.buf = buffer.data();
    cvt.len = static_cast<int>(bytes);
    if (SDL_ConvertAudio(&cvt) != 0) {
        *error = SDL_GetError();
        return false;
    }
    clip.samples.assign(reinterpret_cast<const std::int16_t*>(buffer.data()),
                        reinterpret_cast<const std::int16_t*>(buffer.data()) + cvt.len_cvt / 2);
    clip.sample_rate = rate;
    clip.channels = channels;
    return true;
}

}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::Open(AudioOptions options, std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<SdlAudio> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(std::string("SDL audio: ") + SDL_GetError());
    // Made before the device is opened, because SDL is given its address as the callback's
    // userdata.
    std::unique_ptr<SdlAudio> audio(new SdlAudio());
    SDL_AudioSpec want{};
    want.freq = std::max(options.frequency, 8000);
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(std::clamp(options.channels, 1, 2));
    want.samples = static_cast<Uint16>(std::clamp(options.chunk_samples, 256, 8192));
    want.callback = &SdlAudio::Callback;
    want.userdata = audio.get();
    SDL_AudioSpec have{};
    // SDL converts to whatever the hardware takes; the mixer always sees the format asked for.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        std::string why = std::string("no audio device: ") + SDL_GetError();
        // The destructor leaves the subsystem alone while device_ is 0, so this path has to
        // balance SDL_InitSubSystem itself.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail(why);
    }
    audio->options_ = options;
    audio->device_ = device;
    audio->device_rate_ = have.freq;
    audio->device_channels_ = have.channels;
    // The device opens paused, so Mix cannot run before the fields above are filled in.
    SDL_PauseAudioDevice(device, 0);
    return audio;
}

SdlAudio::~SdlAudio() {
    if (!device_) return;
    SDL_CloseAudioDevice(device_);   // waits for the callback to finish
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::Callback(void* self, std::uint8_t* stream, int bytes) {
    static_cast<SdlAudio*>(self)->Mix(reinterpret_cast<std::int16_t*>(stream),
                                      static_cast<std::size_t>(std::max(bytes, 0)) / sizeof(std::int16_t));
}

void SdlAudio::Mix(std::int16_t* out, std::size_t count) {
    accumulator_.assign(count, 0);
    for (auto it = voices_.begin(); it != voices_.end();) {
        Voice& v = it->second;
        const std::vector<std::int16_t>& samples = *v.samples;
        // The volume becomes a fixed-point gain from 0 to 256, which the shift by 8 below undoes.
        // At 0.5 the gain is 128, and a sample of 1000 adds (1000 * 128) >> 8 = 500.
        const auto gain = static_cast<std::int32_t>(std::lround(std::clamp(v.volume, 0.0f, 1.0f) * 256.0f));
        std::size_t i = 0;
        // Without the test for empty samples, a looping empty clip would spin here for ever.
        while (i < count && !samples.empty()) {
            if (v.position >= samples.size()) {
                if (!v.loop) break;
                v.position = 0;
            }
            // Runs to the end of the clip or of the output, whichever is nearer. A looping clip of
            // 1000 samples at position 900 gives 100 samples to a 512-sample buffer, wraps, and
            // gives 412 more.
            const std::size_t run = std::min(count - i, samples.size() - v.position);
            const std::int16_t* from = samples.data() + v.position;
            for (std::size_t k = 0; k < run; ++k) accumulator_[i + k] += (from[k] * gain) >> 8;
            i += run;
            v.position += run;
        }
        if (!v.loop && v.position >= samples.size()) {
            it = voices_.erase(it);   // finished: the source is quiet
        } else {
            ++it;
        }
    }
    // Voices are summed in 32 bits and limited once at the end, so 30000 + 10000 comes out as
    // 32767 instead of wrapping to a negative sample.
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::int16_t>(std::clamp(accumulator_[i], -32768, 32767));
}

void SdlAudio::AddClipMaker(const std::string& key, ClipMaker make) {
    if (!make) return;
    makers_[key] = std::move(make);
}

SdlAudio::Samples SdlAudio::SamplesFor(const std::string& key) {
    if (auto maker = makers_.find(key); maker != makers_.end()) {
        // The maker leaves the map before it runs, so it is not run again even when its clip fails
        // to convert.
        ClipMaker make = std::move(maker->second);
        makers_.erase(maker);
        LoadClip(key, make());
    }
    auto it = clips_.find(key);
    return it == clips_.end() ? nullptr : it->second;
}

void SdlAudio::LoadClip(const std::string& key, Clip clip) {
    // A maker still waiting under this key would replace the clip on its next play, so it is
    // dropped.
    makers_.erase(key);
    std::string why;
    if (!ToDeviceFormat(clip, device_rate_, device_channels_, &why)) {
        spdlog::warn("audio: clip \"{}\" cannot be loaded: {}", key, why);
        return;
    }
    auto samples = std::make_shared<const std::vector<std::int16_t>>(std::move(clip.samples));
    if (auto it = clips_.find(key); it != clips_.end()) {
        // A voice still playing the old clip stops with it.
        DeviceLock lock(device_);
        for (auto v = voices_.begin(); v != voices_.end();) {
            // Voices are matched by pointer, so this must happen before clips_ is given the new
            // samples.
            v = v->second.samples == it->second ? voices_.erase(v) : std::next(v);
        }
        if (!music_clip_.empty() && voices_.count(kMusicVoice) == 0) music_clip_.clear();
    }
    clips_[key] = std::move(samples);
}

bool SdlAudio::HasClip(const std::string& key) const { return clips_.count(key) > 0 || makers_.count(key) > 0; }

void SdlAudio::Play(const std::string& source, const std::string& clip, float volume) {
    // Fetched before the lock is taken, so that making and converting a clip does not hold up the
    // mixer.
    Samples samples = SamplesFor(clip);
    if (!samples) {
        spdlog::warn("audio: no clip \"{}\" to play on \"{}\"", clip, source);
        return;
    }
    // Kept without the master volume so that SetMasterVolume can rescale it: 0.8 under a master of
    // 0.5 plays at 0.4, and at 0.8 once the master is 1.
    source_volumes_[source] = volume;
    DeviceLock lock(device_);
    voices_[source] = Voice{std::move(samples), 0, false, volume * master_volume_};
}

void SdlAudio::StopSource(const std::string& source) {
    DeviceLock lock(device_);
    voices_.erase(source);
}

bool SdlAudio::SourcePlaying(const std::string& source) const {
    DeviceLock lock(device_);
    // Mix erases a voice that has run out, so being in the map is enough.
    return voices_.count(source) > 0;
}

float SdlAudio::MusicVolume() const { return music_muted_ ? 0.0f : master_volume_; }

void SdlAudio::StartMusic(const std::string& clip) {
    Samples samples = SamplesFor(clip);
    if (!samples) {
        spdlog::warn("audio: no music clip \"{}\"", clip);
        return;
    }
    DeviceLock lock(device_);
    // Asking for the music that is already playing leaves its position alone. If SamplesFor has
    // just replaced the clip, the voice is gone and the music starts afresh.
    if (music_clip_ == clip && voices_.count(kMusicVoice) > 0) return;
    music_clip_ = clip;
    voices_[kMusicVoice] = Voice{std::move(samples), 0, true, MusicVolume()};
}

void SdlAudio::StopMusic() {
    DeviceLock lock(device_);
    voices_.erase(kMusicVoice);
    music_clip_.clear();
}

void SdlAudio::SetMusicMuted(bool muted) {
    music_muted_ = muted;
    DeviceLock lock(device_);
    if (auto it = voices_.find(kMusicVoice); it != voices_.end()) it->second.volume = MusicVolume();
}

bool SdlAudio::MusicPlaying() const {
    DeviceLock lock(device_);
    return !music_clip_.empty() && voices_.count(kMusicVoice) > 0;
}

void SdlAudio::SetMasterVolume(float volume) {
    master_volume_ = std::clamp(volume, 0.0f, 1.0f);
    DeviceLock lock(device_);
    for (auto& [name, voice] : voices_) {
        // Going through MusicVolume keeps muted music silent when the master volume is raised.
        if (name == kMusicVoice) {
            voice.volume = MusicVolume();
        } else if (auto it = source_volumes_.find(name); it != source_volumes_.end()) {
            voice.volume = it->second * master_volume_;
        }
    }
}

}  // namespace engine
