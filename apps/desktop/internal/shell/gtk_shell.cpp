#include "shell/gtk_shell.hpp"

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/base64.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "shell/bridge_script.hpp"
#include "shell/clipboard_image.hpp"
#include "shell/embedded_files.hpp"

namespace quillmere::shell {
namespace {

// Owners of GLib references.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};
using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

using Task = std::move_only_function<void()>;

// Runs the task on the main thread, from its loop. The heap closure is freed
// by the destroy notify, on the main thread too, so it may own GTK and
// WebKit references.
void PostToMain(Task task) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

// The answer of a dialog, handed from the main thread to the waiting worker.
class DialogAnswer {
 public:
  // The first answer counts.
  void Set(Result<std::string> value) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (value_) return;
      value_ = std::move(value);
    }
    cv_.notify_all();
  }

  Result<std::string> Wait() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return value_.has_value(); });
    return *value_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<Result<std::string>> value_;  // Guarded by mu_.
};

// Answers "cancelled" when it goes away unanswered, so a waiting worker is
// released even if the dialog was never shown.
class CancelUnanswered {
 public:
  explicit CancelUnanswered(std::shared_ptr<DialogAnswer> answer) : answer_(std::move(answer)) {}
  CancelUnanswered(CancelUnanswered&&) = default;
  ~CancelUnanswered() {
    if (answer_) answer_->Set(std::string());
  }
  DialogAnswer& operator*() const { return *answer_; }

 private:
  std::shared_ptr<DialogAnswer> answer_;
};

class State;

// ---- Large answers ----

// How a bound call's answer travels to the page. A short one goes with the
// reply to the page's message. A long one (a list of a large store runs to
// tens of megabytes) waits here, and the reply carries only its name: the
// page takes the text when it wants it, in slices of a megabyte, one reply
// each, or drops it. Building and handing over a reply costs the main
// thread time in proportion to its text; in slices, keys and paints get
// their turn between them, and an answer the page no longer wants is never
// handed over at all.
//
// The window benchmark also builds the other ways it measured:
// QUILLMERE_ANSWERS 0 hands every answer over whole with its reply, and 1
// lets the page fetch a long one from the app's origin (streamed in small
// pieces by the web view). QUILLMERE_ANSWERS_ASCII writes answers in ASCII,
// every other character as a \u escape, which the page holds as one byte per
// character.
#ifndef QUILLMERE_ANSWERS
#define QUILLMERE_ANSWERS 2
#endif
#ifndef QUILLMERE_ANSWERS_ASCII
#define QUILLMERE_ANSWERS_ASCII 1
#endif
constexpr int kAnswersWhole = 0;
constexpr int kAnswersFetched = 1;
constexpr std::size_t kStoredAnswerMinSize = 64 * 1024;
constexpr std::size_t kAnswerSliceSize = 1024 * 1024;
// Answers neither read nor dropped (a page that went away) are forgotten,
// oldest first, beyond this many.
constexpr std::size_t kStoredAnswerLimit = 4;
const std::string kDropPath = std::string(kAnswersPath) + "drop/";

// Main thread only.
class StoredAnswers {
 public:
  // The name under which the page takes the text.
  std::string Keep(std::string text) {
    std::string id = NewUuid();
    kept_.push_back({id, std::move(text), 0});
    if (kept_.size() > kStoredAnswerLimit) kept_.erase(kept_.begin());
    return id;
  }

  // The whole text, which is forgotten here; nothing when the name is unknown.
  std::optional<std::string> Take(std::string_view id) {
    auto found = std::ranges::find(kept_, id, &Kept::id);
    if (found == kept_.end()) return std::nullopt;
    std::string text = std::move(found->text);
    kept_.erase(found);
    return text;
  }

