#!/usr/bin/env bash
# Builds quillmere in Release and runs the benchmarks: the notes list, then
# the save and list of one large body. Arguments go to the list benchmark
# (note counts, --skip-literal); without them it measures 1,000, 10,000 and
# 100,000 notes. Everything takes about nine minutes and 3 GB of room under
# TMPDIR (else /tmp). Exits with status 1 when a target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_WINDOW=OFF \
  -DQUILLMERE_BENCHMARKS=ON >/dev/null
# The build's log is shown only when it fails.
if ! cmake --build build-bench --target list_benchmark large_body_benchmark -j "$(nproc)" \
  >build-bench/build.log 2>&1; then
  cat build-bench/build.log >&2
  exit 1
fi
status=0
build-bench/bin/list_benchmark "$@" || status=$?
echo
build-bench/bin/large_body_benchmark || status=$?
exit "$status"
