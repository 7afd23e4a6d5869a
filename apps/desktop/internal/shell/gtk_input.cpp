// The order of the window's input on its way to the page.
//
// The web view hands key events to the web process one at a time, each only
// once the page has handled the one before, and pointer events in a queue of
// their own. A button press that comes while keys are still queued therefore
// reaches the page before them: a click on Back would leave the editor before
// the last letters came in, and a click elsewhere in the text would take them
// to the click's place. So a press that comes while keys are on their way is
// held here, with the pointer and key input that follows it, and a marker key
// is queued behind those keys. When the marker reaches the page, the bridge
// script tells the window and keeps the marker from the page's own
// listeners; every key before it has been handled by then, and the held
// input goes on, in the order it came.

#include <cstdint>
#include <string>
#include <utility>

#include "shell/bridge_script.hpp"
#include "shell/gtk_state.hpp"

namespace quillmere::shell::gtk {
namespace {

// Held input must not wait for ever should the marker never arrive. The page
// may be busy for seconds (a note of megabytes), and while a key waits for
// it the web view counts its process as unresponsive after a few seconds; so
// the wait ends only after this long with no key handed back and the process
// answering.
constexpr guint kMarkerWaitMs = 5000;

// A marker is the release of a key that types a character of the private use
// area, kInputMarkerBase plus its number; GDK's keysym of a character is
// 0x01000000 plus the character.
constexpr guint kUnicodeKeysym = 0x01000000;

bool isMarkerKey(const GdkEventKey* event) {
  return event->send_event && event->keyval >= kUnicodeKeysym + kInputMarkerBase &&
         event->keyval < kUnicodeKeysym + kInputMarkerBase + kInputMarkerCount;
}

bool isPointer(GdkEventType type) {
  switch (type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
      return true;
    default:
      return false;
  }
}

bool isPress(GdkEventType type) {
  return type == GDK_BUTTON_PRESS || type == GDK_2BUTTON_PRESS || type == GDK_3BUTTON_PRESS;
}

bool keysOnTheirWay(const HeldInput& input) { return input.keysQueued > input.keysHandled; }

void drain(State& state);

void stopWaiting(HeldInput& input) {
  if (input.markerTimeout != 0) g_source_remove(input.markerTimeout);
  input.markerTimeout = 0;
  input.awaitedMarker.reset();
}

// That many of the queued keys count as handled: those before the marker
// when it arrived, or when the wait for it ended; all when the web process
// ended.
void keysHandled(State& state, std::uint64_t count) {
  HeldInput& input = state.input;
  if (count > input.keysHandled) input.keysHandled = count;
  stopWaiting(input);
  drain(state);
}

void armTimeout(State& state) {
  HeldInput& input = state.input;
  if (input.markerTimeout != 0) g_source_remove(input.markerTimeout);
  input.markerTimeout = g_timeout_add(
      kMarkerWaitMs,
      [](gpointer data) -> gboolean {
        auto& state = *static_cast<State*>(data);
        if (state.view != nullptr && !webkit_web_view_get_is_web_process_responsive(state.view)) {
          return G_SOURCE_CONTINUE;  // busy with the keys before the marker
        }
        state.input.markerTimeout = 0;
        keysHandled(state, state.input.keysBeforeMarker);
        return G_SOURCE_REMOVE;
      },
      &state);
}

// Queues the marker behind the keys the web view holds; one at a time.
void sendMarker(State& state) {
  HeldInput& input = state.input;
  if (input.awaitedMarker || state.view == nullptr || state.window == nullptr) return;
  input.awaitedMarker = input.nextMarker;
  input.nextMarker = (input.nextMarker + 1) % kInputMarkerCount;
  input.keysBeforeMarker = input.keysQueued;
  GdkEvent* marker = gdk_event_new(GDK_KEY_RELEASE);
  marker->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(state.window)));
  marker->key.send_event = TRUE;
  marker->key.time = GDK_CURRENT_TIME;
  marker->key.keyval = kUnicodeKeysym + kInputMarkerBase + *input.awaitedMarker;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(state.window));
  if (GdkDevice* keyboard = seat != nullptr ? gdk_seat_get_keyboard(seat) : nullptr) {
    gdk_event_set_device(marker, keyboard);
  }
  // Straight to the web view: the window's own handler would count it as a key.
  gtk_widget_event(GTK_WIDGET(state.view), marker);
  gdk_event_free(marker);
  armTimeout(state);
}

