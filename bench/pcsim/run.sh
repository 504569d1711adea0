#!/bin/sh
# Times scripted runs of the six keyboard programs on the simulated PC/AT and
# prints, for each, the virtual time it spans and the real time it takes
# (the best of three runs). Builds nothing: give it a build directory that
# holds host/pcsim.
#
#   bench/pcsim/run.sh BUILD_DIR
#
# The longest runs are Scanmon with ten minutes of typing (a key tapped
# every 150 ms, a key held for two seconds every half minute, then Esc) and
# Xlattest with a key held for ten minutes: 600 million status reads while
# it waits for Esc. Their Esc comes at 600 s, so they run with a time limit
# of 601 s, past pcsim's default of 600 s, and end as they mean to.
set -eu

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
pcsim=$1/host/pcsim
if [ ! -x "$pcsim" ]; then
  echo "$0: no pcsim executable at $pcsim (build the project first)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# Ten minutes of typing for Scanmon: letters in turn, one tap each 150 ms,
# and at every whole half minute a key held for 2 s instead.
awk 'BEGIN {
  split("A S D F G H J K L Q W E R T Y U I O P Z X C V B N M", keys, " ")
  n = 0
  for (t = 500; t < 600000; t += 150) {
    if (t % 30000 < 150 && t > 1000) {
      printf "at %dms hold Space for 2s\n", t
      t += 2100
      continue
    }
    printf "at %dms tap %s\n", t, keys[n % 26 + 1]
    n++
  }
  printf "at 600s tap Esc\n"
}' > "$work/typing.script"

printf 'at 100ms hold A for 2s\nat 3s tap Esc\n' > "$work/xlattest.script"
printf 'at 100ms hold A for 600s\nat 600.2s tap Esc\n' > "$work/xlattest-600s.script"
: > "$work/empty.script"

now_ns() { date +%s%N; }

# bench NAME SCRIPT PROGRAM [ARG...]: one line of the table.
bench() {
  name=$1
  script=$2
  shift 2
  best_ns=
  for round in 1 2 3; do
    start_ns=$(now_ns)
    status=0
    "$pcsim" --state --script "$script" "$@" > "$work/out" 2> "$work/err" || status=$?
    end_ns=$(now_ns)
    elapsed_ns=$((end_ns - start_ns))
    if [ -z "$best_ns" ] || [ "$elapsed_ns" -lt "$best_ns" ]; then best_ns=$elapsed_ns; fi
  done
  virtual_ms=$(sed -n 's/^virtual time: \([0-9]*\) ms$/\1/p' "$work/err")
  lines=$(wc -l < "$work/out")
  awk -v name="$name" -v virtual_ms="${virtual_ms:-0}" -v real_ns="$best_ns" \
      -v status="$status" -v lines="$lines" 'BEGIN {
    real_ms = real_ns / 1e6
    ratio = real_ms > 0 ? virtual_ms / real_ms : 0
    printf "%-28s %12d %10.1f %12.0f %6d %7d\n", name, virtual_ms, real_ms, ratio, status, lines
  }'
}

printf "%-28s %12s %10s %12s %6s %7s\n" "run" "virtual ms" "real ms" "virt/real" "status" "lines"
bench "scanmon, 10 min typing" "$work/typing.script" --time-limit 601s scanmon
bench "scanmon -T, 10 min typing" "$work/typing.script" --time-limit 601s scanmon -T
bench "tastkenn" "$work/empty.script" tastkenn
bench "xlattest, held key" "$work/xlattest.script" xlattest
bench "xlattest, key held 600 s" "$work/xlattest-600s.script" --time-limit 601s xlattest
bench "ctltest" "$work/empty.script" ctltest
bench "setprobe" "$work/empty.script" setprobe
bench "erwtest" "$work/empty.script" erwtest
bench "xlattest, no key (hangs)" "$work/empty.script" xlattest
