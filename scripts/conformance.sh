#!/usr/bin/env bash
# Runs the six DOS keyboard programs in each installed emulator (or in those
# named) and writes the conformance matrix: build-dos/emulator-matrix/
# matrix.md, matrix.json and matrix.html (one page, a colour per result).
#   bash scripts/conformance.sh [EMULATOR...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j"$jobs" --target pcsim
cmake -S "$root" -B "$root/build-dos" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/dos/toolchain.cmake" \
  -DKIT_HOST_BUILD_DIR="$root/build" >/dev/null
cmake --build "$root/build-dos" -j"$jobs"
exec python3 "$root/emulators/matrix.py" --dos "$root/build-dos" --linux "$root/build" \
  --out "$root/build-dos/emulator-matrix" "$@"
