#pragma once

// Timing for the benchmarks: the wall time of one call and the median of
// many.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace quillmere::bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsOf(const std::function<void()>& fn) {
  const auto began = Clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t mid = v.size() / 2;
  return v.size() % 2 == 1 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

}  // namespace quillmere::bench
