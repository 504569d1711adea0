#!/usr/bin/env bash
# Builds everything and shows the main jobs: vemo on the bundled example
# (listing, then its report vemo.err), one keyboard diagnostic, ctltest,
# run on the simulated PC/AT, and the DOS programs with their floppy image.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIT_WERROR=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/sample.c" "$work/"
echo "== vemo sample.c: the listing =="
(cd "$work" && "$root/build/checker/vemo" sample.c) | tr -d '\r'
echo "== vemo.err =="
tr -d '\r' <"$work/vemo.err"
echo "== ctltest on the simulated PC/AT (pcsim --state) =="
"$root/build/host/pcsim" --state ctltest
echo "== the DOS programs (build-dos/dist/) =="
cmake -S "$root" -B "$root/build-dos" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/dos/toolchain.cmake" >/dev/null
cmake --build "$root/build-dos" -j"$(nproc)" --target all dist >/dev/null
ls -l "$root/build-dos/dist"
