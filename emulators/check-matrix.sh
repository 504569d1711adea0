#!/usr/bin/env bash
# Runs the conformance matrix for every emulator installed here and fails
# when a cell differs from the kept matrix (expected-matrix.json).
#   bash emulators/check-matrix.sh BUILD_DOS_DIR BUILD_LINUX_DIR
# The runs' files go to BUILD_DOS_DIR/emulator-matrix/.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: bash emulators/check-matrix.sh BUILD_DOS_DIR BUILD_LINUX_DIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
out="$1/emulator-matrix"
rm -rf "$out"
exec python3 "$here/matrix.py" --dos "$1" --linux "$2" --out "$out" \
  --check "$here/expected-matrix.json"
