// Desktop notifications over a real D-Bus: a private bus daemon started for the test, with a stand-in
// for the freedesktop notification service on it, and without one.

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/notify/DesktopNotifications.h"
#include "tests/support/ChildProcess.h"

namespace {

using testsupport::ChildProcess;
using namespace std::chrono_literals;

struct Received {
    std::string app, summary, body;
    std::int32_t expire = 0;
};

// org.freedesktop.Notifications on the bus at `address`, served on its own thread until destroyed.
class NotificationService {
public:
    explicit NotificationService(const std::string& address) {
        sd_bus_new(&bus_);
        sd_bus_set_address(bus_, address.c_str());
        sd_bus_set_bus_client(bus_, 1);
        // Each step runs only if the one before succeeded. The name is requested last, so that a
        // caller who finds the service on the bus also finds its object.
        ok_ = sd_bus_start(bus_) >= 0 &&
              sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                       kVtable, this) >= 0 &&
              sd_bus_request_name(bus_, "org.freedesktop.Notifications", 0) >= 0;
        if (ok_) thread_ = std::thread([this] {
                // A positive result means a message was handled and more may be queued, so it
                // tries again at once. Otherwise it waits at most 50,000 µs, which is also about
                // how long the destructor may wait for the thread to see stop_.
                while (!stop_) {
                    if (sd_bus_process(bus_, nullptr) > 0) continue;
                    sd_bus_wait(bus_, 50'000);
                }
            });
    }
    ~NotificationService() {
        stop_ = true;
        // The thread uses bus_ until it ends, so it is joined before the connection is released.
        if (thread_.joinable()) thread_.join();
        sd_bus_flush_close_unref(bus_);
    }
    bool ok() const { return ok_; }
    std::vector<Received> Shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    // sd_bus_process calls this on the service thread. Arguments have to be read in signature
    // order, so the "as" and "a{sv}" parts are skipped to reach the timeout. The strings belong to
    // the message and are copied into Received.
    static int OnNotify(sd_bus_message* m, void* self, sd_bus_error*) {
        auto& service = *static_cast<NotificationService*>(self);
        const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        std::uint32_t replaces = 0;
        if (sd_bus_message_read(m, "susss", &app, &replaces, &icon, &summary, &body) < 0) return -EINVAL;
        sd_bus_message_skip(m, "as");
        sd_bus_message_skip(m, "a{sv}");
        std::int32_t expire = 0;
        sd_bus_message_read(m, "i", &expire);
        {
            std::lock_guard lock(service.mutex_);
            service.shown_.push_back({app, summary, body, expire});
        }
        // The new entry is already counted, so the first notification gets 41 + 1 = 42 and the
        // second 43.
        return sd_bus_reply_method_return(m, "u", static_cast<std::uint32_t>(41 + service.shown_.size()));
    }
    static const sd_bus_vtable kVtable[];

    sd_bus* bus_ = nullptr;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Received> shown_;
};

// sd-bus keeps a pointer to this table instead of a copy, so it must outlive the bus connection.
const sd_bus_vtable NotificationService::kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", NotificationService::OnNotify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// Looks in three fixed directories, not in PATH; the bus test is skipped if the daemon is in none
// of them.
bool HaveBusDaemon() {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (std::filesystem::exists(std::filesystem::path(dir) / "dbus-daemon")) return true;
    return false;
}

TEST(DesktopNotifications, TheServiceOnTheSessionBusShowsTheMessage) {
    if (!HaveBusDaemon()) GTEST_SKIP() << "dbus-daemon is not installed";
    // --print-address=1 writes the address to standard output, where ReadLine picks it up.
    // --nofork keeps the daemon in the process that was started, so Stop reaches it.
    ChildProcess daemon({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
    ASSERT_TRUE(daemon.Started());
    const auto address = daemon.ReadLine(10s);
    ASSERT_TRUE(address.has_value() && !address->empty()) << daemon.Stderr();

    {
        // Lives in a block of its own, so that its name has left the bus before `lonely` is tried.
        NotificationService service(*address);
        ASSERT_TRUE(service.ok());
        engine::DesktopNotifications notes("Spades", *address);
        ASSERT_TRUE(notes.Available());
        // Text that is not UTF-8 (a server's bytes) is refused, and the program and the bus go on.
        EXPECT_FALSE(notes.Notify("Chips \xff returned", "body"));
        // The 8 bytes are "broken " and 0xC3, which opens a two-byte UTF-8 character that never
        // finishes.
        EXPECT_FALSE(notes.Notify("Chips returned", std::string("broken \xc3", 8)));
        EXPECT_TRUE(notes.Notify("Chips returned", "Your entry of 100 chips has been returned."));
        EXPECT_TRUE(notes.Notify("Invitation", "Ann invites you"));
        // 43 is the id of the second accepted message. The two refused texts did not reach the
        // service, or the id and the count below would be higher.
        EXPECT_EQ(notes.LastId(), 43u);
        const auto shown = service.Shown();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].app, "Spades");
        EXPECT_EQ(shown[0].summary, "Chips returned");
        EXPECT_EQ(shown[0].body, "Your entry of 100 chips has been returned.");
        EXPECT_EQ(shown[0].expire, engine::DesktopNotifications::kExpireMs);
    }
    // A bus without the service: the caller is told, so that it shows the message another way.
    engine::DesktopNotifications lonely("Spades", *address);
    // Available() tells only that the bus was reached; whether anybody shows the message is known
    // from Notify's result.
    EXPECT_TRUE(lonely.Available());
    EXPECT_FALSE(lonely.Notify("Nobody", "listens"));
    daemon.Stop(2s);
}

TEST(DesktopNotifications, NoBusMeansNotAvailable) {
    // No socket exists at this path, so the constructor has to cope with a failed connection and
    // leave an object that can still be called.
    engine::DesktopNotifications notes("Spades", "unix:path=/nonexistent/spades-test-bus");
    EXPECT_FALSE(notes.Available());
    EXPECT_FALSE(notes.Notify("Title", "Body"));
}

}  // namespace
