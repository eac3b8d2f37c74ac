#include "engine/notify/DesktopNotifications.h"

#include <systemd/sd-bus.h>

#include <cstring>

#include <spdlog/spdlog.h>

namespace engine {

struct DesktopNotifications::Bus {
    sd_bus* bus = nullptr;
    ~Bus() { sd_bus_flush_close_unref(bus); }
};

DesktopNotifications::DesktopNotifications(std::string app_name, std::string bus_address)
    : app_name_(std::move(app_name)), bus_(std::make_unique<Bus>()) {
    int r = 0;
    if (bus_address.empty()) {
        r = sd_bus_open_user(&bus_->bus);
    } else {
        r = sd_bus_new(&bus_->bus);
        if (r >= 0) r = sd_bus_set_address(bus_->bus, bus_address.c_str());
        if (r >= 0) r = sd_bus_set_bus_client(bus_->bus, 1);
        if (r >= 0) r = sd_bus_start(bus_->bus);
    }
    if (r < 0) {
        spdlog::info("notifications: no session bus ({}); messages show inside the game", strerror(-r));
        sd_bus_unref(bus_->bus);
        bus_->bus = nullptr;
    }
}

DesktopNotifications::~DesktopNotifications() = default;

bool DesktopNotifications::Available() const { return bus_ && bus_->bus; }

bool DesktopNotifications::Notify(const std::string& title, const std::string& body) {
    if (!Available()) return false;
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // Notify(app_name s, replaces_id u, app_icon s, summary s, body s, actions as, hints a{sv}, expire_timeout i) -> u
    int r = sd_bus_message_new_method_call(bus_->bus, &call, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                           "org.freedesktop.Notifications", "Notify");
    if (r >= 0) r = sd_bus_message_append(call, "susss", app_name_.c_str(), 0u, "", title.c_str(), body.c_str());
    if (r >= 0) r = sd_bus_message_append_strv(call, nullptr);
    if (r >= 0) r = sd_bus_message_open_container(call, 'a', "{sv}");
    if (r >= 0) r = sd_bus_message_close_container(call);
    if (r >= 0) r = sd_bus_message_append(call, "i", kExpireMs);
    if (r >= 0) r = sd_bus_call(bus_->bus, call, kCallTimeoutMs * 1000, &error, &reply);
    std::uint32_t id = 0;
    if (r >= 0) r = sd_bus_message_read(reply, "u", &id);
    if (r < 0) {
        spdlog::info("notifications: the notification service did not take the message: {}",
                     error.message ? error.message : strerror(-r));
    } else {
        last_id_ = id;
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    return r >= 0;
}

}  // namespace engine
