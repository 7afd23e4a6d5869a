/*
 * Implements the test shell: each request from the application becomes one JSON object appended to
 * a log under mu_, and dialogs take their results from the answers queue. Quit starts one thread
 * per request that runs the configured before-close hook. JoinQuits or the destructor waits for
 * those threads, so a hook that uses the shell does not outlive it.
 */
#include "driver/scripted_shell.hpp"

#include <sys/stat.h>

#include "base/json_writer.hpp"

namespace quillmere::driver {

// Joining here keeps hook threads, which call record on this object, from running after it is
// gone.
ScriptedShell::~ScriptedShell() { JoinQuits(); }

void ScriptedShell::record(std::string entryJson) {
  std::lock_guard<std::mutex> lock(mu_);
  log_.push_back(std::move(entryJson));
}

std::string ScriptedShell::nextAnswer() {
  std::lock_guard<std::mutex> lock(mu_);
  if (answers_.empty()) return "";
  std::string answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

void ScriptedShell::EmitEvent(std::string_view name) {
  std::string out;
  json::Writer(out).BeginObject().Key("kind").String("event").Key("name").String(name).EndObject();
  record(std::move(out));
}

void ScriptedShell::LogWarning(std::string_view text) {
  std::string out;
  json::Writer(out).BeginObject().Key("kind").String("warning").Key("text").String(text).EndObject();
  record(std::move(out));
}

Result<std::string> ScriptedShell::OpenDirectoryDialog(const shell::FolderDialogOptions& options) {
  struct stat st {};
  // An empty default directory skips the check. A missing or non-directory one fails before
  // anything is logged, so a refused dialog leaves no entry.
  if (!options.defaultDirectory.empty() &&
      (stat(options.defaultDirectory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    return Fail("default directory '" + options.defaultDirectory + "' does not exist");
  }
  std::string out;
  json::Writer(out)
      .BeginObject()
      .Key("kind").String("folderDialog")
      .Key("title").String(options.title)
      .Key("defaultDirectory").String(options.defaultDirectory)
      .EndObject();
  record(std::move(out));
  return nextAnswer();
}

Result<std::string> ScriptedShell::SaveFileDialog(const shell::SaveDialogOptions& options) {
  std::string out;
  json::Writer w(out);
  w.BeginObject()
      .Key("kind").String("saveDialog")
      .Key("title").String(options.title)
      .Key("defaultFilename").String(options.defaultFilename)
      .Key("filters").BeginArray();
  for (const auto& filter : options.filters) {
    w.BeginObject().Key("displayName").String(filter.displayName).Key("pattern").String(filter.pattern).EndObject();
  }
  w.EndArray()
      .Key("showHiddenFiles").Bool(options.showHiddenFiles)
      .Key("canCreateDirectories").Bool(options.canCreateDirectories)
      .EndObject();
  record(std::move(out));
  return nextAnswer();
}

void ScriptedShell::Quit() {
  // Logged before the lock is taken, because record locks mu_ itself and the mutex is not
  // recursive.
  record(R"({"kind":"quitRequested"})");
  std::lock_guard<std::mutex> lock(mu_);
  // The thread starts while mu_ is held, so its first record call waits until this function has
  // returned.
  quits_.emplace_back([this] {
    if (!options_.beforeClose || !options_.beforeClose(*this)) record(R"({"kind":"quit"})");
  });
}

void ScriptedShell::QueueDialogAnswers(std::vector<std::string> answers) {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& a : answers) answers_.push_back(std::move(a));
}

std::string ScriptedShell::LogJson() {
  std::lock_guard<std::mutex> lock(mu_);
  std::string out;
  json::Writer w(out);
  w.BeginArray();
  // Entries are already JSON objects, so they go in raw rather than being quoted as strings.
  for (const auto& entry : log_) w.Raw(entry);
  w.EndArray();
  return out;
}

void ScriptedShell::JoinQuits() {
  // The threads are moved out under the lock and joined after it is released, since every hook
  // thread needs mu_ to record. Quits requested after the swap are left for a later call.
  std::vector<std::thread> quits;
  {
    std::lock_guard<std::mutex> lock(mu_);
    quits.swap(quits_);
  }
  for (auto& t : quits) t.join();
}

}  // namespace quillmere::driver
