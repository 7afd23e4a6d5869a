#!/usr/bin/env bash
# Builds quillmere in Release and runs the notes-list benchmark. Arguments go
# to the benchmark (note counts, --skip-literal); without them it measures
# 1,000, 10,000 and 100,000 notes, which takes about seven minutes and 3 GB
# of room under TMPDIR (else /tmp).
#
#   scripts/bench.sh export [--skip-literal]
#
# runs the export documents' benchmark instead (about a minute), and
#
#   scripts/bench.sh pdf [ROUNDS]
#
# the PDF export's (7 rounds by default, about four minutes).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_WINDOW=OFF \
  -DQUILLMERE_BENCHMARKS=ON >/dev/null
# The build's log is shown only when it fails.
benchmark=list_benchmark
if [[ "${1:-}" == export || "${1:-}" == pdf ]]; then
  benchmark=$1_benchmark
  shift
fi
if ! cmake --build build-bench --target "$benchmark" -j "$(nproc)" >build-bench/build.log 2>&1; then
  cat build-bench/build.log >&2
  exit 1
fi
exec "build-bench/bin/$benchmark" "$@"
