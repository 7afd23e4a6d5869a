#pragma once

// The settings file "settings.json" in the default data directory, and the
// data directory that it names. Nothing is kept in memory: every operation
// reads the file afresh. Safe to call from any thread.

#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quillmere::notes {

struct AppSettings {
  std::string dataDirectory;  // absolute custom data folder; empty: the default
  std::string language;
  bool settingsWizardCompleted = false;

  bool operator==(const AppSettings&) const = default;
};

struct StorageInfo {
  std::string dataDirectory;
  std::string databasePath;
  std::string defaultDataDirectory;
  std::string settingsPath;
  bool isCustom = false;

  bool operator==(const StorageInfo&) const = default;
};

struct ResolvedDirectory {
  std::string path;
  bool isCustom = false;
};

// $XDG_CONFIG_HOME when set and absolute, else $HOME/.config.
Result<std::string> UserConfigDirectory();

Result<std::string> DefaultDataDirectory();
Result<std::string> settingsFilePath();

// A missing file reads as the empty record.
Result<AppSettings> LoadAppSettings();

// Writes the whole record: a temporary file beside the settings file, synced
// and renamed over it, so a reader never sees a partly written file. A new
// file gets mode 0600, an existing one keeps its mode. When the settings file
// is a symbolic link, the file the link leads to is replaced and the link
// stays. Temporary files that an interrupted save left are removed.
Result<void> SaveAppSettings(const AppSettings& settings);

// Loads the record, lets change edit it and saves it, as one step that no
// other load-change-save cycle of this process interleaves with. Nothing is
// written when the load or change fails.
Result<void> UpdateAppSettings(const std::function<Result<void>(AppSettings&)>& change);

// The settings file text: two-blank indentation, only the present fields,
// exactly "{}" when none is, no newline at the end.
std::string EncodeAppSettings(const AppSettings& settings);
Result<AppSettings> DecodeAppSettings(std::string_view content);

// The trimmed path with a leading "~" or "~/" expanded. A path holding a NUL
// byte is refused first, so no later step creates, stores or opens it.
Result<std::string> expandHomePath(std::string_view path);

// The data folder that the settings name, read once: the custom folder,
// expanded and absolute, or the default one.
Result<ResolvedDirectory> ResolveDataDirectory();

// Makes sure that an absolute path names a folder: creates it (mode 0700,
// with its missing parents) when nothing is there, fails when something
// else is.
Result<void> PrepareDataDirectory(const std::string& absolutePath);

// The absolute path of an existing folder: the path expanded, made absolute
// and prepared.
Result<std::string> ValidateAndPrepareDataDirectory(std::string_view path);

// The storage information of a resolved data folder.
Result<StorageInfo> StorageInfoFor(ResolvedDirectory dir);

// Validates and prepares the folder, stores it as the custom data folder
// (the default folder is stored as none) and returns the storage
// information of the folder it validated; the settings file is read once.
Result<StorageInfo> SetDataDirectoryOverride(std::string_view path);
// Stores no custom data folder; the information is the default folder's.
Result<StorageInfo> ClearDataDirectoryOverride();
// The storage information of the folder that the settings name.
Result<StorageInfo> BuildStorageInfo();

}  // namespace quillmere::notes
