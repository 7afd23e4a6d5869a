// The file dialogs, shown modal to the window for a waiting worker.

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "shell/gtk_state.hpp"

namespace quillmere::shell::gtk {
namespace {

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

}  // namespace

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

}  // namespace quillmere::shell::gtk
