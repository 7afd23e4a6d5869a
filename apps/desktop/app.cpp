/*
 * Keeps the notes store and the shell context in members that are read with load() and replaced
 * with store(), so calls from any thread see either the old value or the new one. startup records
 * the context and then opens the store. beforeClose asks the window to flush its saves and waits
 * on a gate that NotifySaveFlushDone opens, and shutdown closes the store. The data-directory
 * setters first write the override and then reopen the store. The file-manager actions need an
 * open store, while the settings and language calls go straight to the notes functions. A
 * scheduled quit runs on a detached thread, and a counter keeps the destructor waiting for it.
 */
#include "app.hpp"

#include <cstdio>
#include <thread>

#include "internal/base/clock.hpp"
#include "internal/notes/language.hpp"
#include "internal/notes/reveal_linux.hpp"
#include "internal/notes/settings_wizard.hpp"

namespace quillmere {

App::~App() {
  // A scheduled quit holds `this`; let it finish before the App goes away.
  while (pendingQuits_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void App::startup(shell::Context& ctx) {
  // The context comes first, so the close handshake and the dialogs work also
  // when the store cannot open.
  ctx_.store(&ctx);
  // If Open fails, notes_ stays empty, so every store-backed call answers kStoreUnavailable until
  // a reload succeeds. The failure goes only to standard error, with a local time stamp.
  auto store = notes::Store::Open();
  if (!store) {
    std::fprintf(stderr, "%s notes store: %s\n", LocalLogTime().c_str(), store.error().text().c_str());
    return;
  }
  notes_.store(std::move(*store));
}

bool App::beforeClose(shell::Context& ctx) {
  if (ctx_.load() == nullptr) return false;
  // The gate is prepared before the event goes out, so a NotifySaveFlushDone that answers quickly
  // is still caught by the Wait that follows.
  flushGate_.Prepare();
  ctx.EmitEvent(kSaveFlushEvent);
  // A flush that times out only logs a warning; the method returns false on both paths.
  if (!flushGate_.Wait(kSaveFlushWait)) ctx.LogWarning(kSaveFlushTimeoutWarning);
  return false;
}

void App::shutdown(shell::Context&) {
  if (auto store = notes_.load()) (void)store->Close();
}

Result<std::shared_ptr<notes::Store>> App::requireStore() const {
  auto store = notes_.load();
  if (!store) return Fail(std::string(kStoreUnavailable));
  return store;
}

Result<shell::Context*> App::requireContext() const {
  shell::Context* ctx = ctx_.load();
  if (ctx == nullptr) return Fail(std::string(kContextNotReady));
  return ctx;
}

Result<void> App::reloadStore() {
  // Calls that still hold the old store keep it; it closes its database when
  // the last of them lets go of it.
  notes_.store(nullptr);
  auto store = notes::Store::Open();
  if (!store) return std::unexpected(store.error());
  notes_.store(std::move(*store));
  return {};
}

void App::scheduleApplicationQuit() {
  // The counter is raised before the thread exists, so the destructor already counts a quit whose
  // thread has not run yet.
  ++pendingQuits_;
  std::thread([this] {
    std::this_thread::sleep_for(kScheduledQuitDelay);
    if (shell::Context* ctx = ctx_.load()) ctx->Quit();
    --pendingQuits_;
  }).detach();
}

void App::NotifySaveFlushDone() { flushGate_.Signal(); }

Result<notes::StorageInfo> App::GetStorageInfo() { return notes::BuildStorageInfo(); }

Result<notes::StorageInfo> App::SetDataDirectory(std::string_view path) {
  auto info = notes::SetDataDirectoryOverride(path);
  // A refused path returns before reloadStore, so the store that is open stays in place.
  if (!info) return info;
  if (auto reloaded = reloadStore(); !reloaded) return std::unexpected(reloaded.error());
  return info;
}

Result<notes::StorageInfo> App::ClearDataDirectory() {
  auto info = notes::ClearDataDirectoryOverride();
  if (!info) return info;
  if (auto reloaded = reloadStore(); !reloaded) return std::unexpected(reloaded.error());
  return info;
}

Result<std::string> App::PickDataDirectory() {
  auto ctx = requireContext();
  if (!ctx) return std::unexpected(ctx.error());
  auto info = notes::BuildStorageInfo();
  if (!info) return std::unexpected(info.error());
  shell::FolderDialogOptions options;
  options.title = "Choose data folder";
  options.defaultDirectory = info->dataDirectory;
  return (*ctx)->OpenDirectoryDialog(options);
}

Result<void> App::CompleteSettingsWizard() { return notes::CompleteSettingsWizard(); }

Result<bool> App::GetSettingsWizardCompleted() { return notes::IsSettingsWizardCompleted(); }

Result<std::string> App::GetLanguage() { return notes::ResolvedLanguage(); }

Result<std::string> App::SetLanguage(std::string_view code) { return notes::SetLanguage(code); }

Result<void> App::RevealDatabaseInFinder() {
  auto store = requireStore();
  if (!store) return std::unexpected(store.error());
  return notes::RevealInFileManager((*store)->DatabasePath());
}

Result<void> App::OpenDataDirectoryInFinder() {
  auto store = requireStore();
  if (!store) return std::unexpected(store.error());
  return notes::OpenFolderInFileManager((*store)->DataDirectory());
}

}  // namespace quillmere
