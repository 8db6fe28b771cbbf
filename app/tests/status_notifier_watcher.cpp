// A StatusNotifier watcher on the session bus, as a desktop panel runs one:
// it owns org.kde.StatusNotifierWatcher, takes the items and hosts that
// register, and says through IsStatusNotifierHostRegistered whether a host
// shows them (with "host": one, the panel itself; with "none": no host, as
// when the panel that showed them has gone). Prints "ready" once it owns the
// name and "item <sender> <service>" for each item registered; holds the
// name until it is ended.
//   status_notifier_watcher host|none
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)";
constexpr const char* kInterface = "org.kde.StatusNotifierWatcher";
constexpr const char* kPath = "/StatusNotifierWatcher";

struct Watcher {
  bool host = false;
  std::vector<std::string> items;
};

void on_call(GDBusConnection* bus, const char* sender, const char*, const char*, const char* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* watcher = static_cast<Watcher*>(data);
  const char* service = nullptr;
  g_variant_get(parameters, "(&s)", &service);
  if (std::strcmp(method, "RegisterStatusNotifierItem") == 0) {
    // An object path names the item on its sender's connection.
    const std::string item = service[0] == '/' ? std::string(sender) + service : std::string(service);
    watcher->items.push_back(item);
    std::printf("item %s %s\n", sender, service);
    std::fflush(stdout);
    g_dbus_connection_emit_signal(bus, nullptr, kPath, kInterface, "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", item.c_str()), nullptr);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get(GDBusConnection*, const char*, const char*, const char*, const char* property, GError**,
                 gpointer data) {
  auto* watcher = static_cast<Watcher*>(data);
  if (std::strcmp(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(watcher->host);
  if (std::strcmp(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  for (const auto& item : watcher->items) g_variant_builder_add(&items, "s", item.c_str());
  return g_variant_builder_end(&items);
}

void on_bus(GDBusConnection* bus, const char*, gpointer data) {
  static const GDBusInterfaceVTable vtable{on_call, on_get, nullptr, {}};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  GError* error = nullptr;
  if (g_dbus_connection_register_object(bus, kPath, node->interfaces[0], &vtable, data, nullptr, &error) == 0) {
    std::fprintf(stderr, "status_notifier_watcher: %s\n", error->message);
    std::exit(1);
  }
  g_dbus_node_info_unref(node);
}

void on_name(GDBusConnection*, const char*, gpointer) {
  std::puts("ready");
  std::fflush(stdout);
}

void on_name_lost(GDBusConnection*, const char*, gpointer) {
  std::fputs("status_notifier_watcher: the name is taken or the bus is gone\n", stderr);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || (std::strcmp(argv[1], "host") != 0 && std::strcmp(argv[1], "none") != 0)) {
    std::fputs("usage: status_notifier_watcher host|none\n", stderr);
    return 2;
  }
  Watcher watcher{.host = std::strcmp(argv[1], "host") == 0, .items = {}};
  g_bus_own_name(G_BUS_TYPE_SESSION, kInterface, G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name, on_name_lost, &watcher,
                 nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