  // The next slice of the text, ending on a whole character; the empty text
  // once all has been taken, and the answer is then forgotten. Nothing when
  // the name is unknown.
  std::optional<std::string> NextSlice(std::string_view id) {
    auto found = std::ranges::find(kept_, id, &Kept::id);
    if (found == kept_.end()) return std::nullopt;
    const std::string& text = found->text;
    std::size_t end = std::min(text.size(), found->taken + kAnswerSliceSize);
    while (end < text.size() && end > found->taken && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    std::string slice = text.substr(found->taken, end - found->taken);
    found->taken = end;
    if (slice.empty()) kept_.erase(found);
    return slice;
  }

  void Drop(std::string_view id) {
    std::erase_if(kept_, [id](const Kept& k) { return k.id == id; });
  }

 private:
  struct Kept {
    std::string id;
    std::string text;
    std::size_t taken = 0;
  };
  std::vector<Kept> kept_;
};

// Writes every character outside ASCII of a JSON text as a \u escape (two
// for one beyond the Basic Multilingual Plane); outside strings JSON has
// none. The text is valid UTF-8, as the JSON writer makes it.
std::string AsciiJson(std::string text) {
  std::size_t extra = 0;
  for (unsigned char c : text) {
    if (c >= 0xC0) extra += (c >= 0xF0) ? 8 : 4;
  }
  if (extra == 0) return text;
  std::string out;
  out.reserve(text.size() + extra);
  char unit[6] = {'\\', 'u', 0, 0, 0, 0};
  auto escape = [&out, &unit](std::uint32_t code) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int k = 0; k < 4; ++k) unit[2 + k] = kHex[(code >> (12 - 4 * k)) & 0xF];
    out.append(unit, 6);
  };
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* run = p;
    while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p);
    const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    std::uint32_t cp = c & (0x3F >> (length - 1));
    for (int k = 1; k < length && p + k < end; ++k) cp = (cp << 6) | (static_cast<unsigned char>(p[k]) & 0x3F);
    p += length;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      escape(0xD800 + (cp >> 10));
      escape(0xDC00 + (cp & 0x3FF));
    } else {
      escape(cp);
    }
  }
  return out;
}

class ShellContext final : public Context {
 public:
  explicit ShellContext(State& state) : state_(state) {}

  void EmitEvent(std::string_view name) override;
  // The shell's log prints errors only.
  void LogWarning(std::string_view) override {}
  Result<std::string> OpenDirectoryDialog(const FolderDialogOptions& options) override;
  Result<std::string> SaveFileDialog(const SaveDialogOptions& options) override;
  void Quit() override;

 private:
  State& state_;
};

// A file dialog on screen; owned by State::dialogs, on the main thread.
struct OpenDialog {
  ~OpenDialog() {
    g_signal_handlers_disconnect_by_data(chooser, this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
    g_object_unref(chooser);
  }
  State* state = nullptr;
  std::uint64_t id = 0;
  GtkFileChooserNative* chooser = nullptr;
  CancelUnanswered answer;
};

// What the main thread and the workers share. Workers hold it by shared_ptr;
// GTK callbacks receive a plain pointer and are disconnected, or their
// objects destroyed, before Run lets go of it.
class State : public std::enable_shared_from_this<State> {
 public:
  explicit State(const Options& options) : options(options), context(*this) {}

  const Options options;
  ShellContext context;

  // Main thread only.
  GMainLoop* loop = nullptr;
  GtkWidget* window = nullptr;    // null once destroyed
  WebKitWebView* view = nullptr;  // null once the window is destroyed
  std::vector<std::unique_ptr<OpenDialog>> dialogs;
  std::uint64_t lastDialogId = 0;
  StoredAnswers answers;

  // Runs fn on a thread of its own. Refused (false) once the main loop has
  // ended; fn is then destroyed on the calling thread. A worker that only
  // reads is not waited for at exit.
  bool StartWorker(Task fn, bool awaitedAtExit = true) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (closed_) return false;
      ++workers_;
      if (awaitedAtExit) ++awaited_;
    }
    try {
      std::thread([self = shared_from_this(), fn = std::move(fn), awaitedAtExit]() mutable {
        fn();
        fn = nullptr;
        self->workerDone(awaitedAtExit);
      }).detach();
    } catch (const std::system_error&) {
      workerDone(awaitedAtExit);
      return false;
    }
    return true;
  }

  bool Closed() {
    std::lock_guard<std::mutex> lock(mu_);
    return closed_;
  }

  // After the main loop: no worker starts from here on.
  void RefuseWorkers() {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
  }

  // Waits up to limit for the running workers that are awaited at exit,
  // still dispatching what they post to the main thread. False when some
  // worker, awaited or not, is still running then.
  bool WaitForWorkers(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock<std::mutex> lock(mu_);
    while (awaited_ > 0) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      lock.unlock();
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      lock.lock();
      cv_.wait_for(lock, std::chrono::milliseconds(10), [this] { return awaited_ == 0; });
    }
    return workers_ == 0;
  }

 private:
  void workerDone(bool awaitedAtExit) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      --workers_;
      if (awaitedAtExit) --awaited_;
    }
    cv_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable cv_;
  int workers_ = 0;      // Guarded by mu_.
  int awaited_ = 0;      // Guarded by mu_; the part of workers_ awaited at exit.
  bool closed_ = false;  // Guarded by mu_.
};

