#pragma once

// Whole-file reads and writes and folder creation, with errors worded as
// "op path: cause".

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace quillmere::file {

// Closes a descriptor at the end of its scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  void reset();

 private:
  int fd_;
};

// The whole file, read with one allocation of its size. Only a regular file
// (after following links) is read: a folder fails as "read <path>: is a
// directory", anything else (a pipe, a device) as "read <path>: not a regular
// file", before a byte is read. On failure, *err (when given) receives the
// errno value.
Result<std::string> ReadAll(const std::string& path, int* err = nullptr);

// Fails with "<path>: not a regular file" when what path names (links
// followed) is neither a regular file nor a folder: a FIFO, a socket, a
// device. Nothing there, or a folder, passes; nothing is opened.
Result<void> CheckNotSpecial(const std::string& path);

// Asked about the opened file before anything is truncated.
using OpenedFileCheck = std::function<Result<void>(const struct stat& opened)>;

// Creates or truncates path (new files get mode before the umask) and
// writes data. Only a regular file (links followed) is written: anything
// else but a folder fails at once with "<path>: not a regular file" and is
// left as it was, and so does a file that check refuses, with its error.
Result<void> WriteAll(const std::string& path, std::string_view data, mode_t mode,
                      const OpenedFileCheck& check = nullptr);

// The path that path leads to: absolute, its folder's links resolved and
// its own links followed, also where the last one leads to nothing yet. A
// folder that does not exist is taken as it is written. Fails only when a
// relative path meets an unknown working folder.
Result<std::string> FollowLinks(const std::string& path);

// Writes data to an open descriptor, retrying short writes.
Result<void> WriteFd(int fd, std::string_view data, const std::string& path);

// Creates dir and every missing parent with mode 0700; an existing folder,
// also one made meanwhile by someone else, is success.
Result<void> MakeDirectories(const std::string& dir);

struct Entry {
  std::string name;
  bool isDir = false;
};

// The entries of a folder, without "." and "..", in byte order of names.
Result<std::vector<Entry>> ListDirectory(const std::string& dir);

}  // namespace quillmere::file
