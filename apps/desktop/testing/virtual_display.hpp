#pragma once

// A virtual X server (Xvfb) on a display number of its own, for tests and
// benchmarks that run the window.

#include <sys/types.h>

#include <string>

namespace quillmere::testing {

class VirtualDisplay {
 public:
  // Starts the server; it picks a free number itself, so runs started at the
  // same moment never share one.
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":<number>"; empty when the server did not start.
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = 0;
  std::string name_;
};

}  // namespace quillmere::testing