// Keeps the state of the last run, and so the Context that the application
// holds on to, alive until the process ends.
std::shared_ptr<State>& lastState() {
  static std::shared_ptr<State> state;
  return state;
}

// ---- Quit ----

// Main thread. Answers open dialogs as cancelled and destroys the window,
// whose "destroy" handler ends the loop.
void closeWindow(State& state) {
  state.dialogs.clear();
  if (state.window != nullptr) gtk_widget_destroy(state.window);
  if (state.loop != nullptr) g_main_loop_quit(state.loop);
}

// Any thread. The before-close hook runs on a worker while the window and
// the page keep running; every request runs it, and the first that lets the
// application go closes the window.
void requestQuit(State& state) {
  state.StartWorker([self = state.shared_from_this()] {
    bool keepOpen = false;
    if (self->options.beforeClose) keepOpen = self->options.beforeClose(self->context);
    if (!keepOpen) PostToMain([self] { closeWindow(*self); });
  });
}

gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  requestQuit(*static_cast<State*>(data));
  return TRUE;  // the quit sequence decides
}

void onWindowDestroy(GtkWidget*, gpointer data) {
  auto& state = *static_cast<State*>(data);
  state.window = nullptr;
  state.view = nullptr;
  if (state.loop != nullptr) g_main_loop_quit(state.loop);
}

gboolean onQuitAccelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  requestQuit(*static_cast<State*>(data));
  return TRUE;
}

// Keys go to the page first, and the window's shortcuts get only what the
// page leaves unhandled (the web view hands such a key back to the window).
// The web view queues keys until the page has taken the ones before, while
// GTK would run a shortcut at once: Ctrl+Q right after typing would then
// start the close before the last letters reached the page, and lose them.
gboolean onWindowKeyPress(GtkWidget* window, GdkEventKey* event, gpointer) {
  if (!gtk_window_propagate_key_event(GTK_WINDOW(window), event)) {
    gtk_window_activate_key(GTK_WINDOW(window), event);
  }
  // Not the window's default handling: it would offer the key to the web
  // view once more, which would send it to the page again.
  return GDK_EVENT_STOP;
}

// ---- Menus ----

// The Edit menu's commands are the web view's editing commands. Their
// shortcuts are shown but not bound: the web view has the same keys itself,
// and binding them here would take them from the page, whose editor answers
// them in its own way.
struct EditCommand {
  const char* label;  // null for a separator
  const char* command;
  guint key;
  GdkModifierType mods;
};

constexpr auto kCtrl = GDK_CONTROL_MASK;
constexpr auto kCtrlShift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

constexpr EditCommand kEditCommands[] = {
    {"Undo", WEBKIT_EDITING_COMMAND_UNDO, GDK_KEY_z, kCtrl},
    {"Redo", WEBKIT_EDITING_COMMAND_REDO, GDK_KEY_z, kCtrlShift},
    {nullptr, nullptr, 0, GdkModifierType{}},
    {"Cut", WEBKIT_EDITING_COMMAND_CUT, GDK_KEY_x, kCtrl},
    {"Copy", WEBKIT_EDITING_COMMAND_COPY, GDK_KEY_c, kCtrl},
    {"Paste", WEBKIT_EDITING_COMMAND_PASTE, GDK_KEY_v, kCtrl},
    {"Select All", WEBKIT_EDITING_COMMAND_SELECT_ALL, GDK_KEY_a, kCtrl},
};

void onQuitItem(GtkMenuItem*, gpointer data) { requestQuit(*static_cast<State*>(data)); }

