#pragma once

// A shell without a window, for tests: it records what the application asks
// of it and answers dialogs from a queue of prepared answers.

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.hpp"

namespace quillmere::driver {

class ScriptedShell : public shell::Context {
 public:
  explicit ScriptedShell(shell::Options options) : options_(std::move(options)) {}
  ~ScriptedShell() override;

  void EmitEvent(std::string_view name) override;
  void LogWarning(std::string_view text) override;
  Result<std::string> OpenDirectoryDialog(const shell::FolderDialogOptions& options) override;
  Result<std::string> SaveFileDialog(const shell::SaveDialogOptions& options) override;
  // Records the request and runs the before-close hook on a thread of its
  // own, as the window does; records "quit" when the hook lets it go.
  void Quit() override;

  // The next dialogs return these, in order; "" means cancelled. With none
  // queued a dialog is cancelled.
  void QueueDialogAnswers(std::vector<std::string> answers);

  // The log so far as a JSON array of objects, in order.
  std::string LogJson();

  // Waits for the before-close hooks that quit requests started.
  void JoinQuits();

 private:
  void record(std::string entryJson);
  std::string nextAnswer();

  const shell::Options options_;
  std::mutex mu_;
  std::vector<std::string> log_;      // Guarded by mu_.
  std::deque<std::string> answers_;   // Guarded by mu_.
  std::vector<std::thread> quits_;    // Guarded by mu_.
};

}  // namespace quillmere::driver
