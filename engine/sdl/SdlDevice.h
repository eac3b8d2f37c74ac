#pragma once
// The desktop device with SDL's platform services: the system clipboard, opening addresses in the browser
// or mail client, the screen saver for keep-screen-on, and vibration as the rumble of the first haptic
// device (a game controller or a phone's motor) when there is one. Everything else is the desktop
// stand-in's.
// Until SDL's video part is running (no window yet, or headless) it behaves exactly as DesktopDevice.

#include <string>

#include "engine/core/Device.h"

struct _SDL_Haptic;

namespace engine {

class SdlDevice : public DesktopDevice {
public:
    explicit SdlDevice(DesktopDeviceOptions options) : DesktopDevice(std::move(options)) {}
    ~SdlDevice() override;
    SdlDevice(const SdlDevice&) = delete;
    SdlDevice& operator=(const SdlDevice&) = delete;

    void SetClipboard(const std::string& text) override;   // also the system clipboard
    std::string Clipboard() const override;                  // the system clipboard when SDL can read it
    void OpenUrl(const std::string& url) override;           // SDL_OpenURL, after the log line
    void SetKeepScreenOn(bool on) override;                  // holds the screen saver off while on
    void Vibrate() override;                                 // a short rumble; nothing without a haptic device

    static constexpr float kRumbleStrength = 0.75f;          // 0..1
    static constexpr unsigned kRumbleMs = 400;

private:
    _SDL_Haptic* haptic_ = nullptr;
    bool haptic_tried_ = false;                              // looked for a device once; none is looked for again
};

}  // namespace engine
