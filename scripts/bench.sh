#!/usr/bin/env bash
# Builds quillmere in Release and runs a benchmark. Exits with status 1 when
# a target is missed.
#
#   scripts/bench.sh [list] [NOTE COUNTS...] [--skip-literal]
#
# the notes list, then the save and list of one large body: without note
# counts it measures 1,000, 10,000 and 100,000 notes; about twelve minutes and
# 3 GB of room under TMPDIR (else /tmp).
#
#   scripts/bench.sh export [--skip-literal]
#
# the export documents (about a minute), and
#
#   scripts/bench.sh pdf [ROUNDS]
#
# the PDF export (7 rounds by default, about six minutes), and
#
#   scripts/bench.sh window [--rounds N] [--shots DIR] [--smoke] [--big-note] [--memory] [--transports]
#
# the real window under a virtual display of its own, driven through XTest:
# start to the first row, key to paint, Ctrl+Q, a 5 MB note and the web
# process's memory on stores of 1,000 and 100,000 notes (about a quarter of
# an hour; 1 GB of room under TMPDIR). --shots keeps screenshots (PPM).
# --transports also runs the other transports of long answers beside the
# kept one.
# --big-note runs only the 5 MB note, with the saver and detached (about
# five minutes). And
#
#   scripts/bench.sh scroll [NOTES] [ROUNDS]
#
# the notes list scrolled with the mouse wheel in the window, on a virtual
# display, beside a build that glides at every wheel step (about ten
# minutes).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

if [[ "${1:-}" == window ]]; then
  shift
  cmake -S . -B build-bench-window -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_WINDOW=ON \
    -DQUILLMERE_BENCHMARKS=ON >/dev/null
  # The other transports of long answers only when asked for.
  candidates=()
  if [[ " $* " == *" --transports "* ]]; then
    candidates=(message message_ascii scheme scheme_ascii slices)
    args=()
    for a in "$@"; do [[ $a == --transports ]] || args+=("$a"); done
    set -- "${args[@]}"
  fi
  targets=(quillmere window_benchmark quillmere-saver-detached)
  for c in "${candidates[@]}"; do targets+=("quillmere-answers-$c"); done
  if ! cmake --build build-bench-window --target "${targets[@]}" -j "$(nproc)" >build-bench-window/build.log 2>&1; then
    cat build-bench-window/build.log >&2
    exit 1
  fi
  bin=build-bench-window/bin
  args=(--app "$bin/quillmere" --detached "$bin/quillmere-saver-detached")
  for c in "${candidates[@]}"; do args+=(--candidate "$c=$bin/quillmere-answers-$c"); done
  exec "$bin/window_benchmark" "${args[@]}" "$@"
elif [[ "${1:-}" == scroll ]]; then
  shift
  cmake -S . -B build-bench-window -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_WINDOW=ON \
    -DQUILLMERE_BENCHMARKS=ON >/dev/null
  if ! cmake --build build-bench-window --target quillmere quillmere-smooth-scrolling quillmere-driver -j "$(nproc)" \
    >build-bench-window/build.log 2>&1; then
    cat build-bench-window/build.log >&2
    exit 1
  fi
  exec bench/scroll_benchmark.sh --candidate smooth=build-bench-window/bin/quillmere-smooth-scrolling \
    build-bench-window/bin/quillmere "$@"
fi
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_WINDOW=OFF \
  -DQUILLMERE_BENCHMARKS=ON >/dev/null

which=list
if [[ "${1:-}" == list || "${1:-}" == export || "${1:-}" == pdf ]]; then
  which=$1
  shift
fi
targets=("${which}_benchmark")
[[ $which == list ]] && targets+=(large_body_benchmark)

# The build's log is shown only when it fails.
if ! cmake --build build-bench --target "${targets[@]}" -j "$(nproc)" >build-bench/build.log 2>&1; then
  cat build-bench/build.log >&2
  exit 1
fi
if [[ $which != list ]]; then
  exec "build-bench/bin/${which}_benchmark" "$@"
fi
status=0
build-bench/bin/list_benchmark "$@" || status=$?
echo
build-bench/bin/large_body_benchmark || status=$?
exit "$status"
