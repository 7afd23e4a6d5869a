/*
 * Reads and writes the settings file, a JSON object kept in the default data folder, and resolves
 * the data folder that the file names. Paths are built in a chain: UserConfigDirectory gives
 * DefaultDataDirectory, which gives settingsFilePath, so the settings file stays put when a custom
 * data folder is chosen. A load reads and decodes the file, and a missing file counts as the empty
 * record. A save encodes the record and hands it to replaceFile, which writes a synced temporary
 * file beside the target and renames it over the target while holding a flock on the folder.
 * UpdateAppSettings holds a process-wide mutex across load, change and save. The data-folder
 * functions expand "~", make the path absolute, create the folder if needed and build a
 * StorageInfo from the result.
 */
#include "notes/settings.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/file.hpp"
#include "base/json.hpp"
#include "base/json_writer.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "notes/data_folder.hpp"

namespace quillmere::notes {
namespace {

// Joined under the user config folder, this is the default data folder, and that folder also holds
// the settings file.
constexpr std::string_view kAppFolder = "quillmere";

// Serializes the load-change-save cycles of this process.
std::mutex& settingsMutex() {
  // A function-local static is built on first use, and since C++11 that first use is thread-safe,
  // so no static-initialisation order matters.
  static std::mutex mu;
  return mu;
}

std::string_view env(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and a variable set to the empty string both give an empty view, so callers
  // cannot tell them apart.
  return value != nullptr ? std::string_view(value) : std::string_view();
}

Result<std::string> homeDirectory() {
  const std::string_view home = env("HOME");
  // The message is not wrapped here; DefaultDataDirectory adds the "user config dir: " prefix, and
  // tests expect that combined text.
  if (home.empty()) return Fail("$HOME is not defined");
  return std::string(home);
}

// The file that a save replaces: the settings file itself or, when that is a
// symbolic link, the file its chain of links ends at, so that a link made by
// the user stays a link. The path is left as the links spell it; the system
// resolves it.
Result<std::string> saveTarget(const std::string& file) {
  std::string current = file;
  // The cap of 40 hops stops a cycle of links; using all of them up reports ELOOP under the
  // operation name "open".
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    // A failed lstat (for example a settings file that does not exist yet) returns the current
    // path, so the first save creates the file under its own name.
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(PATH_MAX, '\0');
    // readlink does not add a terminating NUL and returns the byte count, so the buffer is cut to
    // n bytes on the next line.
    const ssize_t n = readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return std::unexpected(ErrnoError("readlink", current, errno));
    target.resize(static_cast<std::size_t>(n));
    // A relative link target is read against the link's own folder:
    // "/h/.config/quillmere/settings.json" pointing to "../s.json" becomes
    // "/h/.config/quillmere/../s.json". With no '/' in current, rfind gives npos, npos + 1 is 0,
    // and the target is used alone.
    current = path::IsAbsolute(target) ? target : current.substr(0, current.rfind('/') + 1) + target;
  }
  return std::unexpected(ErrnoError("open", file, ELOOP));
}

// Takes the folder's lock, which every save of every running copy takes
// while it writes, waiting a short while for another save to finish.
bool lockFolder(int dirfd) {
  // 200 tries at 10 ms each wait about two seconds at most. LOCK_NB keeps each try from blocking,
  // and EINTR is retried like contention.
  for (int tries = 0; tries < 200; ++tries) {
    if (flock(dirfd, LOCK_EX | LOCK_NB) == 0) return true;
    // Any other flock error gives up at once rather than spending the wait.
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Removes the temporary files of saves that a crash cut short: the names
// that replaceFile gives, ".<name>.<uuid>.tmp". REQUIRES: the folder's lock.
void removeLeftovers(const std::string& dir, std::string_view name) {
  auto entries = file::ListDirectory(dir);
  if (!entries) return;
  const std::string prefix = "." + std::string(name) + ".";
  for (const auto& entry : *entries) {
    const std::string_view n = entry.name;
    // The length must equal the prefix, 36 characters for the uuid part and ".tmp". For
    // "settings.json" the prefix ".settings.json." is 15 characters, so only 55-character names
    // match. Folders are never removed.
    if (!entry.isDir && n.size() == prefix.size() + 36 + 4 && n.starts_with(prefix) && n.ends_with(".tmp")) {
      unlink((dir + "/" + entry.name).c_str());
    }
  }
}

// Replaces the file that file names (see saveTarget) with content through a
// synced temporary file beside it.
Result<void> replaceFile(const std::string& file, std::string_view content) {
  auto target = saveTarget(file);
  if (!target) return std::unexpected(target.error());
  const std::size_t slash = target->rfind('/');
  // A target directly under the root, such as "/settings.json", has its slash at 0; keeping one
  // character gives dir "/" instead of an empty string.
  const std::string dir = target->substr(0, slash == 0 ? 1 : slash);
  const std::string name = target->substr(slash + 1);

  // The Fd lives until the function returns, so the lock covers the write, the rename and the
  // folder sync.
  const file::Fd folder(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));  // closing releases the lock
  // Leftovers are removed only while the lock is held. If the folder cannot be opened or locked,
  // the cleanup is skipped but the save goes on.
  if (folder.get() >= 0 && lockFolder(folder.get())) removeLeftovers(dir, name);

  struct stat existing {};
  // stat follows links, so the mode copied below is the mode of the file being replaced.
  const bool exists = stat(target->c_str(), &existing) == 0;
  // The temporary file sits in the target's folder so that rename stays within one file system.
  // The uuid gives each save its own name, and the leading dot hides it from plain listings.
  const std::string temp = dir + "/." + name + "." + NewUuid() + ".tmp";
  // O_EXCL makes open fail rather than reuse an existing name. A new file starts at 0600, reduced
  // by the umask.
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(ErrnoError("open", temp, errno));
  // fail is used only while fd is still open; after close, the error paths close nothing and only
  // unlink.
  auto fail = [&](Error error) -> Result<void> {
    close(fd);
    unlink(temp.c_str());
    return std::unexpected(std::move(error));
  };
  // fchmod is not reduced by the umask, so an existing 0644 file stays 0644. The mask 07777 keeps
  // permission and special bits and drops the file-type bits.
  if (exists && fchmod(fd, existing.st_mode & 07777) != 0) return fail(ErrnoError("chmod", temp, errno));
  if (auto written = file::WriteFd(fd, content, temp); !written) return fail(written.error());
  // The data is synced before the rename, so a crash cannot leave the settings name pointing at an
  // unwritten file.
  if (fsync(fd) != 0) return fail(ErrnoError("sync", temp, errno));
  // close can report a write error that was deferred; the descriptor is released either way, so it
  // is not closed again.
  if (close(fd) != 0) {
    const int err = errno;
    unlink(temp.c_str());
    return std::unexpected(ErrnoError("close", temp, err));
  }
  // rename replaces the target in one step, so a reader sees either the old file or the new one,
  // whole.
  if (rename(temp.c_str(), target->c_str()) != 0) {
    const int err = errno;
    unlink(temp.c_str());
    return std::unexpected(ErrnoError("rename", temp, err));
  }
  // Make the rename itself durable.
  if (folder.get() >= 0) fsync(folder.get());
  return {};
}

// Takes no lock itself. UpdateAppSettings calls it while holding the mutex, and LoadAppSettings
// calls it without.
Result<AppSettings> loadLocked() {
  auto file = settingsFilePath();
  if (!file) return std::unexpected(file.error());
  int err = 0;
  auto content = file::ReadAll(*file, &err);
  if (!content) {
    // Only ENOENT counts as "no settings". Any other read error, such as a folder at this path, is
    // reported as "read settings: …".
    if (err == ENOENT) return AppSettings{};
    return Wrap("read settings", content.error());
  }
  auto settings = DecodeAppSettings(*content);
  if (!settings) return Wrap("parse settings", settings.error());
  return settings;
}

}  // namespace

Result<std::string> UserConfigDirectory() {
  // A relative value is ignored: "relative/conf" falls back to $HOME/.config.
  if (const std::string_view xdg = env("XDG_CONFIG_HOME"); path::IsAbsolute(xdg)) return std::string(xdg);
  auto home = homeDirectory();
  if (!home) return home;
  return path::Join(*home, ".config");
}

Result<std::string> DefaultDataDirectory() {
  auto config = UserConfigDirectory();
  if (!config) return Wrap("user config dir", config.error());
  return path::Join(*config, kAppFolder);
}

Result<std::string> settingsFilePath() {
  auto dir = DefaultDataDirectory();
  if (!dir) return dir;
  return path::Join(*dir, kSettingsFile);
}

std::string EncodeAppSettings(const AppSettings& settings) {
  // member writes the comma (for every key after the first), the newline, the two-blank indent and
  // the quoted key. Keys come in a fixed order, and empty strings or false are left out. For
  // example, only language "hu" gives {, a newline, "language": "hu", a newline and }.
  std::string out = "{";
  bool first = true;
  auto member = [&](std::string_view key) {
    out += first ? "\n  " : ",\n  ";
    first = false;
    json::AppendString(out, key);
    out += ": ";
  };
  if (!settings.dataDirectory.empty()) {
    member("dataDirectory");
    json::AppendString(out, settings.dataDirectory);
  }
  if (!settings.language.empty()) {
    member("language");
    json::AppendString(out, settings.language);
  }
  if (settings.settingsWizardCompleted) {
    member("settingsWizardCompleted");
    out += "true";
  }
  out += first ? "}" : "\n}";
  return out;
}

Result<AppSettings> DecodeAppSettings(std::string_view content) {
  // Each call has its own parser, so decodes on different threads share no state.
  simdjson::dom::parser parser;
  auto root = json::Parse(parser, content);
  if (!root) return std::unexpected(root.error());
  AppSettings settings;
  // A document that is just null reads as the empty record.
  if (root->is_null()) return settings;
  // As the tests show, keys match case-insensitively, unknown keys are skipped, a null value
  // counts as absent, and a value of the wrong type fails the decode. Skipped keys are not kept,
  // so the next save drops them.
  auto read = json::ReadObject(*root, {
                                          {"dataDirectory", &settings.dataDirectory},
                                          {"language", &settings.language},
                                          {"settingsWizardCompleted", &settings.settingsWizardCompleted},
                                      });
  if (!read) return std::unexpected(read.error());
  return settings;
}

Result<AppSettings> LoadAppSettings() { return loadLocked(); }

// Saves without the process mutex. A direct call that lands between UpdateAppSettings' load and
// its save is overwritten by that save.
Result<void> SaveAppSettings(const AppSettings& settings) {
  auto file = settingsFilePath();
  if (!file) return std::unexpected(file.error());
  auto dir = DefaultDataDirectory();
  if (!dir) return std::unexpected(dir.error());
  // The folder must exist before replaceFile, because the temporary file is created beside the
  // settings file.
  if (auto made = file::MakeDirectories(*dir); !made) return Wrap("create config dir", made.error());
  if (auto written = replaceFile(*file, EncodeAppSettings(settings)); !written) {
    return Wrap("write settings", written.error());
  }
  return {};
}

Result<void> UpdateAppSettings(const std::function<Result<void>(AppSettings&)>& change) {
  // The mutex orders cycles of this process only; another running copy can load between this load
  // and this save.
  std::lock_guard<std::mutex> lock(settingsMutex());
  auto settings = loadLocked();
  if (!settings) return std::unexpected(settings.error());
  // A failing change returns its own error unchanged, and nothing is saved.
  if (auto changed = change(*settings); !changed) return changed;
  return SaveAppSettings(*settings);
}

Result<std::string> expandHomePath(std::string_view input) {
  if (auto checked = path::CheckNoNul(input); !checked) return std::unexpected(checked.error());
  const std::string_view trimmed = text::Trim(input);
  if (trimmed.empty()) return Fail("path is empty");
  // Only a bare "~" or a "~/" prefix expands. "~other/x" is kept as written and later made
  // absolute against the working folder.
  if (trimmed == "~" || trimmed.starts_with("~/")) {
    auto home = homeDirectory();
    if (!home) return Wrap("user home", home.error());
    if (trimmed == "~") return *home;
    return path::Join(*home, trimmed.substr(2));
  }
  return std::string(trimmed);
}

Result<ResolvedDirectory> ResolveDataDirectory() {
  auto settings = LoadAppSettings();
  if (!settings) return std::unexpected(settings.error());
  // A stored value that is blank or only whitespace counts as no custom folder.
  if (text::IsBlank(settings->dataDirectory)) {
    auto dir = DefaultDataDirectory();
    if (!dir) return std::unexpected(dir.error());
    return ResolvedDirectory{std::move(*dir), false};
  }
  // A stored value is expanded and made absolute on every resolve, so a hand-written relative
  // value follows the current working folder.
  auto expanded = expandHomePath(settings->dataDirectory);
  if (!expanded) return std::unexpected(expanded.error());
  auto absolute = path::Absolute(*expanded);
  if (!absolute) return Wrap("absolute data path", absolute.error());
  return ResolvedDirectory{std::move(*absolute), true};
}

Result<void> PrepareDataDirectory(const std::string& absolute) {
  struct stat st {};
  // stat follows links, so a link to a folder counts as a folder.
  if (stat(absolute.c_str(), &st) != 0) {
    const int err = errno;
    if (err != ENOENT) return Wrap("stat data dir", ErrnoError("stat", absolute, err));
    if (auto made = file::MakeDirectories(absolute); !made) return Wrap("create data dir", made.error());
    return {};
  }
  // An existing non-folder is left untouched, and the call fails.
  if (!S_ISDIR(st.st_mode)) return Fail("data path is not a directory");
  return {};
}

Result<std::string> ValidateAndPrepareDataDirectory(std::string_view input) {
  auto expanded = expandHomePath(input);
  if (!expanded) return expanded;
  auto absolute = path::Absolute(*expanded);
  if (!absolute) return Wrap("absolute path", absolute.error());
  if (auto prepared = PrepareDataDirectory(*absolute); !prepared) return std::unexpected(prepared.error());
  return absolute;
}

Result<StorageInfo> StorageInfoFor(ResolvedDirectory dir) {
  auto defaultDir = DefaultDataDirectory();
  if (!defaultDir) return std::unexpected(defaultDir.error());
  auto file = settingsFilePath();
  if (!file) return std::unexpected(file.error());
  StorageInfo info;
  // The database path is built before dir.path is moved out on the next line; swapping these two
  // lines would join against an emptied string.
  info.databasePath = path::Join(dir.path, kDatabaseFile);
  info.dataDirectory = std::move(dir.path);
  info.defaultDataDirectory = std::move(*defaultDir);
  info.settingsPath = std::move(*file);
  info.isCustom = dir.isCustom;
  return info;
}

Result<StorageInfo> BuildStorageInfo() {
  auto resolved = ResolveDataDirectory();
  if (!resolved) return std::unexpected(resolved.error());
  return StorageInfoFor(std::move(*resolved));
}

Result<StorageInfo> SetDataDirectoryOverride(std::string_view input) {
  // The folder is checked and created before the settings are loaded, so it can exist even when
  // the update below then fails.
  auto dir = ValidateAndPrepareDataDirectory(input);
  if (!dir) return std::unexpected(dir.error());
  auto defaultDir = DefaultDataDirectory();
  if (!defaultDir) return std::unexpected(defaultDir.error());
  // The comparison is textual: "~/.config/quillmere" expands to the default and is stored as no
  // key, while another spelling of the same folder counts as custom.
  const bool isCustom = *dir != *defaultDir;
  auto updated = UpdateAppSettings([&](AppSettings& settings) -> Result<void> {
    // An empty string is left out by the encoder, so the key disappears from the file.
    settings.dataDirectory = isCustom ? *dir : std::string();
    return {};
  });
  if (!updated) return std::unexpected(updated.error());
  // The result describes the folder validated here; the settings file is not read again.
  return StorageInfoFor({std::move(*dir), isCustom});
}

Result<StorageInfo> ClearDataDirectoryOverride() {
  // The save always happens even when nothing changes, so a first call creates the folder and a
  // "{}" file.
  auto updated = UpdateAppSettings([](AppSettings& settings) -> Result<void> {
    settings.dataDirectory.clear();
    return {};
  });
  if (!updated) return std::unexpected(updated.error());
  auto defaultDir = DefaultDataDirectory();
  if (!defaultDir) return std::unexpected(defaultDir.error());
  return StorageInfoFor({std::move(*defaultDir), false});
}

}  // namespace quillmere::notes
