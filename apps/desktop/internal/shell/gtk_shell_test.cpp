// The window with a test page, each run in a process of its own on a virtual
// X display of its own. The page drives a scenario; real clicks and keys come
// through xdotool, menu items are found in GTK's widget tree, and the parent
// test reads what the child prints.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/bound_methods.hpp"
#include "base/json.hpp"
#include "base/json_writer.hpp"
#include "shell/gtk_shell.hpp"
#include "testing/temp_dir.hpp"
#include "testing/virtual_display.hpp"

// Last: its X11 macros clash with names in the headers above.
#include <gdk/gdkx.h>

extern char** environ;

namespace quillmere::shell {
namespace {

using namespace std::chrono_literals;

// ---- The child: the window with the test page ----

// One line for the parent.
void say(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Runs fn on the main thread and waits for its result.
template <typename Fn>
auto onMain(Fn fn) -> decltype(fn()) {
  struct Job {
    Fn fn;
    std::promise<decltype(fn())> done;
  };
  Job job{std::move(fn), {}};
  auto result = job.done.get_future();
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        job->done.set_value(job->fn());
        return G_SOURCE_REMOVE;
      },
      &job);
  return result.get();
}

GtkWindow* appWindow() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* w = windows; w != nullptr; w = w->next) {
    auto* window = GTK_WINDOW(w->data);
    if (gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL && gtk_widget_get_visible(GTK_WIDGET(window))) {
      found = window;
    }
  }
  g_list_free(windows);
  return found;
}

GtkWidget* findWidget(GtkWidget* root, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* c = children; c != nullptr && found == nullptr; c = c->next) {
    found = findWidget(GTK_WIDGET(c->data), type);
  }
  g_list_free(children);
  return found;
}

std::vector<GtkWidget*> children(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  if (container == nullptr) return out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* c = list; c != nullptr; c = c->next) out.push_back(GTK_WIDGET(c->data));
  g_list_free(list);
  return out;
}

std::string itemLabel(GtkWidget* item) {
  const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  return label != nullptr ? label : "";
}

// "Undo Ctrl+Z": the item's label and the shortcut it shows.
std::string describeItem(GtkWidget* item) {
  if (GTK_IS_SEPARATOR_MENU_ITEM(item)) return "-";
  std::string text = itemLabel(item);
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
  guint key = 0;
  GdkModifierType mods{};
  if (child != nullptr && GTK_IS_ACCEL_LABEL(child)) gtk_accel_label_get_accel(GTK_ACCEL_LABEL(child), &key, &mods);
  if (key != 0) {
    gchar* shortcut = gtk_accelerator_get_label(key, mods);
    text += std::string(" ") + shortcut;
    g_free(shortcut);
  }
  return text;
}

GtkWidget* menuBar() {
  GtkWindow* window = appWindow();
  return window != nullptr ? findWidget(GTK_WIDGET(window), GTK_TYPE_MENU_BAR) : nullptr;
}

// "quillmere: Quit Ctrl+Q | Edit: Undo Ctrl+Z, ..."
Result<std::string> describeMenuBar() {
  GtkWidget* bar = menuBar();
  if (bar == nullptr) return Fail("no menu bar");
  std::string out;
  for (GtkWidget* top : children(bar)) {
    if (!out.empty()) out += " | ";
    out += itemLabel(top) + ":";
    std::string sep = " ";
    for (GtkWidget* item : children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(top)))) {
      out += sep + describeItem(item);
      sep = ", ";
    }
  }
  return out;
}

// Activates the item at "Menu/Item", as a click on it would.
Result<std::string> activateMenuItem(const std::string& path) {
  const std::size_t slash = path.find('/');
  for (GtkWidget* top : children(menuBar())) {
    if (itemLabel(top) != path.substr(0, slash)) continue;
    for (GtkWidget* item : children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(top)))) {
      if (!GTK_IS_SEPARATOR_MENU_ITEM(item) && itemLabel(item) == path.substr(slash + 1)) {
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        return std::string();
      }
    }
  }
  return Fail("no menu item " + path);
}

