#include "shell/gtk_shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/base64.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "shell/bridge_script.hpp"
#include "shell/clipboard_html.hpp"
#include "shell/clipboard_image.hpp"
#include "shell/embedded_files.hpp"
#include "shell/gtk_state.hpp"
#include "shell/stored_answers.hpp"

namespace quillmere::shell::gtk {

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

namespace {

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
const std::string kDropPath = std::string(kAnswersPath) + "drop/";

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

}  // namespace

// The before-close hook runs on a worker while the window and the page keep
// running; every request runs it, and the first that lets the application go
// closes the window.
void requestQuit(State& state) {
  state.StartWorker([self = state.shared_from_this()] {
    bool keepOpen = false;
    if (self->options.beforeClose) keepOpen = self->options.beforeClose(self->context);
    if (!keepOpen) PostToMain([self] { closeWindow(*self); });
  });
}

void ShellContext::Quit() { requestQuit(state_); }

namespace {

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
  std::uint64_t page = 0;  // State::page when the call came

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

std::unique_ptr<PendingReply> pendingReply(const State& state, JSCValue* message, WebKitScriptMessageReply* reply) {
  return std::make_unique<PendingReply>(
      PendingReply{ReplyPtr(webkit_script_message_reply_ref(reply)),
                   GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))), state.page});
}

// Main thread. A reply for a window or a page that is gone is dropped: no
// one would read a long answer kept for it.
bool pageStillThere(const State& state, const PendingReply& pending) {
  return state.view != nullptr && pending.page == state.page;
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
  auto pending = pendingReply(state, message, reply);
  const bool write = !state.options.isRead || !state.options.isRead(call->method);
  bool started = state.StartWorker([self = state.shared_from_this(), call = std::move(*call), pending = std::move(pending)]() mutable {
    Result<std::string> result = invoke(self->options, call);
    if (QUILLMERE_ANSWERS_ASCII && result) *result = AsciiJson(std::move(*result));
    PostToMain([self, result = std::move(result), pending = std::move(pending)]() mutable {
      if (pageStillThere(*self, *pending)) pending->SettleCall(std::move(result), self->answers);
    });
  }, write);
  // Refused only after the main loop has ended, when no page is left to answer.
  (void)started;
  return TRUE;
}

// ---- Clipboard ----

// "html" asks for the clipboard's HTML as the other program offered it; the
// reply is its text, or undefined when there is none.
bool answerHtmlMessage(State& state, JSCValue* message, WebKitScriptMessageReply* reply) {
  if (!jsc_value_is_string(message)) return false;
  GCharPtr text(jsc_value_to_string(message));
  if (std::string_view(text.get()) != "html") return false;
  ReadClipboardHtml([self = state.shared_from_this(),
                     pending = pendingReply(state, message, reply)](std::optional<std::string> html) mutable {
    if (pageStillThere(*self, *pending)) pending->Settle(html ? std::move(*html) : std::string());
  });
  return true;
}

// The page asks for the clipboard's picture when its paste event came empty.
// The picture is read here, on the main thread, and encoded on a worker; the
// reply is its PNG bytes in base64, undefined when there is none, or an error
// when the clipboard's picture could not be read.
gboolean onClipboardMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer data) {
  auto& state = *static_cast<State*>(data);
  if (refuseForeignPage(state, reply)) return TRUE;
  if (answerHtmlMessage(state, message, reply)) return TRUE;
  ReadClipboardImage([self = state.shared_from_this(), pending = pendingReply(state, message, reply)](
                         Result<std::optional<ClipboardImage>> image) mutable {
    if (!pageStillThere(*self, *pending)) return;
    if (!image) {
      pending->Settle(std::unexpected(image.error()));
      return;
    }
    if (!*image) {
      pending->Settle(std::string());
      return;
    }
    // The reply goes back with the result, so it is released on the main thread.
    auto encode = [self, pending = std::move(pending), image = std::move(**image)]() mutable {
      Result<std::string> text = image.Png();
      if (text) {
        std::string png = std::move(*text);
        text->clear();
        base64::Encode(*text, png);
      }
      PostToMain([self, pending = std::move(pending), text = std::move(text)]() mutable {
        if (pageStillThere(*self, *pending)) pending->Settle(std::move(text));
      });
    };
    // Refused only after the main loop has ended, when no page is left to answer.
    (void)self->StartWorker(std::move(encode));
  });
  return TRUE;
}

// ---- Events ----

}  // namespace

void ShellContext::EmitEvent(std::string_view name) {
  if (state_.Closed()) return;
  PostToMain([self = state_.shared_from_this(), script = EmitEventScript(name)] {
    if (self->view == nullptr) return;
    webkit_web_view_evaluate_javascript(self->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

namespace {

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

// A new document (a reload among them) or a crashed web process: the page
// that asked for the stored answers is gone, and so are they.
void forgetPage(State& state) {
  ++state.page;
  state.answers.Clear();
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) forgetPage(*static_cast<State*>(data));
}

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  forgetPage(*static_cast<State*>(data));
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

  ConnectInput(state, window, WEBKIT_WEB_VIEW(view));
  g_signal_connect(window, "delete-event", G_CALLBACK(onDeleteEvent), &state);
  g_signal_connect(window, "destroy", G_CALLBACK(onWindowDestroy), &state);
  return window;
}

}  // namespace
}  // namespace quillmere::shell::gtk

namespace quillmere::shell {

Result<void> Run(const Options& options) {
  using namespace gtk;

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
  g_signal_connect(state->view, "load-changed", G_CALLBACK(onLoadChanged), state.get());
  g_signal_connect(state->view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), state.get());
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
