#pragma once

// What the files of the GTK window share: the state of a run, the owners of
// GLib references and the hand-over to the main thread. Only the window's
// own files include it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "shell/shell.hpp"
#include "shell/stored_answers.hpp"

namespace quillmere::shell::gtk {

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

struct GdkEventFree {
  void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using GdkEventPtr = std::unique_ptr<GdkEvent, GdkEventFree>;

using Task = std::move_only_function<void()>;

// Pointer input held back until the keys typed before it have reached the
// page (gtk_input.cpp). Main thread only.
struct HeldInput {
  // Copies of the input held, in the order it came.
  std::deque<GdkEventPtr> events;
  // Key events the web view has queued for the page, and how many of them
  // the page is known to have handled.
  std::uint64_t keysQueued = 0;
  std::uint64_t keysHandled = 0;
  // The marker key in flight behind the queued keys: its number, the keys
  // queued before it, and the timeout that stops waiting for it.
  std::uint32_t nextMarker = 0;
  std::optional<std::uint32_t> awaitedMarker;
  std::uint64_t keysBeforeMarker = 0;
  guint markerTimeout = 0;
  // True while a held event is handed on.
  bool replaying = false;
};

// Runs the task on the main thread, from its loop. The task is destroyed
// there too, so it may own GTK and WebKit references.
void PostToMain(Task task);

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
  // Counts the documents the view has shown; a call's reply goes only to the
  // page that made it.
  std::uint64_t page = 0;
  HeldInput input;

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

// Any thread. Asks the before-close hook on a worker, and closes the window
// when the application lets it go.
void requestQuit(State& state);

// The application menu (named after the window), Edit and Window.
GtkWidget* makeMenuBar(State& state);

// Main thread. Hands the window's keys to the page first, and orders a
// pointer press behind the keys still on their way to the page.
void ConnectInput(State& state, GtkWidget* window, WebKitWebView* view);

}  // namespace quillmere::shell::gtk