// Runs xdotool with its X input focus on the window first.
Result<std::string> xdotool(std::vector<std::string> args) {
  auto window = onMain([]() -> Result<std::string> {
    GtkWindow* w = appWindow();
    if (w == nullptr) return Fail("no window");
    return std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(w))));
  });
  if (!window) return window;
  std::vector<std::string> argv = {"xdotool", "windowfocus", "--sync", *window};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  gint status = 0;
  GError* error = nullptr;
  // Its output would mix with the lines for the parent.
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL);
  if (!g_spawn_sync(nullptr, raw.data(), nullptr, flags, nullptr, nullptr, nullptr, nullptr, &status, &error)) {
    std::string text = error->message;
    g_error_free(error);
    return Fail(text);
  }
  if (!g_spawn_check_wait_status(status, nullptr)) return Fail("xdotool failed");
  return std::string();
}

struct Point {
  int x = 0;
  int y = 0;
};

// The screen position of a point of the page.
Result<Point> screenPoint(int x, int y) {
  GtkWindow* window = appWindow();
  GtkWidget* view = window != nullptr ? findWidget(GTK_WIDGET(window), WEBKIT_TYPE_WEB_VIEW) : nullptr;
  if (view == nullptr) return Fail("no web view");
  int wx = 0;
  int wy = 0;
  int ox = 0;
  int oy = 0;
  gtk_widget_translate_coordinates(view, GTK_WIDGET(window), x, y, &wx, &wy);
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &ox, &oy);
  return Point{ox + wx, oy + wy};
}

// What another program offers on the clipboard: each target's name and bytes.
using Offer = std::vector<std::pair<std::string, std::string>>;

// A picture of that size in the given gdk-pixbuf format.
std::string picture(const char* format, int width, int height) {
  GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(image, 0x3366ccff);
  gchar* buffer = nullptr;
  gsize size = 0;
  const bool saved = gdk_pixbuf_save_to_buffer(image, &buffer, &size, format, nullptr, nullptr);
  g_object_unref(image);
  std::string bytes = saved ? std::string(buffer, size) : std::string();
  g_free(buffer);
  return bytes;
}

// Main thread. Puts the offer on the clipboard, which this process then owns.
Result<std::string> offerOnClipboard(const std::string& name) {
  static Offer offer;
  if (name == "png") {
    offer = {{"image/png", picture("png", 3, 2)}};
  } else if (name == "bmp") {
    offer = {{"image/bmp", picture("bmp", 5, 4)}};
  } else if (name == "text and png") {
    offer = {{"UTF8_STRING", "words"}, {"image/png", picture("png", 3, 2)}};
  } else if (name == "png that never comes") {
    offer = {{"image/png", std::string()}};
  } else if (name == "html") {
    offer = {{"text/html", "<p>Rich <b>bold</b> and <i>italic</i>&nbsp;words here</p>"}};
  } else if (name == "utf-16 html") {
    // Little-endian, after its byte order mark.
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : std::u16string_view(u"<p>Grüße \U0001D11E <i>x</i></p>")) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    offer = {{"text/html", bytes}};
  } else if (name == "text") {
    offer = {{"UTF8_STRING", "words"}};
  } else {
    return Fail("no offer " + name);
  }
  std::vector<GtkTargetEntry> targets;
  for (std::size_t i = 0; i < offer.size(); ++i) {
    targets.push_back({offer[i].first.data(), 0, static_cast<guint>(i)});
  }
  // An offer without bytes is refused when asked for.
  auto give = [](GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
    const std::string& bytes = offer[info].second;
    if (bytes.empty()) return;
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
  };
  if (!gtk_clipboard_set_with_data(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), targets.data(),
                                   static_cast<guint>(targets.size()), give, nullptr, nullptr)) {
    return Fail("clipboard refused the offer");
  }
  return std::string();
}

std::string jsonText(std::string_view s) {
  std::string out;
  json::AppendString(out, s);
  return out;
}

// The test page's bound methods. Methods the application table has go to it.
class Harness {
 public:
  Harness(std::string scenario, App& app) : scenario_(std::move(scenario)), methods_(app) {}

  std::vector<std::string> Names() const {
    std::vector<std::string> names = BoundMethods::Names();
    for (const char* n : {"Scenario", "Report", "MenuBar", "Menu", "ClickAt", "Keys", "Type", "SetClipboard", "Hang", "Sleep",
                          "Quit", "Long", "TypeAndClick"}) {
      names.emplace_back(n);
    }
    return names;
  }

  void Started(Context& ctx) { ctx_.store(&ctx); }