void onEditItem(GtkMenuItem* item, gpointer data) {
  auto& state = *static_cast<State*>(data);
  const auto* command = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "command"));
  if (state.view != nullptr) webkit_web_view_execute_editing_command(state.view, command);
}

void onMinimizeItem(GtkMenuItem*, gpointer data) {
  auto& state = *static_cast<State*>(data);
  if (state.window != nullptr) gtk_window_iconify(GTK_WINDOW(state.window));
}

// A menu of the bar; labels carry no mnemonics, so Alt keys stay the page's.
GtkWidget* addMenu(GtkWidget* bar, const char* label) {
  GtkWidget* top = gtk_menu_item_new_with_label(label);
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  return menu;
}

// An item that shows the shortcut, if any, without binding it.
GtkWidget* addItem(GtkWidget* menu, const char* label, guint key, GdkModifierType mods, GCallback onActivate,
                   State& state) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  if (key != 0) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key, mods);
  g_signal_connect(item, "activate", onActivate, &state);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

// The application menu (named after the window), Edit and Window.
GtkWidget* makeMenuBar(State& state) {
  GtkWidget* bar = gtk_menu_bar_new();
  GtkWidget* app = addMenu(bar, state.options.title.c_str());
  addItem(app, "Quit", GDK_KEY_q, kCtrl, G_CALLBACK(onQuitItem), state);

  GtkWidget* edit = addMenu(bar, "Edit");
  for (const EditCommand& c : kEditCommands) {
    if (c.label == nullptr) {
      gtk_menu_shell_append(GTK_MENU_SHELL(edit), gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* item = addItem(edit, c.label, c.key, c.mods, G_CALLBACK(onEditItem), state);
    g_object_set_data(G_OBJECT(item), "command", const_cast<char*>(c.command));
  }

  GtkWidget* window = addMenu(bar, "Window");
  addItem(window, "Minimize", 0, GdkModifierType{}, G_CALLBACK(onMinimizeItem), state);
  return bar;
}

// ---- Front-end files ----

void respond(WebKitURISchemeRequest* request, GBytes* body, const std::string& type, bool found) {
  const gsize size = g_bytes_get_size(body);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The type goes into the headers as well: once headers are set, WebKit
  // takes the type from them, and under nosniff a style sheet without one
  // is dropped.
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  if (found) {
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  } else {
    webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// A stored answer, handed over once and then forgotten; or dropped unread.
bool respondWithAnswer(WebKitURISchemeRequest* request, State& state) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr || !IsAppUri(uri)) return false;
  const std::string_view path(webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "");
  const bool drop = path.starts_with(kDropPath);
  if (!drop && !path.starts_with(kAnswersPath)) return false;
  std::optional<std::string> text = state.answers.Take(path.substr(drop ? kDropPath.size() : kAnswersPath.size()));
  auto* owned = new std::string(drop || !text ? std::string() : std::move(*text));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  respond(request, bytes, "application/json; charset=utf-8", text.has_value());
  g_bytes_unref(bytes);
  return true;
}

// Serves the embedded files and the stored answers; nothing else exists
// under the scheme.
void onAppRequest(WebKitURISchemeRequest* request, gpointer data) {
  if (respondWithAnswer(request, *static_cast<State*>(data))) return;
  std::optional<std::string> name = AppFileName(webkit_uri_scheme_request_get_uri(request));
  const EmbeddedFile* file = name ? FindFile(FrontendFiles(), *name) : nullptr;
  std::string_view body = file != nullptr ? file->bytes : std::string_view("not found");
  GBytes* bytes = g_bytes_new_static(body.data(), body.size());
  respond(request, bytes, std::string(file != nullptr ? MediaTypeOf(*name) : "text/plain"), file != nullptr);
  g_bytes_unref(bytes);
}

// ---- Bound calls ----

// A call's way back to the page. Lives on the main thread except while the
// worker carries it; it is only used and released there.
struct PendingReply {
  ReplyPtr reply;
  GObjectPtr<JSCContext> context;

  // The text of a result, or undefined for an empty one. The text is handed
  // over as it is, not copied: a list's is tens of megabytes.
  void Settle(Result<std::string> result) {
    if (result && result->empty()) {
      GObjectPtr<JSCValue> value(jsc_value_new_undefined(context.get()));
      webkit_script_message_reply_return_value(reply.get(), value.get());
    } else if (result) {
      auto* text = new std::string(std::move(*result));
      GBytes* bytes = g_bytes_new_with_free_func(
          text->data(), text->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); }, text);
      GObjectPtr<JSCValue> value(jsc_value_new_string_from_bytes(context.get(), bytes));
      g_bytes_unref(bytes);
      webkit_script_message_reply_return_value(reply.get(), value.get());
    } else {
      webkit_script_message_reply_return_error_message(reply.get(), text::ToValidUtf8(result.error().text()).c_str());
    }
  }

  // A bound call's JSON result, or undefined for a method without one. A
  // long one waits in the shell, and the reply names it.
  void SettleCall(Result<std::string> result, StoredAnswers& answers) {
    if (QUILLMERE_ANSWERS != kAnswersWhole && result && result->size() >= kStoredAnswerMinSize) {
      // JSON never starts with "@" or "#".
      const std::string name = (QUILLMERE_ANSWERS == kAnswersFetched ? "@" : "#") + answers.Keep(std::move(*result));
      GObjectPtr<JSCValue> value(jsc_value_new_string(context.get(), name.c_str()));
      webkit_script_message_reply_return_value(reply.get(), value.get());
      return;
    }
    Settle(std::move(result));
  }
};

