/*
 * Implements the application service around two atomically published pointers: the shell context,
 * set by startup, and a shared notes store that openStore replaces. Each store-backed call goes
 * through withStore, which holds its own shared copy, so a reload never pulls a store out from
 * under a running call. Closing runs a save-flush handshake through the gate: Prepare, emit the
 * event, then wait for NotifySaveFlushDone. A scheduled quit runs on a detached thread; quitMu_
 * and shutDown_ stop it after shutdown, and pendingQuits_ makes the destructor wait for it.
 */
#include "app/app.hpp"

#include <cstdio>
#include <thread>

#include "base/base64.hpp"
#include "base/clock.hpp"
#include "base/text.hpp"
#include "notes/language.hpp"
#include "notes/reveal_linux.hpp"
#include "notes/settings_wizard.hpp"

namespace quillmere {

App::~App() {
  // A scheduled quit holds `this`; let it finish before the App goes away.
  while (pendingQuits_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void App::startup(shell::Context& ctx) {
  // The context comes first, so the close handshake and the dialogs work also
  // when the store cannot open.
  ctx_.store(&ctx);
  auto dir = notes::ResolveDataDirectory();
  // A directory that cannot be resolved is turned into the same error type as a failed open, so
  // one log line covers both; notes_ then stays empty.
  auto opened = dir ? openStore(dir->path, true) : std::unexpected(dir.error());
  // The line is the local time, then " notes store: ", then the error text.
  if (!opened) std::fprintf(stderr, "%s notes store: %s\n", LocalLogTime().c_str(), opened.error().text().c_str());
}

bool App::beforeClose(shell::Context& ctx) {
  // Before startup there is nothing to flush: no event is emitted and the close goes ahead.
  if (ctx_.load() == nullptr) return false;
  // Prepare comes before the event, so an answer that arrives between the event and Wait is kept,
  // while signals left from earlier are discarded.
  flushGate_.Prepare();
  ctx.EmitEvent(kSaveFlushEvent);
  // A timeout only logs a warning; the method returns false on every path, so the close is never
  // held back.
  if (!flushGate_.Wait(timings_.saveFlushWait)) ctx.LogWarning(kSaveFlushTimeoutWarning);
  return false;
}

void App::shutdown(shell::Context&) {
  {
    // From here on a scheduled quit has no shell to ask.
    std::lock_guard<std::mutex> lock(quitMu_);
    // The quit thread calls Quit while holding quitMu_, so either its Quit has already finished or
    // it will see this flag and skip.
    shutDown_ = true;
  }
  // The close result is ignored. Calls that still hold a copy of the store then get "database is
  // closed" errors.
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

Result<void> App::openStore(const std::string& dataDir, bool prepareFolder) {
  // Calls that still hold the old store keep it; it closes its database when
  // the last of them lets go of it.
  notes_.store(nullptr);
  if (prepareFolder) {
    if (auto prepared = notes::PrepareDataDirectory(dataDir); !prepared) return prepared;
  }
  auto store = notes::Store::Open(dataDir);
  if (!store) return std::unexpected(store.error());
  notes_.store(std::move(*store));
  return {};
}

void App::scheduleApplicationQuit() {
  // Counted before the thread exists, so the destructor sees it even if the thread has not run
  // yet.
  ++pendingQuits_;
  std::thread([this] {
    std::this_thread::sleep_for(timings_.scheduledQuitDelay);
    {
      std::lock_guard<std::mutex> lock(quitMu_);
      shell::Context* ctx = ctx_.load();
      // A null context means startup never ran; the quit is then dropped silently.
      if (ctx != nullptr && !shutDown_) ctx->Quit();
    }
    // Decremented only after the lock is released, so the destructor cannot finish while this
    // thread still uses quitMu_.
    --pendingQuits_;
  }).detach();
}

void App::NotifySaveFlushDone() { flushGate_.Signal(); }

Result<notes::Note> App::CreateNote() {
  return withStore([&](notes::Store& store) { return store.Create(); });
}

Result<notes::Note> App::GetNote(std::string_view id) {
  return withStore([&](notes::Store& store) { return store.Get(id); });
}

Result<std::vector<notes::ListItem>> App::ListNotes(std::string_view view, std::string_view query) {
  return withStore([&](notes::Store& store) {
    // The language is read on every call, so a settings file that breaks later only changes the
    // matching rules and does not fail the listing.
    auto language = notes::ResolvedLanguage();
    return store.List(view.empty() ? "all" : view, query, language ? *language : "en");
  });
}

Result<notes::NavCounts> App::GetNavCounts() {
  return withStore([&](notes::Store& store) { return store.NavCounts(); });
}

Result<void> App::SaveNoteBody(std::string_view id, std::string_view body) {
  return withStore([&](notes::Store& store) { return store.SaveBody(id, body); });
}

Result<void> App::SaveNoteTitle(std::string_view id, std::string_view title) {
  return withStore([&](notes::Store& store) { return store.SaveTitle(id, title); });
}

Result<void> App::SaveNoteDate(std::string_view id, std::string_view date) {
  return withStore([&](notes::Store& store) { return store.SaveDate(id, date); });
}

Result<notes::Note> App::SetNotePinned(std::string_view id, bool pinned) {
  return withStore([&](notes::Store& store) { return store.SetPinned(id, pinned); });
}

Result<void> App::TrashNote(std::string_view id) {
  return withStore([&](notes::Store& store) { return store.MoveToTrash(id); });
}

Result<notes::Note> App::RestoreNote(std::string_view id) {
  return withStore([&](notes::Store& store) { return store.RestoreFromTrash(id); });
}

Result<std::vector<std::string>> App::ListParticipantNames() {
  return withStore([&](notes::Store& store) { return store.ListParticipantNames(); });
}

Result<void> App::SetNoteParticipants(std::string_view id, const std::vector<std::string>& names) {
  return withStore([&](notes::Store& store) { return store.SetNoteParticipants(id, names); });
}

// Needs neither the store nor the context, so it works while no store is open.
Result<notes::StorageInfo> App::GetStorageInfo() { return notes::BuildStorageInfo(); }

Result<notes::StorageInfo> App::SetDataDirectory(std::string_view path) {
  auto info = notes::SetDataDirectoryOverride(path);
  // A rejected path returns here before openStore, so the open store stays published.
  if (!info) return info;
  // The folder was prepared when it was validated.
  if (auto opened = openStore(info->dataDirectory, false); !opened) return std::unexpected(opened.error());
  return info;
}

Result<notes::StorageInfo> App::ClearDataDirectory() {
  auto info = notes::ClearDataDirectoryOverride();
  if (!info) return info;
  if (auto opened = openStore(info->dataDirectory, true); !opened) return std::unexpected(opened.error());
  return info;
}

Result<std::string> App::PickDataDirectory() {
  auto ctx = requireContext();
  if (!ctx) return std::unexpected(ctx.error());
  auto info = notes::BuildStorageInfo();
  if (!info) return std::unexpected(info.error());
  shell::FolderDialogOptions options;
  options.title = "Choose data folder";
  // The start folder comes from the settings, not from the open store; a shell may refuse it when
  // the folder no longer exists.
  options.defaultDirectory = info->dataDirectory;
  return (*ctx)->OpenDirectoryDialog(options);
}

Result<void> App::CompleteSettingsWizard() { return notes::CompleteSettingsWizard(); }

Result<bool> App::GetSettingsWizardCompleted() { return notes::IsSettingsWizardCompleted(); }

Result<std::string> App::GetLanguage() { return notes::ResolvedLanguage(); }

Result<std::string> App::SetLanguage(std::string_view code) { return notes::SetLanguage(code); }

Result<void> App::RevealDatabaseInFinder() {
  return withStore([](notes::Store& store) { return notes::RevealInFileManager(store.DatabasePath()); });
}

Result<void> App::OpenDataDirectoryInFinder() {
  return withStore([](notes::Store& store) { return notes::OpenFolderInFileManager(store.DataDirectory()); });
}


Result<std::vector<notes::BlockHighlightColor>> App::ListBlockHighlightColors() {
  return withStore([&](notes::Store& store) { return store.ListBlockHighlightColors(); });
}

Result<notes::BlockHighlightColor> App::CreateBlockHighlightColor(const notes::BlockHighlightColorInput& input) {
  return withStore([&](notes::Store& store) { return store.CreateBlockHighlightColor(input); });
}

Result<notes::BlockHighlightColor> App::UpdateBlockHighlightColor(const notes::BlockHighlightColor& color) {
  return withStore([&](notes::Store& store) { return store.UpdateBlockHighlightColor(color); });
}

Result<void> App::DeleteBlockHighlightColor(std::string_view id) {
  return withStore([&](notes::Store& store) { return store.DeleteBlockHighlightColor(id); });
}

Result<notes::WelcomeContent> App::GetWelcomeContent(std::string_view locale) {
  return withStore([&](notes::Store& store) { return store.GetWelcomeContent(locale); });
}

Result<notes::AppPreferencesState> App::ResetPreferences() {
  // The palette is reset first. If that fails, the preferences are untouched and no quit is
  // scheduled; a quit follows only when both steps succeed.
  return withStore([this](notes::Store& store) -> Result<notes::AppPreferencesState> {
    if (auto reset = store.ResetBlockHighlightColors(); !reset) return std::unexpected(reset.error());
    auto state = notes::ResetAppPreferences();
    if (state) scheduleApplicationQuit();
    return state;
  });
}

Result<std::string> App::SaveNoteImage(std::string_view noteId, std::string_view data, std::string_view mediaType) {
  return withStore([&](notes::Store& store) -> Result<std::string> {
    auto bytes = base64::Decode(data);
    // A bad base64 payload fails with "decode image: " before the store is asked to write
    // anything.
    if (!bytes) return Wrap("decode image", bytes.error());
    return store.SaveNoteImage(noteId, *bytes, mediaType);
  });
}

Result<std::string> App::ImportNoteImageFromPath(std::string_view noteId, std::string_view path) {
  return withStore([&](notes::Store& store) { return store.ImportNoteImageFromPath(noteId, std::string(path)); });
}

Result<QuotedDataUrl> App::GetNoteImageDataURL(std::string_view noteId, std::string_view assetId) {
  return withStore([&](notes::Store& store) -> Result<QuotedDataUrl> {
    // The opening quote is written first and the data URL is appended after it into the same
    // string, so the JSON text is built without an extra copy.
    QuotedDataUrl url{"\""};
    if (auto appended = store.AppendNoteImageDataURL(noteId, assetId, url.text, 1); !appended) {
      return std::unexpected(appended.error());
    }
    // The closing quote is added only after a successful append; an error returns before it.
    url.text.push_back('"');
    return url;
  });
}

void App::SetPdfConversion(notes::PdfConversionOptions options) {
  std::lock_guard<std::mutex> lock(pdfMu_);
  pdf_ = std::move(options);
}

notes::PdfConversionOptions App::pdfConversion() const {
  std::lock_guard<std::mutex> lock(pdfMu_);
  // Returns a copy taken under the lock, so a render can use it while another thread changes the
  // options.
  return pdf_;
}

Result<void> App::exportNote(std::string_view id, std::string_view formatText, bool pageDocument,
                             const ExportBuilder& build) {
  // The context is checked before the store, so without a context the error is "application
  // context is not ready" even when a store is open.
  auto ctx = requireContext();
  if (!ctx) return std::unexpected(ctx.error());
  return withStore([&](notes::Store& store) -> Result<void> {
    auto note = store.Get(id);
    if (!note) return std::unexpected(note.error());
    if (auto valid = notes::ValidateExportNote(*note); !valid) return valid;
    const notes::ExportFormat format = notes::NormalizeExportFormat(formatText);
    // Refused before the dialog opens, so an unsupported format never shows a file chooser.
    if (pageDocument && format != notes::ExportFormat::kHtml && format != notes::ExportFormat::kPdf) {
      return Fail("SaveNoteExport supports html and pdf only");
    }

    shell::SaveDialogOptions options;
    options.defaultFilename = notes::SuggestedExportFilename(*note, format);
    options.title = kExportDialogTitle;
    // A single filter whose pattern is "*" followed by the format's file extension.
    options.filters = {{std::string(notes::ExportFilterDescription(format)),
                        "*" + std::string(notes::FileExtension(format))}};
    auto path = (*ctx)->SaveFileDialog(options);
    if (!path) return std::unexpected(path.error());
    // A blank path means the dialog was cancelled: nothing is rendered or written and the call
    // succeeds.
    if (text::IsBlank(*path)) return {};
    // Before the rendering, which for PDF takes seconds.
    if (auto checked = notes::CheckExportTarget(store, *path); !checked) return checked;

    // The builder runs while this call holds the store, so a reload cannot close it during a slow
    // PDF render.
    auto bytes = build(store, *note, format);
    if (!bytes) return std::unexpected(bytes.error());
    return notes::WriteExportFile(store, *path, *bytes);
  });
}

Result<void> App::ExportNote(std::string_view id, std::string_view format) {
  return exportNote(id, format, false, [this](notes::Store& store, const notes::Note& note, notes::ExportFormat f) {
    // Renders the stored note with the PDF options as they stand when the export runs.
    return store.BuildExportBytes(note, f, pdfConversion());
  });
}

Result<void> App::SaveNoteExport(std::string_view id, std::string_view format, std::string_view html) {
  return exportNote(id, format, true,
                    [&](notes::Store&, const notes::Note&, notes::ExportFormat f) -> Result<std::string> {
                      // Only html and pdf reach this point; html is written back byte for byte.
                      if (f == notes::ExportFormat::kPdf) return notes::ConvertHTMLBytesToPDF(html, pdfConversion());
                      return std::string(html);
                    });
}

}  // namespace quillmere
