#pragma once

// Test helpers for what a printed PDF shows and what its printing did: the
// PDF's text and pictures (through poppler's tools), a loopback listener that
// counts the connections made to it, and the processes left running.

#include <sys/types.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quillmere::testing {

// A PNG picture of 4 by 4 pixels, in base64.
inline constexpr std::string_view kSmallPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGP4z8AARwzEcQCukw/x0F8jngAAAABJRU5ErkJggg==";

// A PNG picture of 23 by 17 pixels, a size that nothing else prints, in
// base64.
inline constexpr std::string_view kOddPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAABcAAAARCAIAAAC5EaDqAAAAGklEQVR42mM4ISdHOWIYNWXUlFFTRk2hkSkANoSNLK3t/CAAAAAASUVORK5CYII=";

// The text of a PDF, by pdftotext; "" when it cannot be read.
std::string PdfText(const std::string& pdf);

// The pictures that pdfimages lists in a PDF, as "<width>x<height>" in
// pixels (their masks left out); {"unreadable"} when it cannot be read.
std::vector<std::string> PdfPictureSizes(const std::string& pdf);

// A TCP listener on 127.0.0.1 at a free port, accepting until it goes.
class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path) const;
  int connections() const { return connections_.load(); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The processes, other than zombies, whose command line holds this argument.
std::vector<pid_t> ProcessesWithArgument(std::string_view argument);

// The processes, other than zombies, below root in the process tree.
std::vector<pid_t> Descendants(pid_t root);

// Whether the process exists and is not a zombie.
bool IsRunning(pid_t pid);

}  // namespace quillmere::testing
