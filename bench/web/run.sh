#!/bin/sh
# Builds the browser edition's site and prints its figures (measure.mjs).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
bash "$root/scripts/web-build.sh" >/dev/null
if [ ! -e "$root/host/web/tests/node_modules/.installed" ]; then
  (cd "$root/host/web/tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  touch "$root/host/web/tests/node_modules/.installed"
fi
exec node "$root/bench/web/measure.mjs" "$root/build-web/site"
