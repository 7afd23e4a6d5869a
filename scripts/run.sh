#!/usr/bin/env bash
# Builds quillmere and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [[ -x build/bin/quillmere ]]; then
  exec build/bin/quillmere
fi
exec build/bin/quillmere-driver
