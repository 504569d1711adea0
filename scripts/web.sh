#!/usr/bin/env bash
# Builds the browser edition with Debian's emscripten (preset "web", into
# build-web/site) and serves it on http://127.0.0.1:PORT/ (8042 unless
# given) until Ctrl-C.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=${1:-8042}
bash "$root/scripts/setup.sh" web
bash "$root/scripts/web-build.sh"
exec node "$root/host/web/serve.mjs" "$root/build-web/site" "$port"
