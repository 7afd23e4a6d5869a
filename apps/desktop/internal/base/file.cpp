/*
 * Wraps POSIX file calls: reading and writing whole files without blocking on FIFOs or devices,
 * creating folder chains, listing folders by name, and resolving symlinks in the last path
 * component by hand. Failures return Result errors worded "op path: cause".
 */
#include "base/file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/path.hpp"

namespace quillmere::file {

void Fd::reset() {
  // Closing is skipped below zero, so reset may be called on a handle that is empty or already
  // reset.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

Result<std::string> ReadAll(const std::string& path, int* err) {
  auto fail = [&](std::string_view op, int e) {
    // Also hands the raw errno to callers that pass err, besides the worded error.
    if (err != nullptr) *err = e;
    return std::unexpected(ErrnoError(op, path, e));
  };
  // Opening a pipe without O_NONBLOCK waits for a writer; the type is known
  // only once the file is open.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail("open", errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int e = errno;
    close(fd);
    return fail("stat", e);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    // A folder gets the usual "is a directory" wording; other special files get their own text and
    // EINVAL.
    if (S_ISDIR(st.st_mode)) return fail("read", EISDIR);
    if (err != nullptr) *err = EINVAL;
    return std::unexpected(Error("read " + path + ": not a regular file"));
  }
  std::string content;
  // The extra byte leaves room after a file of the stated size, so the next read returns 0 without
  // growing the buffer.
  content.reserve(static_cast<std::size_t>(st.st_size) + 1);
  for (;;) {
    // When the buffer is full it doubles plus 4096, so a file that grows during the read, or
    // reports size 0, is still read whole.
    if (content.size() == content.capacity()) content.reserve(content.capacity() * 2 + 4096);
    const std::size_t room = content.capacity() - content.size();
    const std::size_t old = content.size();
    // Grow into the reserved room without a second copy of the data.
    content.resize(old + room);
    const ssize_t n = read(fd, content.data() + old, room);
    if (n < 0) {
      const int e = errno;
      // Cuts the unfilled tail before a retry or a failure, so content holds only bytes that were
      // read.
      content.resize(old);
      if (e == EINTR) continue;
      close(fd);
      return fail("read", e);
    }
    content.resize(old + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  close(fd);
  return content;
}

Result<void> WriteFd(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ErrnoError("write", path, errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

namespace {

std::unexpected<Error> notRegular(const std::string& path) {
  return std::unexpected(Error(path + ": not a regular file"));
}

// The folder with its links resolved, or nothing when it cannot be.
std::optional<std::string> realFolder(const std::string& dir) {
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(dir.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

}  // namespace

Result<void> CheckNotSpecial(const std::string& path) {
  // A FIFO, a socket or a device is refused without being opened: opening a
  // FIFO to write waits for a reader, and a device may act on the opening.
  struct stat st {};
  // A path that stat cannot reach passes here; the open then creates it or reports its own error.
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return notRegular(path);
  return {};
}

Result<void> WriteAll(const std::string& path, std::string_view data, mode_t mode, const OpenedFileCheck& check) {
  if (auto checked = CheckNotSpecial(path); !checked) return checked;
  // Should one take the file's place meanwhile, the opening still does not
  // wait, and nothing is truncated before the type is known.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    const int err = errno;
    if (err == ENXIO) return notRegular(path);  // a FIFO without reader, or a socket
    return std::unexpected(ErrnoError("open", path, err));
  }
  Result<void> written;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    written = std::unexpected(ErrnoError("stat", path, errno));
  } else if (!S_ISREG(st.st_mode)) {
    written = notRegular(path);
  } else if (check) {
    written = check(st);
  }
  // Truncation waits until the type and the caller's check pass, so a refused file keeps its
  // content.
  if (written && ftruncate(fd, 0) != 0) {
    written = std::unexpected(ErrnoError("truncate", path, errno));
  } else if (written) {
    written = WriteFd(fd, data, path);
  }
  // A close error is reported only when nothing failed earlier, which keeps the first cause.
  if (close(fd) != 0 && written) return std::unexpected(ErrnoError("close", path, errno));
  return written;
}

Result<void> MakeDirectories(const std::string& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(ErrnoError("mkdir", dir, ENOTDIR));
  }
  const std::string parent = path::Dir(dir);
  // Parents are made first, stopping at the root or at "." for a relative path.
  if (parent != dir && parent != "." && parent != "/") {
    if (auto made = MakeDirectories(parent); !made) return made;
  }
  if (mkdir(dir.c_str(), 0700) != 0) {
    const int err = errno;
    // Another process may create the folder between stat and mkdir, and an existing folder then
    // counts as success.
    if (err == EEXIST && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return std::unexpected(ErrnoError("mkdir", dir, err));
  }
  return {};
}

Result<std::vector<Entry>> ListDirectory(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return std::unexpected(ErrnoError("open", dir, errno));
  std::vector<Entry> entries;
  // readdir returns null both at the end and on error, and errno set to 0 beforehand tells them
  // apart.
  errno = 0;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    bool isDir = e->d_type == DT_DIR;
    // When the entry carries no type, fstatat decides without following links, so a link to a
    // folder is not counted as a folder.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      isDir = fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({std::string(name), isDir});
  }
  const int err = errno;
  closedir(d);
  if (err != 0) return std::unexpected(ErrnoError("readdirent", dir, err));
  // Sorted by name, because readdir gives no fixed order.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

Result<std::string> FollowLinks(const std::string& path) {
  std::string current = path;
  if (!path::IsAbsolute(current)) {
    auto cwd = path::Absolute(".");
    if (!cwd) return cwd;
    current = *cwd + "/" + current;
  }
  // As many links as the system itself follows in one lookup.
  for (int links = 0; links <= 40; ++links) {
    while (current.size() > 1 && current.back() == '/') current.pop_back();
    const std::size_t slash = current.rfind('/');
    const std::string name = current.substr(slash + 1);
    // A last name of "." or ".." is resolved whole, or only cleaned when it cannot be resolved.
    if (name.empty() || name == "." || name == "..") return realFolder(current).value_or(path::Clean(current));
    const auto folder = realFolder(slash == 0 ? "/" : current.substr(0, slash));
    if (!folder) return path::Clean(current);
    const std::string resolved = path::Join(*folder, name);
    std::error_code notLink;
    const std::filesystem::path target = std::filesystem::read_symlink(resolved, notLink);
    // The name is not a link, or does not exist, so the resolved path is the answer.
    if (notLink) return resolved;
    // A relative target is read against the link's resolved folder, and the next round resolves it
    // again.
    current = target.is_absolute() ? target.string() : *folder + "/" + target.string();
  }
  return path::Clean(current);
}

}  // namespace quillmere::file
