#pragma once
// Device services behind one interface: a desktop stand-in (DesktopDevice), a scripted fake for tests
// (FakeDevice); the SDL and Android backends derive from these and override what they do natively.
//
// Toasts and the one-button dialog are the app's own overlays on every platform: the device records them and
// raises a broadcast (automation reports them; the renderer draws them). Everything is on the loop's thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Broadcast.h"

namespace engine {

enum class Reachability {
    None,           // no network at all
    Carrier,        // reachable via mobile data
    LocalNetwork,   // reachable via Wi-Fi or cable
};

struct Toast {
    std::string text;
    int length_code = 0;       // passed through as the caller gave it (0 short, 1 long on phones; callers pass 2)
    double seconds = 2.0;      // how long the overlay shows it: 3.5 s for code 1, 2 s otherwise
};

struct Dialog {
    std::string title;
    std::string message;
    std::string button;                    // the one button's label
    std::function<void()> on_press;        // may be empty
};

enum class PictureSource { Camera, Gallery };

struct PictureRequest {
    PictureSource source = PictureSource::Gallery;
    int max_size = 512;                    // largest side of the result, pixels
};

// The chosen picture's file, or nullopt when the player cancelled or nothing could be had.
using PictureCallback = std::function<void(std::optional<std::filesystem::path>)>;

struct ShareRequest {
    std::string text;
    std::string subject;
    std::filesystem::path file;            // may be empty
};

class Device {
public:
    virtual ~Device() = default;

    // Identity.
    virtual std::string DeviceId() = 0;                   // stable across runs of one installation
    virtual std::string AppVersion() const = 0;           // "1.0"
    virtual std::string ProductName() const = 0;

    // Platform.
    virtual Reachability InternetReachability() const = 0;
    virtual std::filesystem::path CacheDir() const = 0;  // exists when returned (made on demand)
    virtual void SetClipboard(const std::string& text) = 0;
    virtual std::string Clipboard() const = 0;
    virtual void Share(const ShareRequest& request) = 0;
    virtual bool HasShareSheet() const { return false; }  // the platform shows its own share sheet; false: the app shows the text itself
    virtual void OpenUrl(const std::string& url) = 0;     // browser or mail client
    virtual void Vibrate() = 0;
    virtual void SetKeepScreenOn(bool on) = 0;
    virtual bool KeepScreenOn() const = 0;

    // Camera or gallery. May call back at once (the desktop stand-in does).
    virtual void PickPicture(const PictureRequest& request, PictureCallback done);   // base: logs, answers nullopt

    // The app's overlays, the same everywhere.
    virtual void ShowToast(const std::string& text, int length_code);   // records it, raises OnToast
    virtual void ShowDialog(Dialog dialog);                             // stacks it, raises OnDialog
    bool DialogOpen() const { return !dialogs_.empty(); }
    const Dialog* TopDialog() const { return dialogs_.empty() ? nullptr : &dialogs_.back(); }
    bool PressDialogButton();                   // the top dialog: closes it, then calls on_press; false if none
    const std::vector<Toast>& Toasts() const { return toasts_; }        // every toast shown, oldest first
    Broadcast<const Toast&>& OnToast() { return on_toast_; }
    Broadcast<const Dialog&>& OnDialog() { return on_dialog_; }

    // Quit request: recorded and raised; the Engine ends its loop on it.
    virtual void Quit();
    bool QuitRequested() const { return quit_requested_; }
    Broadcast<>& OnQuit() { return on_quit_; }

    // The app went to the background (true) or came back (false). Backends call SetPaused; raised on a change.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    Broadcast<bool>& OnPause() { return on_pause_; }

private:
    std::vector<Toast> toasts_;
    std::vector<Dialog> dialogs_;
    bool quit_requested_ = false;
    bool paused_ = false;
    Broadcast<bool> on_pause_;
    Broadcast<const Toast&> on_toast_;
    Broadcast<const Dialog&> on_dialog_;
    Broadcast<> on_quit_;
};

struct DesktopDeviceOptions {
    std::filesystem::path config_dir;          // the device id file lives here
    std::filesystem::path cache_dir;
    std::string app_version = "1.0";
    std::string product_name = "Spades";
};

// Desktop stand-in: a generated device id kept in config_dir, reachability "local network" unless told
// otherwise, a clipboard kept in memory, share and open-URL as log lines (share also fills the clipboard).
class DesktopDevice : public Device {
public:
    explicit DesktopDevice(DesktopDeviceOptions options);

    static constexpr const char* kDeviceIdFile = "device_id";   // 32 lower-case hex digits and a newline

    std::string DeviceId() override;           // read, or made from 16 random bytes of the OS and stored
    std::string AppVersion() const override { return options_.app_version; }
    std::string ProductName() const override { return options_.product_name; }
    Reachability InternetReachability() const override { return reachability_; }
    void SetReachability(Reachability r) { reachability_ = r; }
    std::filesystem::path CacheDir() const override;
    void SetClipboard(const std::string& text) override;
    std::string Clipboard() const override { return clipboard_; }
    void Share(const ShareRequest& request) override;
    void OpenUrl(const std::string& url) override;
    void Vibrate() override {}
    void SetKeepScreenOn(bool on) override { keep_screen_on_ = on; }
    bool KeepScreenOn() const override { return keep_screen_on_; }
    const std::vector<std::string>& OpenedUrls() const { return opened_urls_; }
    // The picture the next PickPicture answers with (automation sets it); unset: the player "cancels".
    void SetNextPicture(std::optional<std::filesystem::path> file) { next_picture_ = std::move(file); }
    void PickPicture(const PictureRequest& request, PictureCallback done) override;

private:
    DesktopDeviceOptions options_;
    std::optional<std::filesystem::path> next_picture_;
    std::optional<std::string> device_id_;
    Reachability reachability_ = Reachability::LocalNetwork;
    std::string clipboard_;
    bool keep_screen_on_ = false;
    std::vector<std::string> opened_urls_;
};

// Scripted fake: every value settable, every request recorded.
class FakeDevice : public Device {
public:
    std::string device_id = "fake-device-0001";
    std::string app_version = "1.0";
    std::string product_name = "Spades";
    Reachability reachability = Reachability::LocalNetwork;
    std::filesystem::path cache_dir = std::filesystem::temp_directory_path();
    std::string clipboard;
    bool keep_screen_on = false;
    int vibrations = 0;
    std::vector<ShareRequest> shares;
    std::vector<std::string> opened_urls;
    std::optional<std::filesystem::path> picked_picture;   // what PickPicture answers
    std::vector<PictureRequest> picture_requests;

    std::string DeviceId() override { return device_id; }
    std::string AppVersion() const override { return app_version; }
    std::string ProductName() const override { return product_name; }
    Reachability InternetReachability() const override { return reachability; }
    std::filesystem::path CacheDir() const override { return cache_dir; }
    void SetClipboard(const std::string& text) override { clipboard = text; }
    std::string Clipboard() const override { return clipboard; }
    void Share(const ShareRequest& request) override { shares.push_back(request); }
    void OpenUrl(const std::string& url) override { opened_urls.push_back(url); }
    void Vibrate() override { ++vibrations; }
    void PickPicture(const PictureRequest& request, PictureCallback done) override {
        picture_requests.push_back(request);
        if (done) done(picked_picture);
    }
    void SetKeepScreenOn(bool on) override { keep_screen_on = on; }
    bool KeepScreenOn() const override { return keep_screen_on; }
};

}  // namespace engine