  Result<std::string> Invoke(std::string_view method, std::string argsJson) {
    simdjson::dom::parser parser;
    simdjson::dom::element args;
    if (parser.parse(argsJson).get(args)) return Fail("bad arguments");
    auto text = [&](std::size_t i) { return std::string(args.at(i).get_string().value_unsafe()); };
    if (method == "Scenario") return jsonText(scenario_);
    if (method == "Report") {
      say("page: " + text(0));
      return std::string();
    }
    if (method == "MenuBar") {
      auto bar = onMain(describeMenuBar);
      if (!bar) return bar;
      return jsonText(*bar);
    }
    if (method == "Menu") return onMain([path = text(0)] { return activateMenuItem(path); });
    if (method == "SetClipboard") return onMain([name = text(0)] { return offerOnClipboard(name); });
    if (method == "ClickAt") {
      const int x = static_cast<int>(args.at(0).get_int64().value_unsafe());
      const int y = static_cast<int>(args.at(1).get_int64().value_unsafe());
      auto point = onMain([x, y] { return screenPoint(x, y); });
      if (!point) return std::unexpected(point.error());
      return xdotool({"mousemove", "--sync", std::to_string(point->x), std::to_string(point->y), "click", "1"});
    }
    if (method == "Keys") {
      std::vector<std::string> argv = {"key", "--clearmodifiers", "--delay", "50"};
      simdjson::dom::array keys;
      if (args.at(0).get_array().get(keys)) return Fail("Keys takes a list");
      for (auto key : keys) argv.emplace_back(std::string_view(key.get_string().value_unsafe()));
      return xdotool(argv);
    }
    if (method == "Type") return xdotool({"type", "--delay", "50", text(0)});
    if (method == "TypeAndClick") {
      // Keys and, right after them, a click at a point of the page.
      const int x = static_cast<int>(args.at(1).get_int64().value_unsafe());
      const int y = static_cast<int>(args.at(2).get_int64().value_unsafe());
      auto point = onMain([x, y] { return screenPoint(x, y); });
      if (!point) return std::unexpected(point.error());
      return xdotool({"mousemove", "--sync", std::to_string(point->x), std::to_string(point->y), "type", "--delay", "5",
                      "--args", "1", text(0), "click", "1"});
    }
    if (method == "Hang") {
      for (;;) std::this_thread::sleep_for(1h);
    }
    if (method == "Sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(args.at(0).get_int64().value_unsafe()));
      say("slow call finished");
      return std::string();
    }
    if (method == "Long") {
      // Characters of one to four bytes, a quote and a backslash, then "end!".
      std::string text;
      for (std::int64_t i = 0; i < args.at(0).get_int64().value_unsafe(); ++i) text += i % 2 == 0 ? "aé€𝄞" : "\"\\";
      return jsonText(text + "end!");
    }
    if (method == "Quit") {
      Context* ctx = ctx_.load();
      if (ctx == nullptr) return Fail("not started");
      ctx->Quit();
      return std::string();
    }
    return methods_.Invoke(method, std::move(argsJson));
  }

 private:
  std::string scenario_;
  BoundMethods methods_;
  std::atomic<Context*> ctx_{nullptr};
};

int runScenario(const std::string& scenario) {
  app::SaveFlushGate gate;
  App app(gate);
  Harness harness(scenario, app);

  Options options;
  options.title = "quillmere";
  options.width = 800;
  options.height = 600;
  options.startup = [&harness](Context& ctx) { harness.Started(ctx); };
  options.beforeClose = [](Context&) {
    say("before-close");
    return false;
  };
  options.shutdown = [](Context&) { say("shutdown"); };
  if (scenario == "hung-call") options.callWaitAtExit = 300ms;
  if (scenario == "slow-read") options.isRead = [](std::string_view method) { return method == "Sleep"; };
  options.methodNames = harness.Names();
  options.invoke = [&harness](std::string_view method, std::string argsJson) {
    return harness.Invoke(method, std::move(argsJson));
  };
  auto ran = Run(options);
  say(ran ? "run returned" : "run failed: " + ran.error().text());
  return 0;
}

// ---- The parent ----

struct Outcome {
  std::vector<std::string> lines;
  std::string errors;  // the child's standard error
  bool ended = false;  // false: killed at the deadline
  int status = -1;
};

