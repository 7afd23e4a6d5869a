#pragma once

// Test helpers: temporary folders, environment overrides, files, and results
// turned into text.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quillmere::testing {

// A fresh folder under the system's temporary folder, removed with all its
// content at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Sets (or with nullopt unsets) an environment variable for the scope. Only
// for tests, which run on one thread while they change it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// HOME and XDG_CONFIG_HOME pointed into a temporary folder: the settings file
// is then <home>/.config/quillmere/settings.json.
class TempHome {
 public:
  TempHome();
  const std::string& home() const { return home_.path(); }
  std::string defaultDataDir() const { return home_.path() + "/.config/quillmere"; }
  std::string settingsPath() const { return defaultDataDir() + "/settings.json"; }

 private:
  TempDir home_;
  ScopedEnv homeEnv_;
  ScopedEnv xdgEnv_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view content);
bool Exists(const std::string& path);
// Permission bits of a file or folder, or -1 when it does not exist.
int FileMode(const std::string& path);

// The error's text, or "" for success: assertions then read as prose.
template <typename T>
std::string ErrorText(const Result<T>& result) {
  return result ? std::string() : result.error().text();
}

}  // namespace quillmere::testing
