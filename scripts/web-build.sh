#!/usr/bin/env bash
# Builds the browser edition's site into build-web/site with Debian's
# emscripten (CMakePresets.json, preset "web"). Exit status 77 when
# emscripten is not installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v emcc >/dev/null 2>&1; then
  echo "web-build: emscripten is not installed (apt-get install emscripten)" >&2
  exit 77
fi
cd "$root"
cmake --preset web >/dev/null
cmake --build --preset web -j"${KIT_JOBS:-8}"