struct Call {
  std::string method;
  std::string argsJson;
};

// "<method> <arguments as a JSON array>". Only split here, on the main
// thread; the arguments are parsed on the worker, in place, which matters
// for pictures of many megabytes.
Result<Call> parseCall(JSCValue* message) {
  if (!jsc_value_is_string(message)) return Fail("malformed call");
  GCharPtr text(jsc_value_to_string(message));
  const std::string_view whole(text.get());
  const std::size_t blank = whole.find(' ');
  if (blank == std::string_view::npos || blank == 0) return Fail("malformed call");
  Call call{std::string(whole.substr(0, blank)), json::PaddedText(whole.substr(blank + 1))};
  return call;
}

Result<std::string> invoke(const Options& options, Call& call) {
  if (!options.invoke) return Fail("unknown method " + call.method);
  try {
    return options.invoke(call.method, std::move(call.argsJson));
  } catch (const std::exception& e) {
    // Still settles the page's promise.
    return Fail(call.method + ": " + e.what());
  }
}

// "#<name>" asks for the next slice of a stored answer, "!<name>" drops it.
// Answered here on the main thread: a slice is already made.
bool answerSliceMessage(JSCValue* message, WebKitScriptMessageReply* reply, StoredAnswers& answers) {
  if (!jsc_value_is_string(message)) return false;
  GCharPtr text(jsc_value_to_string(message));
  const std::string_view whole(text.get());
  if (whole.starts_with('!')) {
    answers.Drop(whole.substr(1));
    GObjectPtr<JSCValue> value(jsc_value_new_undefined(jsc_value_get_context(message)));
    webkit_script_message_reply_return_value(reply, value.get());
    return true;
  }
  if (!whole.starts_with('#')) return false;
  std::optional<std::string> slice = answers.NextSlice(whole.substr(1));
  if (!slice) {
    webkit_script_message_reply_return_error_message(reply, "the answer is no longer available");
    return true;
  }
  auto* owned = new std::string(std::move(*slice));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GObjectPtr<JSCValue> value(jsc_value_new_string_from_bytes(jsc_value_get_context(message), bytes));
  g_bytes_unref(bytes);
  webkit_script_message_reply_return_value(reply, value.get());
  return true;
}

// Only the app's own page reaches the backend and the clipboard; a message
// from any other is refused here.
bool refuseForeignPage(const State& state, WebKitScriptMessageReply* reply) {
  const char* pageUri = state.view != nullptr ? webkit_web_view_get_uri(state.view) : nullptr;
  if (pageUri != nullptr && IsAppUri(pageUri)) return false;
  webkit_script_message_reply_return_error_message(reply, "call refused");
  return true;
}