// Runs the scenario in a child process and collects its lines until it ends,
// or kills it at the deadline.
Outcome runWindow(const std::string& scenario, const std::string& path = "/usr/bin:/bin") {
  Outcome outcome;
  testing::VirtualDisplay display;
  if (display.name().empty()) {
    ADD_FAILURE() << "Xvfb did not start";
    return outcome;
  }
  testing::TempDir home;
  std::vector<std::string> env = {"DISPLAY=" + display.name(), "HOME=" + home.path(), "PATH=" + path,
                                  "LANG=C.UTF-8", "NO_AT_BRIDGE=1", "GDK_BACKEND=x11"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string errors = home / "stderr";
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::string flag = "--scenario";
  std::string name = scenario;
  char* argv[] = {self.data(), flag.data(), name.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);

  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::string pending;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) break;
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) {
      outcome.ended = true;
      break;
    }
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
      outcome.lines.push_back(pending.substr(0, nl));
    }
  }
  close(out[0]);
  if (!outcome.ended) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.errors = testing::ReadFile(errors);
  return outcome;
}

std::string transcript(const Outcome& outcome) {
  std::string out = "output:\n";
  for (const auto& line : outcome.lines) out += "    " + line + "\n";
  return out + "standard error:\n" + outcome.errors;
}

TEST(WindowTest, OnlyNavigationsTheUserMakesLeaveTheApp) {
  // A stand-in for the desktop's link handler that records what it is given.
  testing::TempDir spy;
  const std::string log = spy / "opened";
  testing::WriteFile(spy / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >>'" + log + "'\n");
  std::filesystem::permissions(spy / "xdg-open", std::filesystem::perms::owner_all);

  Outcome outcome = runWindow("links", spy.path() + ":/usr/bin:/bin");
  ASSERT_TRUE(outcome.ended) << transcript(outcome);
  EXPECT_EQ(0, outcome.status);
  const std::vector<std::string> lines = {"page: still at quillmere://app/index.html", "before-close", "shutdown",
                                          "run returned"};
  EXPECT_EQ(lines, outcome.lines) << transcript(outcome);

  // The handler runs apart from the window: wait for the user's links, then
  // a moment more for any other.
  const std::set<std::string> wanted = {"https://example.com/user-click", "https://example.com/user-key",
                                        "https://example.com/user-blank"};
  auto opened = [&log] {
    std::set<std::string> links;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) links.insert(line);
    return links;
  };
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    const std::set<std::string> now = opened();
    if (std::includes(now.begin(), now.end(), wanted.begin(), wanted.end())) break;
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(wanted, opened());
}

TEST(WindowTest, MenusActOnThePageAndLeaveItsKeysAlone) {
  Outcome outcome = runWindow("menus");
  ASSERT_TRUE(outcome.ended) << transcript(outcome);
  EXPECT_EQ(0, outcome.status);
  const std::vector<std::string> expected = {
      "page: quillmere: Quit Ctrl+Q | Edit: Undo Ctrl+Z, Redo Shift+Ctrl+Z, -, Cut Ctrl+X, Copy Ctrl+C, "
      "Paste Ctrl+V, Select All Ctrl+A | Window: Minimize",
      "page: typed: abc",
      "page: Select All: abc",
      "page: Copy, Paste: abcabc",
      "page: Select All, Cut: ",
      "page: Undo: abcabc",
      "page: Redo: ",
      "page: typed: xy",
      "page: ctrl+a ctrl+x: ",
      "page: ctrl+v: xy",
      "page: keys seen: ctrl+a ctrl+x ctrl+v ctrl+z ctrl+Z",
      "before-close",
      "shutdown",
      "run returned",
  };
  EXPECT_EQ(expected, outcome.lines) << transcript(outcome);
}

TEST(WindowTest, PasteHandsThePageTheClipboardsPictureAsPng) {
  Outcome outcome = runWindow("paste");
  ASSERT_TRUE(outcome.ended) << transcript(outcome);
  const std::vector<std::string> expected = {
      "page: png by ctrl+v: PNG 3x2",
      // Another picture type is encoded to PNG.
      "page: bmp by Edit/Paste: PNG 5x4",
      // A paste of text stays the web view's own.
      "page: text and png by ctrl+v: no picture",
      // A picture the clipboard names and then does not hand over is an
      // error, not an empty clipboard.
      "page: png that never comes by ctrl+v: failed: read pasted picture: the clipboard did not hand it over",
      "before-close",
      "shutdown",
      "run returned",
  };
  EXPECT_EQ(expected, outcome.lines) << transcript(outcome);
}

