/*
 * Creates and removes test folders, swaps environment variables for a scope, and reads and writes
 * whole files. TempDir makes its folder with mkdtemp under TMPDIR, or /tmp when TMPDIR is unset or
 * empty. On destruction it gives every folder owner permissions again before removing the tree.
 * TempHome declares its folder before its two ScopedEnv members, so the folder exists when HOME is
 * pointed at it and is removed only after both variables are restored.
 */
#include "testing/temp_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quillmere::testing {

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quillmere-test-XXXXXX";
  // mkdtemp overwrites the trailing XXXXXX in place, so tmpl holds the created path afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make folders that a test locked writable again so they can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The chmod runs before increment descends into the folder, so a folder left without read or
    // search permission can still be listed.
    if (it->is_directory(ec)) chmod(it->path().c_str(), 0700);
  }
  // Errors go into ec, so the destructor never throws, even when removal fails.
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  // old_ stays empty for an unset variable, so the destructor unsets it again rather than setting
  // it to "".
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

TempHome::TempHome() : homeEnv_("HOME", home_.path()), xdgEnv_("XDG_CONFIG_HOME", std::nullopt) {}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

int FileMode(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  // Keeps the permission, setuid, setgid and sticky bits and drops the file type: a regular file's
  // mode 0100644 gives 0644.
  return static_cast<int>(st.st_mode & 07777);
}

}  // namespace quillmere::testing