std::unique_ptr<PendingReply> pendingReply(JSCValue* message, WebKitScriptMessageReply* reply) {
  return std::make_unique<PendingReply>(
      PendingReply{ReplyPtr(webkit_script_message_reply_ref(reply)),
                   GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))))});
}

gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto& state = *static_cast<State*>(data);
  if (refuseForeignPage(state, reply)) return TRUE;
  if (answerSliceMessage(message, reply, state.answers)) return TRUE;

  auto call = parseCall(message);
  if (!call) {
    webkit_script_message_reply_return_error_message(reply, call.error().text().c_str());
    return TRUE;
  }
  auto pending = pendingReply(message, reply);
  const bool write = !state.options.isRead || !state.options.isRead(call->method);
  bool started = state.StartWorker([self = state.shared_from_this(), call = std::move(*call), pending = std::move(pending)]() mutable {
    Result<std::string> result = invoke(self->options, call);
    if (QUILLMERE_ANSWERS_ASCII && result) *result = AsciiJson(std::move(*result));
    PostToMain([self, result = std::move(result), pending = std::move(pending)]() mutable {
      // A reply for a window that is gone is dropped.
      if (self->view != nullptr) pending->SettleCall(std::move(result), self->answers);
    });
  }, write);
  // Refused only after the main loop has ended, when no page is left to answer.
  (void)started;
  return TRUE;
}

// ---- Clipboard ----

// The page asks for the clipboard's picture when its paste event came empty.
// The picture is read here, on the main thread, and encoded on a worker; the
// reply is its PNG bytes in base64, or undefined when there is none.
gboolean onClipboardMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer data) {
  auto& state = *static_cast<State*>(data);
  if (refuseForeignPage(state, reply)) return TRUE;
  ReadClipboardImage([self = state.shared_from_this(),
                      pending = pendingReply(message, reply)](std::optional<ClipboardImage> image) mutable {
    if (self->view == nullptr) return;
    if (!image) {
      pending->Settle(std::string());
      return;
    }
    // The reply goes back with the result, so it is released on the main thread.
    auto encode = [self, pending = std::move(pending), image = std::move(*image)]() mutable {
      Result<std::string> text = image.Png();
      if (text) {
        std::string png = std::move(*text);
        text->clear();
        base64::Encode(*text, png);
      }
      PostToMain([self, pending = std::move(pending), text = std::move(text)]() mutable {
        if (self->view != nullptr) pending->Settle(std::move(text));
      });
    };
    // Refused only after the main loop has ended, when no page is left to answer.
    (void)self->StartWorker(std::move(encode));
  });
  return TRUE;
}

// ---- Events ----

