/*
 * Starts Xvfb with posix_spawnp and learns its display number through a pipe. The server gets the
 * write end's descriptor number with -displayfd and writes the number there. When the pipe, the
 * spawn or the read fails, name_ stays empty. The destructor stops and reaps the server only when
 * pid_ is set.
 */
#include "testing/virtual_display.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace quillmere::testing {

VirtualDisplay::VirtualDisplay() {
  int fds[2];
  if (pipe(fds) != 0) return;
  // pipe() does not set close-on-exec, so the child inherits this write end under the same number.
  const std::string fd = std::to_string(fds[1]);
  std::vector<std::string> argv = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // Nothing of the caller's output is held open by the server.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const bool started = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, raw.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end so that the read below sees end-of-file if the server exits
  // without writing.
  close(fds[1]);
  if (!started) {
    // Cleared so that the destructor signals nothing.
    pid_ = 0;
    close(fds[0]);
    return;
  }
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  if (pid_ != 0) {
    kill(pid_, SIGTERM);
    // Reaping the server leaves no zombie behind the test.
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace quillmere::testing
