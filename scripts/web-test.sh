#!/usr/bin/env bash
# The browser test (CTest: BrowserEdition): builds the site, installs
# playwright-core from its lock file on first use, and runs
# host/web/tests/browser-test.mjs in Debian's headless chromium against
# PCSIM. Exit status 77 (skipped) when emscripten, chromium or npm is
# missing, with the reason.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pcsim=${1:?usage: web-test.sh PCSIM}
tests="$root/host/web/tests"
skip() {
  echo "SKIPPED: $1"
  exit 77
}
command -v emcc >/dev/null 2>&1 || skip "emscripten is not installed (apt-get install emscripten)"
[ -x /usr/bin/chromium ] || skip "chromium is not installed (apt-get install chromium)"
command -v npm >/dev/null 2>&1 || skip "npm is not installed"
bash "$root/scripts/web-build.sh"
bash "$root/scripts/web-playwright.sh"
exec node "$tests/browser-test.mjs" --site "$root/build-web/site" --pcsim "$pcsim" \
  --screenshot "$root/build-web/browser-test.png"
