/*
 * Tests the file-manager actions at three levels. Recording hooks check which URIs and argv are
 * produced. A fake program on PATH shows that LaunchDetached passes each argument unchanged and
 * leaves no child behind. A private dbus-daemon, with a thread serving ShowItems, exercises the
 * real bus call and its fallback; these bus tests are skipped when the daemon cannot start.
 */
#include "notes/reveal_linux.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "testing/temp_dir.hpp"

namespace quillmere::notes {
namespace {

using testing::ErrorText;
using Argv = std::vector<std::string>;

// Hooks that record what they are asked and answer as told.
struct RecordingHooks {
  std::vector<Argv> shown;
  std::vector<Argv> launched;
  Result<void> showResult;
  Result<void> launchResult;

  // The lambdas capture this, so the hooks must not outlive the RecordingHooks; both results start
  // as success.
  FileManagerHooks hooks() {
    return {[this](const Argv& uris) {
              shown.push_back(uris);
              return showResult;
            },
            [this](const Argv& argv) {
              launched.push_back(argv);
              return launchResult;
            }};
  }
};

TEST(RevealTest, ShowsTheFileSelectedThroughTheBus) {
  RecordingHooks rec;
  EXPECT_TRUE(RevealInFileManager("/no such/dir #1/notes.db", rec.hooks()));
  // In the URI, the space becomes %20 and "#" becomes %23.
  EXPECT_EQ(std::vector<Argv>{{"file:///no%20such/dir%20%231/notes.db"}}, rec.shown);
  EXPECT_TRUE(rec.launched.empty());
}

TEST(RevealTest, OpensTheFolderWhenTheBusFails) {
  RecordingHooks rec;
  rec.showResult = Fail("The name is not activatable");
  EXPECT_TRUE(RevealInFileManager("/data dir/notes.db", rec.hooks()));
  EXPECT_EQ((std::vector<Argv>{{"xdg-open", "/data dir"}}), rec.launched);

  // A relative path has no file URI: straight to the folder.
  RecordingHooks relative;
  EXPECT_TRUE(RevealInFileManager("data/notes.db", relative.hooks()));
  EXPECT_TRUE(relative.shown.empty());
  EXPECT_EQ((std::vector<Argv>{{"xdg-open", "data"}}), relative.launched);

  rec.launchResult = Fail("Failed to execute child process");
  // The launcher's error text is returned unchanged.
  EXPECT_EQ("Failed to execute child process", ErrorText(RevealInFileManager("/d/notes.db", rec.hooks())));
}

TEST(RevealTest, OpenFolderPassesThePathAsItIs) {
  RecordingHooks rec;
  // The shell syntax reaches the launcher as one argument, spaces included.
  EXPECT_TRUE(OpenFolderInFileManager(" /a b/$(x)'; rm -rf ~ ", rec.hooks()));
  EXPECT_EQ((std::vector<Argv>{{"xdg-open", " /a b/$(x)'; rm -rf ~ "}}), rec.launched);
  EXPECT_TRUE(rec.shown.empty());
}

// A program in a test folder that writes its arguments, one a line.
class FakeProgram {
 public:
  // dir_ is declared before path_, so the folder exists when its path is put first on PATH.
  explicit FakeProgram(const std::string& name) : path_("PATH", dir_.path() + ":/usr/bin:/bin") {
    // The script writes a .tmp file and renames it, so Args never reads a half-written file.
    testing::WriteFile(dir_ / name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
    chmod((dir_ / name).c_str(), 0700);
    args_ = dir_ / name + ".args";
  }

  // Waits for the program to have run.
  std::string Args() {
    // Polls every 10 ms, at most 500 times, which is about 5 seconds.
    for (int i = 0; i < 500 && !testing::Exists(args_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return testing::Exists(args_) ? testing::ReadFile(args_) : "(did not run)";
  }

 private:
  testing::TempDir dir_;
  testing::ScopedEnv path_;
  std::string args_;
};

TEST(LaunchTest, StartsTheProgramWithEachArgumentAsItIsAndLeavesNoChild) {
  FakeProgram program("quillmere-fake-opener");
  ASSERT_TRUE(LaunchDetached({"quillmere-fake-opener", "/a b/c", "$(touch pwned)", "'x' \"y\""}));
  EXPECT_EQ("/a b/c\n$(touch pwned)\n'x' \"y\"\n", program.Args());
  // No shell ran the arguments, so "$(touch pwned)" created no file.
  EXPECT_FALSE(testing::Exists("pwned"));
  errno = 0;
  // WNOHANG failing with ECHILD means this process has no child at all, so nothing is left to
  // reap.
  EXPECT_EQ(-1, waitpid(-1, nullptr, WNOHANG));
  EXPECT_EQ(ECHILD, errno);
}

TEST(LaunchTest, AProgramThatCannotStartIsTheError) {
  testing::ScopedEnv path("PATH", "/nonexistent");
  // With the System hooks, the opener is not found on PATH, and GLib's message comes back
  // unchanged.
  EXPECT_EQ("Failed to execute child process \xE2\x80\x9Cxdg-open\xE2\x80\x9D (No such file or directory)",
            ErrorText(OpenFolderInFileManager("/tmp")));
}

// A session bus of the test's own with a file manager that records ShowItems.
class TestBus {
 public:
  TestBus() {
    gchar* argv[] = {const_cast<gchar*>("dbus-daemon"), const_cast<gchar*>("--session"),
                     const_cast<gchar*>("--nofork"), const_cast<gchar*>("--print-address"), nullptr};
    gint out = -1;
    GError* error = nullptr;
    // DO_NOT_REAP_CHILD keeps the daemon waitable for the destructor; on failure address_ stays
    // empty and the bus tests skip.
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr,
                                  static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                                  nullptr, &daemon_, nullptr, &out, nullptr, &error)) {
      g_error_free(error);
      return;
    }
    // The daemon prints its address as the first line of its output, which is read one byte at a
    // time up to the newline.
    for (char c; read(out, &c, 1) == 1 && c != '\n';) address_.push_back(c);
    close(out);
  }

  ~TestBus() {
    // The serving thread is stopped and joined before the daemon is killed.
    stopFileManager();
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      waitpid(daemon_, nullptr, 0);
    }
  }

