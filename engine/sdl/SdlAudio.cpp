#include "engine/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace engine {

namespace {

constexpr int kMusicChannel = 0;

int MixVolume(float volume) { return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

void PutLittle16(std::vector<Uint8>& out, std::uint16_t v) {
    out.push_back(static_cast<Uint8>(v & 0xFF));
    out.push_back(static_cast<Uint8>(v >> 8));
}

void PutLittle32(std::vector<Uint8>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<Uint8>((v >> (8 * i)) & 0xFF));
}

// A WAV file in memory: the mixer converts it to the device's rate and format on loading.
std::vector<Uint8> ToWav(const Clip& clip) {
    const auto channels = static_cast<std::uint16_t>(std::max(clip.channels, 1));
    const auto rate = static_cast<std::uint32_t>(std::max(clip.sample_rate, 1));
    const auto data_bytes = static_cast<std::uint32_t>(clip.samples.size() * 2);
    std::vector<Uint8> out;
    out.reserve(44 + data_bytes);
    for (char ch : std::string_view("RIFF")) out.push_back(static_cast<Uint8>(ch));
    PutLittle32(out, 36 + data_bytes);
    for (char ch : std::string_view("WAVEfmt ")) out.push_back(static_cast<Uint8>(ch));
    PutLittle32(out, 16);
    PutLittle16(out, 1);   // PCM
    PutLittle16(out, channels);
    PutLittle32(out, rate);
    PutLittle32(out, rate * channels * 2);
    PutLittle16(out, static_cast<std::uint16_t>(channels * 2));
    PutLittle16(out, 16);
    for (char ch : std::string_view("data")) out.push_back(static_cast<Uint8>(ch));
    PutLittle32(out, data_bytes);
    for (std::int16_t s : clip.samples) PutLittle16(out, static_cast<std::uint16_t>(s));
    return out;
}

}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::Open(AudioOptions options, std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<SdlAudio> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(std::string("SDL audio: ") + SDL_GetError());
    if (Mix_OpenAudio(options.frequency, MIX_DEFAULT_FORMAT, options.channels, options.chunk_samples) != 0) {
        std::string why = std::string("no audio device: ") + Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail(why);
    }
    std::unique_ptr<SdlAudio> audio(new SdlAudio());
    audio->options_ = options;
    audio->open_ = true;
    Mix_AllocateChannels(std::max(options.mixer_channels, 2));
    Mix_ReserveChannels(1);   // Mix_PlayChannel(-1, ...) never takes the music's channel
    return audio;
}

SdlAudio::~SdlAudio() {
    if (!open_) return;
    Mix_HaltChannel(-1);
    for (auto& [key, chunk] : chunks_) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::AddClipMaker(const std::string& key, ClipMaker make) {
    if (!make) return;
    makers_[key] = std::move(make);
}

Mix_Chunk* SdlAudio::ChunkFor(const std::string& key) {
    if (auto maker = makers_.find(key); maker != makers_.end()) {
        ClipMaker make = std::move(maker->second);
        makers_.erase(maker);
        LoadClip(key, make());
    }
    auto it = chunks_.find(key);
    return it == chunks_.end() ? nullptr : it->second;
}

void SdlAudio::LoadClip(const std::string& key, Clip clip) {
    makers_.erase(key);
    const std::vector<Uint8> wav = ToWav(clip);
    SDL_RWops* rw = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!chunk) {
        spdlog::warn("audio: clip \"{}\" cannot be loaded: {}", key, Mix_GetError());
        return;
    }
    if (auto it = chunks_.find(key); it != chunks_.end()) {
        // A channel still playing the old chunk would read freed memory.
        for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch) {
            if (Mix_GetChunk(ch) == it->second) Mix_HaltChannel(ch);
        }
        Mix_FreeChunk(it->second);
    }
    chunks_[key] = chunk;
}

bool SdlAudio::HasClip(const std::string& key) const { return chunks_.count(key) > 0 || makers_.count(key) > 0; }

int SdlAudio::ChannelFor(const std::string& source) {
    if (auto it = source_channels_.find(source); it != source_channels_.end()) return it->second;
    int channel = next_channel_;
    if (channel >= Mix_AllocateChannels(-1)) {
        // More sources than channels: the extra sources share channels in turn.
        channel = 1 + static_cast<int>(source_channels_.size()) % std::max(Mix_AllocateChannels(-1) - 1, 1);
    } else {
        ++next_channel_;
    }
    source_channels_[source] = channel;
    return channel;
}

void SdlAudio::Play(const std::string& source, const std::string& clip, float volume) {
    Mix_Chunk* chunk = ChunkFor(clip);
    if (!chunk) {
        spdlog::warn("audio: no clip \"{}\" to play on \"{}\"", clip, source);
        return;
    }
    const int channel = ChannelFor(source);
    Mix_HaltChannel(channel);
    Mix_Volume(channel, MixVolume(volume * master_volume_));
    source_volumes_[source] = volume;
    if (Mix_PlayChannel(channel, chunk, 0) < 0) spdlog::warn("audio: cannot play \"{}\": {}", clip, Mix_GetError());
}

void SdlAudio::StopSource(const std::string& source) {
    if (auto it = source_channels_.find(source); it != source_channels_.end()) Mix_HaltChannel(it->second);
}

bool SdlAudio::SourcePlaying(const std::string& source) const {
    auto it = source_channels_.find(source);
    return it != source_channels_.end() && Mix_Playing(it->second) != 0;
}

void SdlAudio::StartMusic(const std::string& clip) {
    Mix_Chunk* chunk = ChunkFor(clip);
    if (!chunk) {
        spdlog::warn("audio: no music clip \"{}\"", clip);
        return;
    }
    if (music_clip_ == clip && Mix_Playing(kMusicChannel)) return;
    music_clip_ = clip;
    Mix_HaltChannel(kMusicChannel);
    ApplyMusicVolume();
    if (Mix_PlayChannel(kMusicChannel, chunk, -1) < 0) spdlog::warn("audio: cannot start music: {}", Mix_GetError());
}

void SdlAudio::StopMusic() {
    Mix_HaltChannel(kMusicChannel);
    music_clip_.clear();
}

void SdlAudio::SetMusicMuted(bool muted) {
    music_muted_ = muted;
    ApplyMusicVolume();
}

bool SdlAudio::MusicPlaying() const { return !music_clip_.empty() && Mix_Playing(kMusicChannel) != 0; }

void SdlAudio::ApplyMusicVolume() { Mix_Volume(kMusicChannel, music_muted_ ? 0 : MixVolume(master_volume_)); }

void SdlAudio::SetMasterVolume(float volume) {
    master_volume_ = std::clamp(volume, 0.0f, 1.0f);
    for (const auto& [source, channel] : source_channels_) Mix_Volume(channel, MixVolume(source_volumes_[source] * master_volume_));
    ApplyMusicVolume();
}

}  // namespace engine
