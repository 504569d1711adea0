#!/bin/sh
# Builds the browser edition's site and prints its figures (measure.mjs).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
bash "$root/scripts/web-build.sh" >/dev/null
bash "$root/scripts/web-playwright.sh"
exec node "$root/bench/web/measure.mjs" "$root/build-web/site"
