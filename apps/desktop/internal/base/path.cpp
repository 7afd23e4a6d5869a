/*
 * Lexical path handling with "/" as the only separator. Clean normalises a path without touching
 * the file system, and Join, Dir and Absolute pass their results through it.
 */
#include "base/path.hpp"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace quillmere::path {

std::string Clean(std::string_view p) {
  if (p.empty()) return ".";
  const bool rooted = p.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t dotdots = 0;  // leading ".." of a relative path
  std::size_t pos = 0;
  // The loop runs until pos passes the size, so the part after the last slash is visited even when
  // it is empty; "a/" yields "a" and then "".
  while (pos <= p.size()) {
    std::size_t end = p.find('/', pos);
    if (end == std::string_view::npos) end = p.size();
    const std::string_view part = p.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Only elements above the kept ".." may be popped, so "a/../../b" pops "a", keeps "..", and
      // gives "../b". In a rooted path a ".." at the root is dropped, so "/a/../.." gives "/".
      if (parts.size() > dotdots) {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
        ++dotdots;
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  if (rooted) out.push_back('/');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(parts[i]);
  }
  if (out.empty()) return ".";
  return out;
}

std::string Join(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return Clean(b);
  if (b.empty()) return Clean(a);
  std::string joined;
  joined.reserve(a.size() + 1 + b.size());
  joined.append(a).push_back('/');
  joined.append(b);
  return Clean(joined);
}

Result<std::string> Absolute(std::string_view p) {
  if (IsAbsolute(p)) return Clean(p);
  std::string cwd(4096, '\0');
  // getcwd fails with ERANGE when the buffer is too short, so the buffer doubles until the path
  // fits; any other error is returned.
  while (getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) return Fail("getwd: " + ErrnoText(errno));
    cwd.resize(cwd.size() * 2);
  }
  // Cuts at the terminator getcwd wrote, dropping the unused tail of the buffer.
  cwd.resize(cwd.find('\0'));
  return Join(cwd, p);
}

std::string Dir(std::string_view p) {
  const std::size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash is kept so that a file at the root gives "/" rather than an empty string: "/a"
  // cleans "/" to "/".
  return Clean(p.substr(0, slash + 1));
}

Result<void> CheckNoNul(std::string_view p) {
  if (p.find('\0') != std::string_view::npos) return Fail("path contains a NUL byte");
  return {};
}

}  // namespace quillmere::path
