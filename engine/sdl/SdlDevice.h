#pragma once
// The desktop device with SDL's platform services: the system clipboard, opening addresses in the browser
// or mail client, and the screen saver for keep-screen-on. Everything else is the desktop stand-in's.
// Until SDL's video part is running (no window yet, or headless) it behaves exactly as DesktopDevice.

#include <string>

#include "engine/core/Device.h"

namespace engine {

class SdlDevice : public DesktopDevice {
public:
    explicit SdlDevice(DesktopDeviceOptions options) : DesktopDevice(std::move(options)) {}

    void SetClipboard(const std::string& text) override;   // also the system clipboard
    std::string Clipboard() const override;                  // the system clipboard when SDL can read it
    void OpenUrl(const std::string& url) override;           // SDL_OpenURL, after the log line
    void SetKeepScreenOn(bool on) override;                  // holds the screen saver off while on
};

}  // namespace engine
