#!/bin/sh
# Throughput of vemo against a reference reader that only reads the same file
# with fgets into a 200-byte buffer and counts lines.
#
#   bench/vemo/run.sh BUILD_DIR [RUNS]
#
# The corpus is every header under /usr/include concatenated into one file;
# where that gives less than a megabyte, the project's own sources repeated
# stand in. vemo's listing goes to /dev/null, its report to a temporary
# folder. Each program runs RUNS times (default 5) on a warm page cache and
# its best time counts. Prints both figures in MB/s (10^6 bytes per second),
# their ratio (goal: vemo at least half the reference), and wc -l.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [RUNS]" >&2
    exit 2
fi
build_dir=$(cd "$1" && pwd)
runs=${2:-5}
vemo="$build_dir/checker/vemo"
reader="$build_dir/bench/vemo/vemo_reference_reader"
for program in "$vemo" "$reader"; do
    if [ ! -x "$program" ]; then
        echo "run.sh: $program not built" >&2
        exit 2
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus="$work/corpus.h"

if [ -d /usr/include ]; then
    find /usr/include -name '*.h' -type f -print0 | sort -z | xargs -0 cat > "$corpus" 2>/dev/null || true
    source_note="all headers under /usr/include"
fi
if [ ! -s "$corpus" ] || [ "$(wc -c < "$corpus")" -lt 1000000 ]; then
    here=$(cd "$(dirname "$0")/../.." && pwd)
    : > "$corpus"
    while [ "$(wc -c < "$corpus")" -lt 20000000 ]; do
        find "$here/checker" -name '*.cpp' -o -name '*.h' | sort | xargs cat >> "$corpus"
    done
    source_note="the project's own sources, repeated (no usable /usr/include)"
fi
bytes=$(wc -c < "$corpus")
lines=$(wc -l < "$corpus")
cat "$corpus" > /dev/null

# best_seconds COMMAND...: the shortest wall time of RUNS runs.
best_seconds() {
    best=""
    run=0
    while [ $run -lt "$runs" ]; do
        start=$(date +%s%N)
        "$@" > /dev/null
        stop=$(date +%s%N)
        elapsed=$((stop - start))
        if [ -z "$best" ] || [ $elapsed -lt "$best" ]; then
            best=$elapsed
        fi
        run=$((run + 1))
    done
    awk -v ns="$best" 'BEGIN { printf "%.4f", ns / 1e9 }'
}

run_vemo() {
    (cd "$work" && "$vemo" "$corpus")
}

reader_seconds=$(best_seconds "$reader" "$corpus")
vemo_seconds=$(best_seconds run_vemo)
reader_counts=$("$reader" "$corpus")

echo "corpus:           $bytes bytes, $source_note"
echo "wc -l:            $lines"
echo "reference reader: $reader_counts"
awk -v bytes="$bytes" -v reader="$reader_seconds" -v vemo="$vemo_seconds" 'BEGIN {
    reader_rate = bytes / reader / 1e6
    vemo_rate = bytes / vemo / 1e6
    printf "reference reader: %8.1f MB/s  (%.4f s, fgets into 200 bytes, lines counted)\n", reader_rate, reader
    printf "vemo:             %8.1f MB/s  (%.4f s, listing to /dev/null)\n", vemo_rate, vemo
    printf "ratio vemo/reference: %.2f  (goal: at least 0.50)\n", vemo_rate / reader_rate
}'
