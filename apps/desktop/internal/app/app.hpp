#pragma once

// The application service: the shell context, the open note store and the
// close handshake. Its public methods in upper camel case are the bound
// methods of the page; they may run on any worker at the same time.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/save_flush.hpp"
#include "base/error.hpp"
#include "notes/export_format.hpp"
#include "notes/export_pdf_linux.hpp"
#include "notes/preferences.hpp"
#include "notes/note.hpp"
#include "notes/settings.hpp"
#include "notes/store.hpp"
#include "shell/shell.hpp"

namespace quillmere {

inline constexpr std::string_view kSaveFlushEvent = "quillmere:request-save-flush";
inline constexpr std::string_view kSaveFlushTimeoutWarning = "save flush timed out before close";
inline constexpr std::string_view kStoreUnavailable = "notes database is not available";
inline constexpr std::string_view kContextNotReady = "application context is not ready";
inline constexpr std::string_view kExportDialogTitle = "Export note";

// How long the close handshake waits for the page's answer, and how long a
// scheduled quit waits before it asks the shell.
struct AppTimings {
  std::chrono::milliseconds saveFlushWait{3000};
  std::chrono::milliseconds scheduledQuitDelay{250};
};

// A data URL result, written between its double quotes where it is made, so
// the bridge sends it as its JSON text without a copy: pictures may be large.
struct QuotedDataUrl {
  std::string text;  // "data:...", quotes included
};

class App {
 public:
  // NewApp: no context and no store yet.
  explicit App(app::SaveFlushGate& flushGate, AppTimings timings = {}) : flushGate_(flushGate), timings_(timings) {}
  ~App();

  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Lifecycle hooks, run by the shell.
  void startup(shell::Context& ctx);
  bool beforeClose(shell::Context& ctx);
  void shutdown(shell::Context& ctx);

  // The published store, or "notes database is not available".
  Result<std::shared_ptr<notes::Store>> requireStore() const;
  // Asks the shell to quit after the scheduled-quit delay, on a thread of
  // its own.
  void scheduleApplicationQuit();

  // The stored shell context, or "application context is not ready".
  Result<shell::Context*> requireContext() const;

  // Bound methods. The store-backed ones take the open store first.
  Result<notes::Note> CreateNote();
  Result<notes::Note> GetNote(std::string_view id);
  // An empty view lists "all"; the query is matched by the rules of the
  // interface language, English when the settings cannot be read.
  Result<std::vector<notes::ListItem>> ListNotes(std::string_view view, std::string_view query);
  Result<notes::NavCounts> GetNavCounts();
  Result<void> SaveNoteBody(std::string_view id, std::string_view body);
  Result<void> SaveNoteTitle(std::string_view id, std::string_view title);
  Result<void> SaveNoteDate(std::string_view id, std::string_view date);
  Result<notes::Note> SetNotePinned(std::string_view id, bool pinned);
  Result<void> TrashNote(std::string_view id);
  Result<notes::Note> RestoreNote(std::string_view id);
  Result<std::vector<std::string>> ListParticipantNames();
  Result<void> SetNoteParticipants(std::string_view id, const std::vector<std::string>& names);

  Result<notes::StorageInfo> GetStorageInfo();
  Result<notes::StorageInfo> SetDataDirectory(std::string_view path);
  Result<notes::StorageInfo> ClearDataDirectory();
  Result<std::string> PickDataDirectory();
  Result<void> CompleteSettingsWizard();
  Result<bool> GetSettingsWizardCompleted();
  Result<std::string> GetLanguage();
  Result<std::string> SetLanguage(std::string_view code);
  // Act on the open store's files, not on the folder that the settings name.
  Result<void> RevealDatabaseInFinder();
  Result<void> OpenDataDirectoryInFinder();
  void NotifySaveFlushDone();

  Result<std::vector<notes::BlockHighlightColor>> ListBlockHighlightColors();
  Result<notes::BlockHighlightColor> CreateBlockHighlightColor(const notes::BlockHighlightColorInput& input);
  Result<notes::BlockHighlightColor> UpdateBlockHighlightColor(const notes::BlockHighlightColor& color);
  Result<void> DeleteBlockHighlightColor(std::string_view id);
  Result<notes::WelcomeContent> GetWelcomeContent(std::string_view locale);
  // Resets the palette, then the preferences, and quits shortly after.
  Result<notes::AppPreferencesState> ResetPreferences();

  // Decodes the picture from base64 first.
  Result<std::string> SaveNoteImage(std::string_view noteId, std::string_view base64, std::string_view mediaType);
  Result<std::string> ImportNoteImageFromPath(std::string_view noteId, std::string_view path);
  Result<QuotedDataUrl> GetNoteImageDataURL(std::string_view noteId, std::string_view assetId);

  // Export into the file chosen in the save dialog "Export note", which
  // comes after the note is read and before anything is rendered; a
  // cancelled dialog writes nothing and succeeds. ExportNote renders the
  // stored note; SaveNoteExport writes the page's own HTML document as it
  // is, or printed to PDF, and refuses the other formats before the dialog.
  Result<void> ExportNote(std::string_view id, std::string_view format);
  Result<void> SaveNoteExport(std::string_view id, std::string_view format, std::string_view html);

  // How PDF exports find and run the browser; the defaults unless changed.
  void SetPdfConversion(notes::PdfConversionOptions options);

 private:
  using ExportBuilder =
      std::function<Result<std::string>(notes::Store&, const notes::Note&, notes::ExportFormat)>;
  // The steps that both export commands share; pageDocument limits the
  // formats to html and pdf.
  Result<void> exportNote(std::string_view id, std::string_view formatText, bool pageDocument,
                          const ExportBuilder& build);
  notes::PdfConversionOptions pdfConversion() const;
  // Replaces the published store by the store of dataDir, first made sure
  // to be a folder when prepareFolder says so; there is no store while it
  // opens, and none when that fails.
  Result<void> openStore(const std::string& dataDir, bool prepareFolder);

  // Runs fn with the published store, which the call keeps for its whole
  // duration; fails with "notes database is not available" without one.
  template <typename Fn>
  auto withStore(Fn&& fn) -> decltype(fn(std::declval<notes::Store&>())) {
    auto store = requireStore();
    if (!store) return std::unexpected(store.error());
    return fn(**store);
  }

  std::atomic<shell::Context*> ctx_{nullptr};  // written once, by startup
  std::atomic<std::shared_ptr<notes::Store>> notes_;
  mutable std::mutex pdfMu_;
  notes::PdfConversionOptions pdf_;  // Guarded by pdfMu_.
  app::SaveFlushGate& flushGate_;
  const AppTimings timings_;

  // Scheduled quits still sleeping; waited for when the App goes away.
  std::atomic<int> pendingQuits_{0};
  std::mutex quitMu_;
  bool shutDown_ = false;  // Guarded by quitMu_.
};

}  // namespace quillmere
