/*
 * Sends desktop notifications as blocking D-Bus calls over a private connection. The constructor
 * makes one attempt to connect, and when it fails the object stays usable but Notify returns
 * false. Notify checks the texts, builds the message argument by argument, waits for the service's
 * answer and keeps the id found in it.
 */
#include "engine/notify/DesktopNotifications.h"

#include <dbus/dbus.h>

#include <spdlog/spdlog.h>

namespace engine {

namespace {

// libdbus aborts the process on a string that is not UTF-8; such a message is not sent.
bool ValidText(const std::string& s) { return dbus_validate_utf8(s.c_str(), nullptr) != 0; }

}  // namespace

// Owns the one reference to the private connection. libdbus wants a private connection closed
// before its last reference is dropped, so the order in the destructor matters.
struct DesktopNotifications::Bus {
    DBusConnection* connection = nullptr;
    ~Bus() {
        if (!connection) return;
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};

DesktopNotifications::DesktopNotifications(std::string app_name, std::string bus_address)
    : app_name_(std::move(app_name)), bus_(std::make_unique<Bus>()) {
    // The window library may speak D-Bus from its own threads in this process too.
    dbus_threads_init_default();
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = nullptr;
    if (bus_address.empty()) {
        connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    } else {
        // Unlike dbus_bus_get_private, opening by address does not register with the bus, so that
        // is done here; a connection that fails to register is closed and released at once.
        connection = dbus_connection_open_private(bus_address.c_str(), &error);
        if (connection && !dbus_bus_register(connection, &error)) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
            connection = nullptr;
        }
    }
    if (!connection) {
        // The message text belongs to the error, so it is logged before the error is freed.
        spdlog::info("notifications: no session bus ({}); messages show inside the game",
                     dbus_error_is_set(&error) ? error.message : "no address");
        dbus_error_free(&error);
        return;
    }
    // A bus that goes away ends the notifications, not the program (libdbus's default for a bus).
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    bus_->connection = connection;
}

// Defined here because unique_ptr needs the complete Bus type to delete it, and the header only
// declares it.
DesktopNotifications::~DesktopNotifications() = default;

// A bus that drops later leaves the pointer set, so this stays true and the failure shows up in
// Notify.
bool DesktopNotifications::Available() const { return bus_ && bus_->connection; }

bool DesktopNotifications::Notify(const std::string& title, const std::string& body) {
    if (!Available()) return false;
    if (!ValidText(app_name_) || !ValidText(title) || !ValidText(body)) {
        spdlog::info("notifications: a message that is not UTF-8 text is not sent");
        return false;
    }
    // Notify(app_name s, replaces_id u, app_icon s, summary s, body s, actions as, hints a{sv}, expire_timeout i) -> u
    DBusMessage* call = dbus_message_new_method_call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                     "org.freedesktop.Notifications", "Notify");
    if (!call) return false;
    // libdbus reads basic arguments through a pointer to the value, for text a pointer to a char
    // pointer, hence these named locals.
    const char* app = app_name_.c_str();
    const char* icon = "";
    const char* summary = title.c_str();
    const char* text = body.c_str();
    const dbus_uint32_t replaces = 0;
    const dbus_int32_t expire = kExpireMs;
    DBusMessageIter args, actions, hints;
    dbus_message_iter_init_append(call, &args);
    bool ok = dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &app) &&
              dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces) &&
              dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon) &&
              dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &summary) &&
              dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &text);
    // Actions and hints are sent as empty arrays, opened and closed at once, because the service's
    // signature requires both arguments.
    ok = ok && dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &actions) &&
         dbus_message_iter_close_container(&args, &actions);
    ok = ok && dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &hints) &&
         dbus_message_iter_close_container(&args, &hints);
    ok = ok && dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &expire);
    DBusError error;
    dbus_error_init(&error);
    // Blocks the calling thread until the reply or the time-out. An error reply comes back as null
    // with the error set.
    DBusMessage* reply = ok ? dbus_connection_send_with_reply_and_block(bus_->connection, call,
                                                                        static_cast<int>(kCallTimeoutMs), &error)
                            : nullptr;
    dbus_uint32_t id = 0;
    // A null reply skips the parsing and keeps the send error for the log. A reply without a
    // leading uint32 also counts as failure, and last_id_ then keeps its earlier value.
    ok = reply && dbus_message_get_args(reply, &error, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
    if (ok) {
        last_id_ = id;
    } else {
        spdlog::info("notifications: the notification service did not take the message: {}",
                     dbus_error_is_set(&error) ? error.message : "the message could not be made");
    }
    dbus_error_free(&error);
    if (reply) dbus_message_unref(reply);
    dbus_message_unref(call);
    return ok;
}

}  // namespace engine
