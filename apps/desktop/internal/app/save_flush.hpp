#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quillmere::app {

// A one-slot signal between the close handshake, which waits, and the page's
// answer, which posts. Safe from any thread; only Wait blocks.
class SaveFlushGate {
 public:
  // Drops a pending signal, if any.
  void Prepare();
  // Posts a signal; a second pending one is dropped.
  void Signal();
  // Takes a signal as soon as one is in the slot (also one posted before the
  // wait began) and returns true; returns false when the time-out passes
  // first, leaving the slot untouched.
  bool Wait(std::chrono::milliseconds timeout);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;  // Guarded by mu_.
};

}  // namespace quillmere::app
