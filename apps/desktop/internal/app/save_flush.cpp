/*
 * Keeps the one-slot flag under the mutex; Signal notifies after unlocking, and Wait clears the
 * flag only when it takes one.
 */
#include "app/save_flush.hpp"

namespace quillmere::app {

void SaveFlushGate::Prepare() {
  std::lock_guard<std::mutex> lock(mu_);
  done_ = false;
}

void SaveFlushGate::Signal() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    done_ = true;
  }
  cv_.notify_one();
}

bool SaveFlushGate::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  if (!cv_.wait_for(lock, timeout, [&] { return done_; })) return false;
  done_ = false;
  return true;
}

}  // namespace quillmere::app