// The page's word that a marker has reached it.
gboolean onInputMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  GObjectPtr<JSCValue> none(jsc_value_new_undefined(jsc_value_get_context(message)));
  webkit_script_message_reply_return_value(reply, none.get());
  auto& state = *static_cast<State*>(data);
  if (state.input.awaitedMarker && jsc_value_is_number(message) &&
      jsc_value_to_double(message) == *state.input.awaitedMarker) {
    keysHandled(state, state.input.keysBeforeMarker);
  }
  return TRUE;
}

// Hands on the held input in order; a press waits while keys are on their way.
void drain(State& state) {
  HeldInput& input = state.input;
  while (!input.events.empty()) {
    if (isPress(input.events.front()->type) && keysOnTheirWay(input)) {
      sendMarker(state);
      return;
    }
    GdkEventPtr event = std::move(input.events.front());
    input.events.pop_front();
    input.replaying = true;
    gtk_main_do_event(event.get());
    input.replaying = false;
  }
}

void hold(HeldInput& input, const GdkEvent* event) {
  input.events.emplace_back(gdk_event_copy(event));
}

// Keys go to the page first, and the window's shortcuts get only what the
// page leaves unhandled (the web view hands such a key back to the window).
// The web view queues keys until the page has taken the ones before, while
// GTK would run a shortcut at once: Ctrl+Q right after typing would then
// start the close before the last letters reached the page, and lose them.
gboolean onWindowKey(GtkWidget* window, GdkEventKey* event, gpointer data) {
  auto& state = *static_cast<State*>(data);
  HeldInput& input = state.input;
  if (isMarkerKey(event)) {
    // Handed back by the web view, should the page not have taken it: the
    // web view expects each key it hands back to come to it once more, and
    // then passes it on. It is nothing to the window.
    gtk_window_propagate_key_event(GTK_WINDOW(window), event);
    return GDK_EVENT_STOP;
  }
  if (!input.replaying && !input.events.empty()) {
    // Typed after a held press: it stays after it.
    hold(input, reinterpret_cast<GdkEvent*>(event));
    return GDK_EVENT_STOP;
  }
  if (gtk_window_propagate_key_event(GTK_WINDOW(window), event)) {
    ++input.keysQueued;
  } else {
    // Handed back by the page, which is getting on with the queue.
    if (input.awaitedMarker) armTimeout(state);
    if (event->type == GDK_KEY_PRESS) gtk_window_activate_key(GTK_WINDOW(window), event);
  }
  // Not the window's default handling: it would offer the key to the web
  // view once more, which would send it to the page again.
  return GDK_EVENT_STOP;
}

gboolean onViewEvent(GtkWidget*, GdkEvent* event, gpointer data) {
  auto& state = *static_cast<State*>(data);
  HeldInput& input = state.input;
  if (input.replaying || !isPointer(event->type)) return GDK_EVENT_PROPAGATE;
  if (!input.events.empty()) {
    hold(input, event);
    return GDK_EVENT_STOP;
  }
  if (isPress(event->type) && keysOnTheirWay(input)) {
    hold(input, event);
    sendMarker(state);
    return GDK_EVENT_STOP;
  }
  return GDK_EVENT_PROPAGATE;
}

// A new web process starts with no key queued.
void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto& state = *static_cast<State*>(data);
  keysHandled(state, state.input.keysQueued);
}

void onWindowDestroy(GtkWidget*, gpointer data) {
  HeldInput& input = static_cast<State*>(data)->input;
  stopWaiting(input);
  input.events.clear();
}

}  // namespace

void ConnectInput(State& state, GtkWidget* window, WebKitWebView* view) {
  g_signal_connect(window, "key-press-event", G_CALLBACK(onWindowKey), &state);
  g_signal_connect(window, "key-release-event", G_CALLBACK(onWindowKey), &state);
  g_signal_connect(window, "destroy", G_CALLBACK(onWindowDestroy), &state);
  g_signal_connect(view, "event", G_CALLBACK(onViewEvent), &state);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), &state);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  const std::string handler(kInputHandler);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
  g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(), G_CALLBACK(onInputMessage),
                   &state);
}

}  // namespace quillmere::shell::gtk
