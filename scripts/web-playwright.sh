#!/usr/bin/env bash
# Installs playwright-core into host/web/tests/node_modules from its lock
# file, once; the browser test and bench/web/run.sh call it. The lock lets
# runs side by side share one install; npm ci fills node_modules bit by
# bit, so the mark says it finished.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tests="$root/host/web/tests"
(
  flock 9
  if [ ! -e "$tests/node_modules/.installed" ]; then
    (cd "$tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
    touch "$tests/node_modules/.installed"
  fi
) 9>"$tests/.install-lock"
