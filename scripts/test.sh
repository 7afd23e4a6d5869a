#!/usr/bin/env bash
# Builds quillmere and runs every test: the page's tests, the C++ tests
# (also under AddressSanitizer and UndefinedBehaviorSanitizer) and the
# end-to-end test of the real executable.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

scripts/install-deps.sh

echo "== front end"
(
  cd apps/desktop/frontend
  npm ci --no-audit --no-fund --loglevel=error
  npm test
)

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

echo "== build with sanitizers"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLMERE_SANITIZE=ON \
  -DQUILLMERE_WINDOW=OFF -DQUILLMERE_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j "$jobs"

echo "== C++ tests under sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

if [[ -x scripts/e2e.sh ]]; then
  echo "== end-to-end"
  scripts/e2e.sh "$root/build/bin/quillmere"
fi

# Only that the window benchmark runs: small stores, a few keys, no targets.
echo "== window benchmark, smoke run"
build/bin/window_benchmark --app build/bin/quillmere --smoke >build/window-benchmark-smoke.log 2>&1 || {
  cat build/window-benchmark-smoke.log >&2
  exit 1
}
echo "window benchmark: runs"

echo "== C++ tests"
ctest --test-dir build --output-on-failure -j "$jobs"
