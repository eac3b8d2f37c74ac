/*
 * Turns clip-list indexes into plays by key, and gives the null backend its bookkeeping: loaded
 * keys go into one list, which Play checks when lenient mode is off before it records a clip.
 */
#include "engine/core/Audio.h"

#include <algorithm>

#include <spdlog/spdlog.h>

namespace engine {

bool Audio::PlayIndex(const std::string& source, int index, float volume) {
    if (index < 0 || static_cast<std::size_t>(index) >= clip_list_.size()) {
        spdlog::warn("sound index {} is outside the clip list ({} clips)", index, clip_list_.size());
        return false;
    }
    Play(source, clip_list_[static_cast<std::size_t>(index)], volume);
    return true;
}

// The samples are dropped; only the key is kept, once however often it is loaded.
void NullAudio::LoadClip(const std::string& key, Clip) {
    if (!HasClip(key)) loaded_.push_back(key);
}

bool NullAudio::HasClip(const std::string& key) const {
    return std::find(loaded_.begin(), loaded_.end(), key) != loaded_.end();
}

void NullAudio::Play(const std::string& source, const std::string& clip, float volume) {
    if (!lenient_ && !HasClip(clip)) {
        spdlog::warn("sound '{}' was never loaded", clip);
        return;
    }
    // The record holds the clamped volume, so 1.5 is stored as 1.
    played_.push_back(PlayedClip{source, clip, std::clamp(volume, 0.0f, 1.0f)});
}

void NullAudio::SetMasterVolume(float volume) { master_volume_ = std::clamp(volume, 0.0f, 1.0f); }

}  // namespace engine