void ShellContext::EmitEvent(std::string_view name) {
  if (state_.Closed()) return;
  PostToMain([self = state_.shared_from_this(), script = EmitEventScript(name)] {
    if (self->view == nullptr) return;
    webkit_web_view_evaluate_javascript(self->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

// ---- Dialogs ----

bool isDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void onDialogResponse(GtkNativeDialog*, gint response, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  std::string path;
  if (response == GTK_RESPONSE_ACCEPT) {
    GCharPtr filename(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(open->chooser)));
    if (filename) path = filename.get();
  }
  (*open->answer).Set(std::move(path));
  // Released after the signal has returned, not from inside it.
  PostToMain([self = open->state->shared_from_this(), id = open->id] {
    std::erase_if(self->dialogs, [id](const std::unique_ptr<OpenDialog>& d) { return d->id == id; });
  });
}

using ChooserFactory = std::function<GtkFileChooserNative*(GtkWindow* parent)>;

// Any thread but the main one. Shows the dialog modal to the window on the
// main thread and waits for the user's answer; "" when cancelled, also when
// the window goes away first.
Result<std::string> runDialog(State& state, ChooserFactory factory) {
  // On the main thread the wait would stop the loop that shows the dialog.
  if (g_main_context_is_owner(nullptr)) return Fail("a dialog cannot be opened from the main thread");
  auto answer = std::make_shared<DialogAnswer>();
  if (state.Closed()) return std::string();
  PostToMain([self = state.shared_from_this(), factory = std::move(factory), unanswered = CancelUnanswered(answer)]() mutable {
    if (self->window == nullptr) return;  // unanswered cancels
    std::unique_ptr<OpenDialog> open(
        new OpenDialog{self.get(), ++self->lastDialogId, factory(GTK_WINDOW(self->window)), std::move(unanswered)});
    GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(open->chooser);
    gtk_native_dialog_set_modal(dialog, TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(onDialogResponse), open.get());
    self->dialogs.push_back(std::move(open));
    gtk_native_dialog_show(dialog);
  });
  return answer->Wait();
}

Result<std::string> ShellContext::OpenDirectoryDialog(const FolderDialogOptions& options) {
  if (!options.defaultDirectory.empty() && !isDirectory(options.defaultDirectory)) {
    return Fail("default directory '" + options.defaultDirectory + "' does not exist");
  }
  return runDialog(state_, [options](GtkWindow* parent) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        options.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_show_hidden(fc, options.showHiddenFiles);
    gtk_file_chooser_set_create_folders(fc, options.canCreateDirectories);
    if (!options.defaultDirectory.empty()) gtk_file_chooser_set_current_folder(fc, options.defaultDirectory.c_str());
    return chooser;
  });
}

Result<std::string> ShellContext::SaveFileDialog(const SaveDialogOptions& options) {
  return runDialog(state_, [options](GtkWindow* parent) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(options.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_show_hidden(fc, options.showHiddenFiles);
    gtk_file_chooser_set_create_folders(fc, options.canCreateDirectories);
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    if (!options.defaultFilename.empty()) gtk_file_chooser_set_current_name(fc, options.defaultFilename.c_str());
    for (const FileFilter& f : options.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.displayName.c_str());
      gtk_file_filter_add_pattern(filter, f.pattern.c_str());
      gtk_file_chooser_add_filter(fc, filter);  // takes the floating reference
    }
    return chooser;
  });
}

void ShellContext::Quit() { requestQuit(state_); }

// ---- Navigation ----

bool isExternalLink(const char* uri) {
  GCharPtr scheme(g_uri_parse_scheme(uri));
  if (!scheme) return false;
  std::string s = text::SimpleLower(scheme.get());
  return s == "http" || s == "https" || s == "mailto";
}

// Hands the link to the desktop's default handler. The URI is one argument
// of its own; no shell is involved.
void openInBrowser(const char* uri) {
  const gchar* argv[] = {"xdg-open", uri, nullptr};
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr,
                     nullptr, &error)) {
    g_error_free(error);
  }
}

// The page's own document, the one address the web view may load: a link
// to another address of the origin, a relative one from a note among them,
// would put a bare "not found" in place of the page.
bool isPageDocument(const char* uri) { return std::string_view(uri) == kAppIndexUri; }

// The page stays its own document: every other navigation and every new
// window is refused, and a link the user follows to the web or to mail opens
// in the browser. Only the gesture flag tells the user's navigations from the
// page's own: a script's a.click() is classed as a link click too.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr) uri = "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && isPageDocument(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (webkit_navigation_action_is_user_gesture(action) && isExternalLink(uri)) openInBrowser(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // the web view's own menu stays closed
}

// ---- Start ----

// WebKit's sandbox runs the web process under bubblewrap, which needs the
// kernel's namespaces; where it cannot make them (some containers) the web
// process would never start. One trial run tells.
bool sandboxUsable() {
  GCharPtr bwrap(g_find_program_in_path("bwrap"));
  if (!bwrap) return false;
  const gchar* argv[] = {bwrap.get(), "--ro-bind", "/", "/", "--unshare-all", "--die-with-parent", "true", nullptr};
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                    nullptr, nullptr, &status, &error)) {
    g_error_free(error);
    return false;
  }
  return g_spawn_check_wait_status(status, nullptr);
}

#ifndef QUILLMERE_SMOOTH_SCROLLING
#define QUILLMERE_SMOOTH_SCROLLING 0
#endif
// A wheel step moves the page at once instead of gliding there over a dozen
// frames: the web process paints and composites every frame of the glide,
// many times the work of the step itself. The scroll benchmark measures a
// build with the glide (QUILLMERE_SMOOTH_SCROLLING 1) beside this one.
void setScrolling(WebKitWebView* view) {
  webkit_settings_set_enable_smooth_scrolling(webkit_web_view_get_settings(view), QUILLMERE_SMOOTH_SCROLLING);
}

