#!/bin/sh
# Checks the harness's Python (the emulator runners, the matrix, the DOS
# tests and boot disk script that use them, and their tests) as the C++ is checked by check-format.sh: pyflakes3 for names
# unused or undefined, and black (default settings) for the layout.
# Reformat with: black emulators dos. Without both tools the check is skipped
# (status 77); scripts/setup.sh installs them.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
for tool in pyflakes3 black; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "check-python.sh: no $tool; skipped" >&2
        exit 77
    fi
done
cd "$root"
files=$(find emulators dos -name '*.py' -not -path '*/node_modules/*' | sort)
pyflakes3 $files
black --check --quiet $files
