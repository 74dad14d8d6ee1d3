#pragma once
// A private D-Bus session with a mock notification service, for the tests of desktop
// notifications. Only those tests include it: it brings in GIO.

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/Wait.h"

#include <gio/gio.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rs::testing {

/// One Notify call as the notification service received it.
struct NotifyCall {
    std::string appName, appIcon, summary, body;
    std::vector<std::string> actions;
    std::map<std::string, std::string> hints; // each value printed as GVariant text ("byte 0x01", "'x'")
    int expireTimeout = 0;
    unsigned replacesId = 0; // the notification this one updates in place, 0 for a new one
};

/// A private session bus for this test process. libnotify and GDBus keep their session connection
/// for the whole process, so the bus is started once and lives until the process ends; the
/// notification service on it comes and goes per test (NotificationServer).
class SessionBus {
  public:
    static SessionBus& Get() {
        static SessionBus bus;
        return bus;
    }
    static bool Available() { return !FindProgram("dbus-daemon").empty() && !Python().empty(); }

    /// A python3 that has python-dbusmock; empty when there is none.
    static const std::string& Python() {
        static const std::string python = [] {
            for (const char* candidate : {"/usr/bin/python3", "python3"}) {
                if (!FindProgram(candidate).empty() &&
                    Run({candidate, "-c", "import dbusmock"}, "/dev/null") == 0) {
                    return std::string(candidate);
                }
            }
            return std::string();
        }();
        return python;
    }

    bool running() const { return connection_ != nullptr; }
    GDBusConnection* connection() const { return connection_; }

    bool NameHasOwner(const std::string& name) const {
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
            5000, nullptr, nullptr);
        if (!reply) return false;
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        return owned;
    }

  private:
    SessionBus() {
        if (!Available()) return;
        // No service directories: nothing on this bus is started on demand, so a test without the
        // mock really has no notification service.
        WriteFile(dir_ / "bus.conf",
                  R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=)" +
                      dir_.path().string() + R"(</listen>
<auth>EXTERNAL</auth><policy context="default"><allow send_destination="*" eavesdrop="true"/>
<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>)");
        daemon_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "dbus-daemon", "--config-file=" + (dir_ / "bus.conf").string(), "--print-address", "--nofork"});
        const std::string address = daemon_->ReadLine();
        if (address.empty()) return;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (connection_) g_dbus_connection_set_exit_on_close(connection_, FALSE);
    }
    ~SessionBus() {
        if (connection_) g_object_unref(connection_);
    }

    TempDir dir_;
    std::unique_ptr<ChildProcess> daemon_;
    GDBusConnection* connection_ = nullptr;
};

/// python-dbusmock's notification daemon on the private session bus, for one test.
class NotificationServer {
  public:
    NotificationServer() {
        SessionBus& bus = SessionBus::Get();
        if (!bus.running()) return;
        mock_ =
            std::make_unique<ChildProcess>(std::vector<std::string>{SessionBus::Python(), "-m", "dbusmock",
                                                                    "--template", "notification_daemon"},
                                           dir_ / "dbusmock.log");
        ready_ = WaitFor([&] { return bus.NameHasOwner("org.freedesktop.Notifications"); },
                         std::chrono::seconds(15));
    }
    ~NotificationServer() {
        mock_.reset();
        // The name must be gone before the next test looks for it.
        if (ready_)
            WaitFor([] { return !SessionBus::Get().NameHasOwner("org.freedesktop.Notifications"); },
                    std::chrono::seconds(5));
    }
    /// Empty when the server runs; otherwise why it does not.
    std::string Problem() const {
        if (!SessionBus::Available()) return "dbus-daemon or python3-dbusmock is not installed";
        if (!SessionBus::Get().running()) return "the private session bus did not start";
        if (!ready_) return "the mock notification service did not start: " + ReadFile(dir_ / "dbusmock.log");
        return {};
    }

    /// Every Notify call so far, oldest first.
    std::vector<NotifyCall> Calls() const {
        std::vector<NotifyCall> calls;
        GVariant* reply = g_dbus_connection_call_sync(
            SessionBus::Get().connection(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.DBus.Mock", "GetCalls", nullptr, G_VARIANT_TYPE("(a(tsav))"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (!reply) return calls;
        GVariant* list = g_variant_get_child_value(reply, 0);
        for (gsize i = 0; i < g_variant_n_children(list); ++i) {
            GVariant* call = g_variant_get_child_value(list, i);
            const gchar* method = nullptr;
            GVariant* args = nullptr;
            guint64 stamp = 0;
            g_variant_get(call, "(t&s@av)", &stamp, &method, &args);
            if (std::string(method) == "Notify" && g_variant_n_children(args) == 8) {
                auto arg = [&](gsize k) {
                    GVariant* boxed = g_variant_get_child_value(args, k);
                    GVariant* value = g_variant_get_variant(boxed);
                    g_variant_unref(boxed);
                    return value;
                };
                auto text = [&](gsize k) {
                    GVariant* v = arg(k);
                    std::string out = g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)
                                          ? g_variant_get_string(v, nullptr)
                                          : "";
                    g_variant_unref(v);
                    return out;
                };
                NotifyCall c;
                c.appName = text(0);
                GVariant* replaces = arg(1);
                c.replacesId = g_variant_get_uint32(replaces);
                g_variant_unref(replaces);
                c.appIcon = text(2);
                c.summary = text(3);
                c.body = text(4);
                GVariant* actions = arg(5);
                for (gsize a = 0; a < g_variant_n_children(actions); ++a) {
                    GVariant* action = g_variant_get_child_value(actions, a);
                    c.actions.emplace_back(g_variant_get_string(action, nullptr));
                    g_variant_unref(action);
                }
                g_variant_unref(actions);
                GVariant* hints = arg(6);
                for (gsize h = 0; h < g_variant_n_children(hints); ++h) {
                    const gchar* key = nullptr;
                    GVariant* value = nullptr;
                    g_variant_get_child(hints, h, "{&sv}", &key, &value);
                    gchar* printed = g_variant_print(value, TRUE);
                    c.hints[key] = printed;
                    g_free(printed);
                    g_variant_unref(value);
                }
                g_variant_unref(hints);
                GVariant* timeout = arg(7);
                c.expireTimeout = g_variant_get_int32(timeout);
                g_variant_unref(timeout);
                calls.push_back(std::move(c));
            }
            g_variant_unref(args);
            g_variant_unref(call);
        }
        g_variant_unref(list);
        g_variant_unref(reply);
        return calls;
    }

  private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> mock_;
    bool ready_ = false;
};

} // namespace rs::testing
