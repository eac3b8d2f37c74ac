#pragma once
// Desktop notifications through the freedesktop notification service (org.freedesktop.Notifications)
// on the user's session bus, spoken with libdbus (which the window library loads anyway). Without a session
// bus, or without the service on it, Available() is false and Notify() returns false, so that the caller can
// show the message another way; so does a title or body that is not UTF-8.
//
//   engine::DesktopNotifications notes("Spades");
//   if (!notes.Notify("Chips returned", "Your entry of 100 chips has been returned.")) ShowToast(...);

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Notifier {
public:
    virtual ~Notifier() = default;
    // Shows one notification; false when it could not be shown.
    virtual bool Notify(const std::string& title, const std::string& body) = 0;
};

class DesktopNotifications : public Notifier {
public:
    // `bus_address`: a D-Bus address to use instead of the session bus ($DBUS_SESSION_BUS_ADDRESS); tests.
    explicit DesktopNotifications(std::string app_name, std::string bus_address = {});
    ~DesktopNotifications() override;
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    bool Available() const;                // a bus was reached when this was made
    bool Notify(const std::string& title, const std::string& body) override;   // blocks at most kCallTimeoutMs
    std::uint32_t LastId() const { return last_id_; }   // the service's id of the last notification shown

    static constexpr std::uint64_t kCallTimeoutMs = 500;
    static constexpr std::int32_t kExpireMs = 8000;     // how long the service shows it

private:
    struct Bus;
    std::string app_name_;
    std::unique_ptr<Bus> bus_;
    std::uint32_t last_id_ = 0;
};

// Scripted for tests: records every notification; `available` decides what Notify answers.
class FakeNotifier : public Notifier {
public:
    bool available = true;
    struct Shown {
        std::string title, body;
    };
    std::vector<Shown> shown;
    bool Notify(const std::string& title, const std::string& body) override {
        if (!available) return false;
        shown.push_back({title, body});
        return true;
    }
};

}  // namespace engine
