/*
 * Adds SDL's clipboard, address opening, rumble and screen saver control on top of DesktopDevice.
 * The setters and actions call the base method first and then try SDL, so a failure there costs a
 * log line and no more. The haptic device is opened by the first Vibrate and held until
 * destruction.
 */
#include "engine/sdl/SdlDevice.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

namespace engine {

namespace {

bool VideoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

}  // namespace

void SdlDevice::SetClipboard(const std::string& text) {
    DesktopDevice::SetClipboard(text);
    if (VideoRunning() && SDL_SetClipboardText(text.c_str()) != 0) {
        spdlog::warn("device: the system clipboard refused the text: {}", SDL_GetError());
    }
}

std::string SdlDevice::Clipboard() const {
    // An empty system clipboard also falls back to the base class's text.
    if (!VideoRunning() || !SDL_HasClipboardText()) return DesktopDevice::Clipboard();
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

void SdlDevice::OpenUrl(const std::string& url) {
    // rfind with position 0 tests just the start of the string, and the match is case-sensitive.
    DesktopDevice::OpenUrl(url);
    // Only web and mail addresses go to the system: anything else could start an arbitrary handler.
    const bool allowed = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 || url.rfind("mailto:", 0) == 0;
    if (!allowed) {
        spdlog::warn("device: not opening \"{}\": only http, https and mailto addresses are opened", url);
        return;
    }
    if (SDL_OpenURL(url.c_str()) != 0) spdlog::warn("device: cannot open {}: {}", url, SDL_GetError());
}

SdlDevice::~SdlDevice() {
    if (haptic_) {
        // haptic_ is set only when both the device and its subsystem are held, so both are
        // released here.
        SDL_HapticClose(haptic_);
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    }
}

void SdlDevice::Vibrate() {
    DesktopDevice::Vibrate();
    if (!haptic_) {
        if (haptic_tried_) return;
        // Set before the attempt, so a failure is logged once and later calls return at once.
        haptic_tried_ = true;
        if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) {
            spdlog::info("device: no haptic support, vibration does nothing: {}", SDL_GetError());
            return;
        }
        SDL_Haptic* haptic = SDL_NumHaptics() > 0 ? SDL_HapticOpen(0) : nullptr;
        // The order matters: support is asked of an opened device, and rumble must be initialised
        // before it can be played.
        if (!haptic || SDL_HapticRumbleSupported(haptic) != SDL_TRUE || SDL_HapticRumbleInit(haptic) != 0) {
            spdlog::info("device: no haptic device that rumbles, vibration does nothing");
            if (haptic) SDL_HapticClose(haptic);
            SDL_QuitSubSystem(SDL_INIT_HAPTIC);
            return;
        }
        haptic_ = haptic;
    }
    if (SDL_HapticRumblePlay(haptic_, kRumbleStrength, kRumbleMs) != 0) spdlog::debug("device: rumble failed: {}", SDL_GetError());
}

void SdlDevice::SetKeepScreenOn(bool on) {
    DesktopDevice::SetKeepScreenOn(on);
    if (!VideoRunning()) return;
    if (on) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
}

}  // namespace engine
