/*
 * Carries out the Linux file-manager actions. Revealing a file first asks a file manager on the
 * session bus to select it; when there is no URI or the call fails, it launches the folder opener
 * on the parent folder. Opening a folder always goes straight to the opener.
 * FileManagerHooks::System wires in the real bus call and launcher, and each GLib object is held
 * by a unique_ptr with its matching release call.
 */
#include "notes/reveal_linux.hpp"

#include <gio/gio.h>

#include <memory>

#include "base/path.hpp"

namespace quillmere::notes {
namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
struct GVariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ConnectionPtr = std::unique_ptr<GDBusConnection, GObjectUnref>;
using TextPtr = std::unique_ptr<gchar, GFree>;
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// Takes ownership of raw and frees it once the message is copied; a null pointer gives "unknown
// error".
Error gError(GError* raw) {
  ErrorPtr error(raw);
  return Error(error != nullptr ? error->message : "unknown error");
}

}  // namespace

FileManagerHooks FileManagerHooks::System() { return {ShowItemsOnSessionBus, LaunchDetached}; }

Result<void> ShowItemsOnSessionBus(const std::vector<std::string>& uris) {
  GError* raw = nullptr;
  // A connection of its own, so the address is read at each call and
  // the shared connection's exit-on-close never applies.
  TextPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  if (!address) return std::unexpected(gError(raw));
  ConnectionPtr connection(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw));
  if (!connection) return std::unexpected(gError(raw));

  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  // The builder collects the URIs as a string array, which "(ass)" takes, together with an empty
  // startup id.
  for (const std::string& uri : uris) g_variant_builder_add(&items, "s", uri.c_str());
  VariantPtr reply(g_dbus_connection_call_sync(
      connection.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(kShowItemsTimeout.count()), nullptr, &raw));
  // The connection is closed before the reply is checked, so it is shut on success and failure
  // alike.
  g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  if (!reply) return std::unexpected(gError(raw));
  return {};
}

Result<void> LaunchDetached(const std::vector<std::string>& argv) {
  std::vector<gchar*> args;
  args.reserve(argv.size() + 1);
  // The pointers refer to argv's strings, which outlive the call; GLib needs the list to end with
  // nullptr.
  for (const std::string& arg : argv) args.push_back(const_cast<gchar*>(arg.c_str()));
  args.push_back(nullptr);
  GError* raw = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the program through an
  // intermediate child that it reaps at once, so nothing is left to wait for.
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL);
  if (!g_spawn_async(nullptr, args.data(), nullptr, flags, nullptr, nullptr, nullptr, &raw)) {
    return std::unexpected(gError(raw));
  }
  return {};
}

Result<void> RevealInFileManager(std::string_view path, const FileManagerHooks& hooks) {
  const std::string file(path);
  GError* raw = nullptr;
  TextPtr uri(g_filename_to_uri(file.c_str(), nullptr, &raw));
  ErrorPtr ignored(raw);  // a relative path has no URI; the folder is opened instead
  // The bus is tried only when a URI exists. A failed showItems result is dropped, so only the
  // launcher's error reaches the caller.
  if (uri && hooks.showItems({uri.get()})) return {};
  // For example, "/data dir/notes.db" opens "/data dir", and "data/notes.db" opens "data".
  return hooks.launch({std::string(kFolderOpener), path::Dir(file)});
}

Result<void> OpenFolderInFileManager(std::string_view path, const FileManagerHooks& hooks) {
  return hooks.launch({std::string(kFolderOpener), std::string(path)});
}

}  // namespace quillmere::notes
