/*
 * Implements the overlays, pause and quit state shared by the devices, and the desktop versions of
 * the platform services. The shared part changes its own state first and raises the matching
 * broadcast afterwards, so a listener that queries the device sees the new state. The desktop part
 * answers from files and memory, and picture requests call back before they return.
 */
#include "engine/core/Device.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <utility>

#include <spdlog/spdlog.h>

#include "engine/core/Prefs.h"

namespace engine {
namespace {

constexpr std::size_t kIdBytes = 16;

// Accepts just what NewId produces, 32 digits in lower case; an upper-case digit makes the stored
// id malformed and so leads to a new one.
bool WellFormedId(const std::string& id) {
    return id.size() == kIdBytes * 2 &&
           std::all_of(id.begin(), id.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ||
                                                               (c >= 'a' && c <= 'f'); });
}

std::string NewId() {
    // The kernel's generator: OpenSSL's would set up its whole provider machinery (megabytes of the library
    // resident, for the life of the program) for these 16 bytes.
    std::array<unsigned char, kIdBytes> bytes{};
    // An error (-1) and a short read both differ from 16, and the fallback then overwrites all the
    // bytes.
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        // The OS generator through the standard library: still unpredictable, never a fixed seed.
        std::random_device rd;
        for (auto& b : bytes) b = static_cast<unsigned char>(rd() & 0xFF);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        // High half first, so the byte 0xA7 becomes "a7" and 16 bytes give 32 digits.
        id += kHex[b >> 4];
        id += kHex[b & 0x0F];
    }
    return id;
}

}  // namespace

// ---- Device: the app's overlays ----

void Device::ShowToast(const std::string& text, int length_code) {
    Toast toast{text, length_code, length_code == 1 ? 3.5 : 2.0};
    spdlog::info("toast: {}", text);
    toasts_.push_back(toast);
    on_toast_.Raise(toasts_.back());
}

void Device::ShowDialog(Dialog dialog) {
    spdlog::info("dialog: {} / {} [{}]", dialog.title, dialog.message, dialog.button);
    dialogs_.push_back(std::move(dialog));
    // Listeners get a copy without on_press, which leaves PressDialogButton as the way to run the
    // action. Being local, the copy also stays valid if a listener opens another dialog and
    // dialogs_ reallocates.
    const Dialog copy{dialogs_.back().title, dialogs_.back().message, dialogs_.back().button, nullptr};
    on_dialog_.Raise(copy);
}

bool Device::PressDialogButton() {
    if (dialogs_.empty()) return false;
    // The dialog is moved out and removed before its action runs, so the action may open a new
    // dialog without that one being popped by mistake.
    Dialog top = std::move(dialogs_.back());
    dialogs_.pop_back();
    if (top.on_press) top.on_press();
    return true;
}

void Device::PickPicture(const PictureRequest&, PictureCallback done) {
    spdlog::warn("picture picking is not available on this device");
    if (done) done(std::nullopt);
}

void Device::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    spdlog::info("app {}", paused ? "paused" : "resumed");
    on_pause_.Raise(paused);
}

void Device::Quit() {
    // The flag is set before the raise, so a listener that calls Quit again returns here instead
    // of recursing.
    if (quit_requested_) return;
    quit_requested_ = true;
    spdlog::info("quit requested");
    on_quit_.Raise();
}

// ---- DesktopDevice ----

DesktopDevice::DesktopDevice(DesktopDeviceOptions options) : options_(std::move(options)) {}

// Answers from memory after the first call. Before that it takes the first line of the stored
// file, and makes a new id if the file is absent or malformed.
std::string DesktopDevice::DeviceId() {
    if (device_id_) return *device_id_;
    const std::filesystem::path file = options_.config_dir / kDeviceIdFile;
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) {
        std::ifstream in(file);
        std::string stored;
        std::getline(in, stored);
        if (WellFormedId(stored)) {
            device_id_ = stored;
            return *device_id_;
        }
        spdlog::warn("device id file {} is malformed; making a new id", file.string());
    }
    const std::string id = NewId();
    std::filesystem::create_directories(options_.config_dir, ec);
    // getline drops this newline when the id is read back. If the write fails, device_id_ still
    // keeps later calls on the same id.
    if (!WriteFileAtomically(file, id + "\n")) {
        spdlog::error("device id not stored; it lasts for this run only");
    }
    device_id_ = id;
    return id;
}

std::filesystem::path DesktopDevice::CacheDir() const {
    std::error_code ec;
    // Runs on each call, so a cache folder deleted while the program runs is made again.
    std::filesystem::create_directories(options_.cache_dir, ec);
    if (ec) spdlog::error("cannot make cache folder {}: {}", options_.cache_dir.string(), ec.message());
    return options_.cache_dir;
}

void DesktopDevice::SetClipboard(const std::string& text) {
    clipboard_ = text;
    spdlog::info("clipboard: {}", text);
}

void DesktopDevice::Share(const ShareRequest& request) {
    spdlog::info("share: subject '{}', text '{}'{}", request.subject, request.text,
                 request.file.empty() ? std::string() : ", file " + request.file.string());
    // Virtual call: a derived device with its own clipboard gets the shared text too.
    SetClipboard(request.text);
}

void DesktopDevice::PickPicture(const PictureRequest& request, PictureCallback done) {
    // A set picture serves one request, and the next one counts as cancelled unless another is
    // set. It is taken before done runs, so the callback can set the following picture.
    std::optional<std::filesystem::path> file = std::exchange(next_picture_, std::nullopt);
    std::error_code ec;
    if (file && !std::filesystem::is_regular_file(*file, ec)) {
        spdlog::warn("picture {} does not exist; answering as cancelled", file->string());
        file.reset();
    }
    spdlog::info("pick picture from the {}: {}", request.source == PictureSource::Camera ? "camera" : "gallery",
                 file ? file->string() : std::string("cancelled"));
    if (done) done(file);
}

void DesktopDevice::OpenUrl(const std::string& url) {
    spdlog::info("open url: {}", url);
    opened_urls_.push_back(url);
}

}  // namespace engine
