#pragma once

// The file-manager actions of the storage settings on a Linux desktop. The
// path is never examined: a missing file is not reported, and the only error
// is a program that cannot be started (or a bus call that failed and whose
// fallback cannot be started). Safe from any thread; nothing is waited for
// beyond the short bus call.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace quillmere::notes {

inline constexpr std::string_view kFolderOpener = "xdg-open";
inline constexpr auto kShowItemsTimeout = std::chrono::milliseconds(3000);

// How the actions reach the desktop; tests replace either part.
struct FileManagerHooks {
  // Asks the file manager on the session bus to show the items (file URIs)
  // selected.
  std::function<Result<void>(const std::vector<std::string>& uris)> showItems;
  // Starts argv[0], found through PATH, without waiting for it.
  std::function<Result<void>(const std::vector<std::string>& argv)> launch;

  // The session bus and real processes.
  static FileManagerHooks System();
};

// org.freedesktop.FileManager1.ShowItems on the session bus, on a connection
// of its own, with an empty startup id; fails when there is no session bus,
// no file manager answers within kShowItemsTimeout or it refuses.
Result<void> ShowItemsOnSessionBus(const std::vector<std::string>& uris);

// Starts the program without waiting and without a shell: every element is
// one argument, standard input and output are /dev/null, and the child is
// left to the system, so it never becomes a zombie of this process. Fails
// only when it cannot be started, with GLib's text.
Result<void> LaunchDetached(const std::vector<std::string>& argv);

// Shows the file selected in the file manager; when the bus call fails,
// opens the folder that holds it.
Result<void> RevealInFileManager(std::string_view path, const FileManagerHooks& hooks = FileManagerHooks::System());

// Opens the folder in the file manager.
Result<void> OpenFolderInFileManager(std::string_view path,
                                     const FileManagerHooks& hooks = FileManagerHooks::System());

}  // namespace quillmere::notes
