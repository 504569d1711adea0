#!/usr/bin/env bash
# Builds everything and shows the main jobs: vemo on the bundled example
# (listing, then its report vemo.err) and one keyboard diagnostic, ctltest,
# run on the simulated PC/AT.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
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