  const std::string& address() const { return address_; }

  // Serves org.freedesktop.FileManager1 on a thread of its own.
  void startFileManager() {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mu_);
    // The call returns only after serve has published its loop, so stopFileManager has a loop to
    // quit.
    ready_.wait(lock, [this] { return loop_ != nullptr; });
  }

  std::vector<std::string> Calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  void stopFileManager() {
    if (!thread_.joinable()) return;
    g_main_loop_quit(loop_);
    thread_.join();
  }

  void serve() {
    GMainContext* context = g_main_context_new();
    // A context of its own, made the thread default, so the connection and the registered object
    // dispatch on this thread's loop.
    g_main_context_push_thread_default(context);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        nullptr);
    g_variant_unref(owned);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='URIs' direction='in'/><arg type='s' name='StartupId' direction='in'/>"
        "</method></interface></node>",
        nullptr);
    // Static because the registration keeps a pointer to the vtable. The handler records the
    // method name with its printed parameters under mu_ and returns an empty reply.
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer self) {
          gchar* text = g_variant_print(parameters, FALSE);
          {
            auto* bus = static_cast<TestBus*>(self);
            std::lock_guard lock(bus->mu_);
            bus->calls_.push_back(std::string(method) + text);
          }
          g_free(text);
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr, nullptr, {}};
    const guint id = g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                                       info->interfaces[0], &vtable, this, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    {
      std::lock_guard lock(mu_);
      loop_ = loop;
    }
    ready_.notify_all();
    // Runs until stopFileManager quits the loop; teardown then undoes the setup in reverse.
    g_main_loop_run(loop);
    g_dbus_connection_unregister_object(connection, id);
    g_dbus_node_info_unref(info);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  GPid daemon_ = 0;
  std::string address_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable ready_;
  GMainLoop* loop_ = nullptr;        // Guarded by mu_ until ready.
  std::vector<std::string> calls_;  // Guarded by mu_.
};

TEST(RevealOnBusTest, TheFileManagerOnTheSessionBusShowsTheFile) {
  TestBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon cannot start here";
  // ShowItemsOnSessionBus opens a new connection on each call, so it uses this address.
  testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
  RecordingHooks rec;
  FileManagerHooks hooks = rec.hooks();
  hooks.showItems = ShowItemsOnSessionBus;

  // No file manager on the bus: the folder is opened instead.
  EXPECT_TRUE(RevealInFileManager("/x y/notes.db", hooks));
  EXPECT_EQ((std::vector<Argv>{{"xdg-open", "/x y"}}), rec.launched);

  bus.startFileManager();
  rec.launched.clear();
  EXPECT_TRUE(RevealInFileManager("/x y/notes.db", hooks));
  // The file manager receives the escaped URI and the empty startup id.
  EXPECT_EQ(std::vector<std::string>{"ShowItems(['file:///x%20y/notes.db'], '')"}, bus.Calls());
  EXPECT_TRUE(rec.launched.empty());
}

TEST(RevealOnBusTest, WithoutASessionBusTheFolderIsOpened) {
  testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  testing::ScopedEnv display("DISPLAY", std::nullopt);
  RecordingHooks rec;
  FileManagerHooks hooks = rec.hooks();
  hooks.showItems = ShowItemsOnSessionBus;
  // Connecting to a bus socket that does not exist fails, and the reveal falls back to opening the
  // parent folder.
  EXPECT_TRUE(RevealInFileManager("/d/notes.db", hooks));
  EXPECT_EQ((std::vector<Argv>{{"xdg-open", "/d"}}), rec.launched);
}

}  // namespace
}  // namespace quillmere::notes