TEST(WindowTest, APressWaitsForTheKeysTypedBeforeIt) {
  Outcome outcome = runWindow("press-after-keys");
  ASSERT_TRUE(outcome.ended) << transcript(outcome);
  // The page takes its time over each key; the click on the first letter,
  // sent right after the last key, still comes after all of them. So every
  // key stays where it was typed, in an editable element and in a text
  // field alike, and the click then puts the caret before the first.
  const std::vector<std::string> expected = {
      "page: editor: a b c d e f g h press: abcdefgh, caret at 0",
      "page: field: a b c d e f g h press: abcdefgh, caret at 0",
      // The window's marker keys stay out of the page's sight.
      "page: other keys seen: 0",
      "before-close",
      "shutdown",
      "run returned",
  };
  EXPECT_EQ(expected, outcome.lines) << transcript(outcome);
}

TEST(WindowTest, PasteHandsThePageTheClipboardsHtmlAsOffered) {
  Outcome outcome = runWindow("paste-html");
  ASSERT_TRUE(outcome.ended) << transcript(outcome);
  const std::vector<std::string> expected = {
      // Its ordinary spaces stay ordinary, beside the inline elements too.
      "page: html: <p>Rich <b>bold</b> and <i>italic</i>&nbsp;words here</p>",
      "page: utf-16 html: <p>Grüße 𝄞 <i>x</i></p>",
      "page: text: no html",
      "before-close",
      "shutdown",
      "run returned",
  };
  EXPECT_EQ(expected, outcome.lines) << transcript(outcome);
}

TEST(WindowTest, MethodWithoutResultResolvesWithNoValue) {
  Outcome outcome = runWindow("result");
  ASSERT_TRUE(outcome.ended) << transcript(outcome);
  const std::vector<std::string> expected = {
      "page: NotifySaveFlushDone resolved with undefined",
      "page: Scenario resolved with \"result\"",
      "before-close",
      "shutdown",
      "run returned",
  };
  EXPECT_EQ(expected, outcome.lines) << transcript(outcome);
}

TEST(WindowTest, LongAnswersWaitInTheShellUntilReadOrDropped) {
  Outcome outcome = runWindow("long-answer");
  ASSERT_TRUE(outcome.ended) << transcript(outcome);
  // 200,000 times "aé€" and a pair of UTF-16 units, 200,000 times a quote
  // and a backslash, and "end!": megabytes, handed over in slices.
  const std::vector<std::string> expected = {
      "page: long answer: 1400004 characters, aé€𝄞…end!",
      "page: after a drop: the answer was already used",
      "page: short answer: aé€𝄞\"\\aé€𝄞end!",
      "before-close",
      "shutdown",
      "run returned",
  };
  EXPECT_EQ(expected, outcome.lines) << transcript(outcome);
}

TEST(WindowTest, EveryLongAnswerWaitsForItsPage) {
  Outcome outcome = runWindow("many-long-answers");
  ASSERT_TRUE(outcome.ended) << transcript(outcome);
  const std::vector<std::string> expected = {
      "page: eight at once: 140004 140009 140011 140016 140018 140023 140025 140030",
      "page: a dropped answer: the answer is no longer available",
      "page: the old page's answer: the answer is no longer available",
      "before-close",
      "shutdown",
      "run returned",
  };
  EXPECT_EQ(expected, outcome.lines) << transcript(outcome);
}

TEST(WindowTest, QuitRunsTheCloseHookAndEnds) {
  struct Case {
    std::string scenario;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"quit-item", {"page: quitting", "before-close", "shutdown", "run returned"}},
      {"ctrl-q", {"page: quitting", "before-close", "shutdown", "run returned"}},
      // A call still running is waited for before the database closes...
      {"slow-call", {"page: quitting", "before-close", "slow call finished", "shutdown", "run returned"}},
      // ...but only so long: the process ends after the shut-down hook
      // without returning from Run.
      {"hung-call", {"page: quitting", "before-close", "shutdown"}},
      // A call that only reads is not waited for at all.
      {"slow-read", {"page: quitting", "before-close", "shutdown"}},
  };
  for (const Case& c : cases) {
    Outcome outcome = runWindow(c.scenario);
    EXPECT_TRUE(outcome.ended) << c.scenario << " did not end\n" << transcript(outcome);
    EXPECT_EQ(0, outcome.status) << c.scenario;
    EXPECT_EQ(c.lines, outcome.lines) << c.scenario << "\n" << transcript(outcome);
  }
}

}  // namespace
}  // namespace quillmere::shell

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--scenario") == 0) return quillmere::shell::runScenario(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
