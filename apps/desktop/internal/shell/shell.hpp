#pragma once

// The seam between the application and the desktop shell that hosts it. The
// GTK window and the scripted shell of the test driver both implement it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace quillmere::shell {

struct FolderDialogOptions {
  std::string defaultDirectory;
  std::string title;
  bool showHiddenFiles = false;
  bool canCreateDirectories = false;
};

struct FileFilter {
  std::string displayName;
  std::string pattern;  // "*.txt"
};

struct SaveDialogOptions {
  std::string defaultFilename;
  std::string title;
  std::vector<FileFilter> filters;
  bool showHiddenFiles = false;
  bool canCreateDirectories = false;
};

// The services the application asks of the shell. Every method may be called
// from any thread.
class Context {
 public:
  virtual ~Context() = default;

  // Calls every page listener of the event, without arguments; does not wait.
  virtual void EmitEvent(std::string_view name) = 0;
  // A line for the shell's log, which prints only errors.
  virtual void LogWarning(std::string_view text) = 0;
  // Modal dialogs; the calling thread waits. The empty text means cancelled.
  // A starting folder that does not exist fails with
  // "default directory '<folder>' does not exist".
  virtual Result<std::string> OpenDirectoryDialog(const FolderDialogOptions& options) = 0;
  virtual Result<std::string> SaveFileDialog(const SaveDialogOptions& options) = 0;
  // A quit request, like the window's close button.
  virtual void Quit() = 0;
};

// Calls a bound method by name with its arguments as a JSON array; returns
// the JSON result, the empty text for a method without result (the page's
// promise then resolves with no value), or the error whose text the page's
// promise rejects with.
// Arguments with room for the JSON reader's padding are read in place.
using Invoker = std::function<Result<std::string>(std::string_view method, std::string argsJson)>;

struct Options {
  std::string title;
  int width = 0;
  int height = 0;
  // The window's colour, drawn opaque: the window has no alpha channel.
  std::uint8_t backgroundRed = 255;
  std::uint8_t backgroundGreen = 255;
  std::uint8_t backgroundBlue = 255;

  // Runs on a worker while the page loads; not awaited.
  std::function<void(Context&)> startup;
  // Runs on a worker for every quit request; false lets the application quit.
  std::function<bool(Context&)> beforeClose;
  // Runs after the main loop has ended.
  std::function<void(Context&)> shutdown;
  // How long bound calls that write, still running when the main loop ends,
  // are waited for before the shut-down hook; the process ends without the
  // ones that are still running then, and without any read still running.
  std::chrono::milliseconds callWaitAtExit{3000};

  std::vector<std::string> methodNames;
  Invoker invoke;
  // Methods that change nothing: a quit does not wait for them. Without it,
  // every call is waited for.
  std::function<bool(std::string_view method)> isRead;
};

}  // namespace quillmere::shell