// The window: the menu bar above the web view.
GtkWidget* makeWindow(State& state, GtkWidget* view) {
  const Options& o = state.options;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), o.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), o.width, o.height);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);

  // The window has no alpha channel of its own; the colour is drawn opaque.
  GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  char rule[96];
  std::snprintf(rule, sizeof rule, "window { background-color: rgb(%d, %d, %d); }", o.backgroundRed, o.backgroundGreen,
                o.backgroundBlue);
  gtk_css_provider_load_from_data(css.get(), rule, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), makeMenuBar(state), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);

  // Ctrl+Q, the Quit item's shortcut, is the one key the window takes.
  GtkAccelGroup* accelerators = gtk_accel_group_new();
  gtk_accel_group_connect(accelerators, GDK_KEY_q, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE,
                          g_cclosure_new(G_CALLBACK(onQuitAccelerator), &state, nullptr));
  gtk_window_add_accel_group(GTK_WINDOW(window), accelerators);
  g_object_unref(accelerators);

  g_signal_connect(window, "key-press-event", G_CALLBACK(onWindowKeyPress), nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(onDeleteEvent), &state);
  g_signal_connect(window, "destroy", G_CALLBACK(onWindowDestroy), &state);
  return window;
}

}  // namespace

Result<void> Run(const Options& options) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = gdk_get_display_arg_name();
    return Fail(display != nullptr ? std::string("cannot open display: ") + display : "cannot open display");
  }

  auto state = std::make_shared<State>(options);
  lastState() = state;

  GObjectPtr<WebKitWebContext> web(webkit_web_context_new_ephemeral());
  if (sandboxUsable()) webkit_web_context_set_sandbox_enabled(web.get(), TRUE);
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(web.get(), scheme.c_str(), onAppRequest, state.get(), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web.get());
  // Secure, so the page counts as a secure context; CORS-enabled, so its
  // crossorigin module scripts and fetches load. Not registered as local:
  // WebKit then gives the page an opaque origin, under which its own module
  // scripts fail their CORS check and never run.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  WebKitUserScript* bridge = webkit_user_script_new(
      BridgeScript(options.methodNames).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), bridge);
  webkit_user_script_unref(bridge);
  const std::string handler(kMessageHandler);
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), handler.c_str(), nullptr);
  g_signal_connect(content.get(), ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(onScriptMessage), state.get());
  const std::string clipboardHandler(kClipboardHandler);
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), clipboardHandler.c_str(),
                                                                         nullptr);
  g_signal_connect(content.get(), ("script-message-with-reply-received::" + clipboardHandler).c_str(),
                   G_CALLBACK(onClipboardMessage), state.get());

  state->view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web.get(), "user-content-manager", content.get(), nullptr));
  GdkRGBA background{options.backgroundRed / 255.0, options.backgroundGreen / 255.0, options.backgroundBlue / 255.0, 1.0};
  webkit_web_view_set_background_color(state->view, &background);
  setScrolling(state->view);
  g_signal_connect(state->view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  g_signal_connect(state->view, "context-menu", G_CALLBACK(onContextMenu), nullptr);
  state->window = makeWindow(*state, GTK_WIDGET(state->view));
  gtk_widget_show_all(state->window);
  gtk_widget_grab_focus(GTK_WIDGET(state->view));

  state->loop = g_main_loop_new(nullptr, FALSE);
  if (options.startup) {
    state->StartWorker([self = state] { self->options.startup(self->context); });
  }
  webkit_web_view_load_uri(state->view, std::string(kAppIndexUri).c_str());

  g_main_loop_run(state->loop);

  closeWindow(*state);
  state->RefuseWorkers();
  // Writes still running finish before the database closes; reads are not
  // waited for. A call that never returns must not keep the process alive.
  const bool finished = state->WaitForWorkers(options.callWaitAtExit);
  g_signal_handlers_disconnect_by_data(content.get(), state.get());
  if (options.shutdown) options.shutdown(state->context);
  if (!finished) {
    // The objects that a call still uses cannot be destroyed under it.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_main_loop_unref(state->loop);
  state->loop = nullptr;
  return {};
}

}  // namespace quillmere::shell
