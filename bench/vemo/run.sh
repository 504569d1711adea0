#!/bin/sh
# Throughput of vemo against a reference reader that only reads the same file
# with fgets into a 200-byte buffer and counts lines.
#
#   bench/vemo/run.sh BUILD_DIR [RUNS]
#
# Two corpora: every header under /usr/include concatenated into one file
# (where that gives less than a megabyte, the project's own sources repeated
# stand in), and the same bytes with every line feed taken out, cut to 100 MB
# at most: one line that the reader and vemo both take in pieces of 199 bytes.
# vemo's listing goes to /dev/null, its report to a temporary folder.
#
# The two programs take turns, RUNS rounds (default 7) on a warm page cache,
# so that a change in the machine's load falls on both alike. With
# BENCH_CPU=N both run pinned to CPU N (taskset). For each program the
# script prints its best and its worst round in MB/s (10^6 bytes per
# second), and the ratio of the best figures, with the lowest, highest and
# median ratio of the two in one round (the median moves least with the
# machine's load). The goal on the corpus: vemo at least as fast as the
# reference. The one line has a goal of its own: vemo's time grows with the
# bytes alone, however they fall into lines, so its best figure there is at
# least its best on the corpus. The reader takes the one line faster than
# the corpus, as each of its reads finds no line feed and copies 199 bytes,
# so the ratio against the reader is printed there but is not the goal.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [RUNS]" >&2
    exit 2
fi
build_dir=$(cd "$1" && pwd)
runs=${2:-7}
vemo="$build_dir/checker/vemo"
reader="$build_dir/bench/vemo/vemo_reference_reader"
for program in "$vemo" "$reader"; do
    if [ ! -x "$program" ]; then
        echo "run.sh: $program not built" >&2
        exit 2
    fi
done
pin=""
if [ -n "${BENCH_CPU:-}" ]; then
    pin="taskset -c $BENCH_CPU"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus="$work/corpus.h"
one_line="$work/one-line.h"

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
tr -d '\n' < "$corpus" | head -c 100000000 > "$one_line"

# nanoseconds COMMAND...: the wall time of one run.
nanoseconds() {
    start=$(date +%s%N)
    "$@" > /dev/null
    stop=$(date +%s%N)
    echo $((stop - start))
}

# measure NAME FILE NOTE GOAL: RUNS rounds of the reader and vemo in turn on
# FILE. With GOAL "reader" the ratio against the reader is the goal; with
# GOAL "corpus" vemo's best figure against its best on the corpus (kept in
# $work/corpus-best by the corpus's measurement).
measure() {
    name=$1
    file=$2
    note=$3
    goal=$4
    bytes=$(wc -c < "$file")
    lines=$(wc -l < "$file")
    cat "$file" > /dev/null
    times="$work/times"
    : > "$times"
    round=0
    while [ $round -lt "$runs" ]; do
        reader_ns=$(nanoseconds $pin "$reader" "$file")
        vemo_ns=$(cd "$work" && nanoseconds $pin "$vemo" "$file")
        echo "$reader_ns $vemo_ns" >> "$times"
        round=$((round + 1))
    done
    echo "$name: $bytes bytes, wc -l $lines, $note; reference reader: $("$reader" "$file")"
    corpus_best=$(cat "$work/corpus-best" 2>/dev/null || echo 0)
    awk -v bytes="$bytes" -v runs="$runs" -v goal="$goal" -v corpus_best="$corpus_best"         -v best_file="$work/corpus-best" '
        function rate(ns) { return bytes / (ns / 1e9) / 1e6 }
        {
            r = rate($1); v = rate($2); q = v / r
            if (NR == 1 || r > r_best) r_best = r
            if (NR == 1 || r < r_worst) r_worst = r
            if (NR == 1 || v > v_best) v_best = v
            if (NR == 1 || v < v_worst) v_worst = v
            if (NR == 1 || q > q_high) q_high = q
            if (NR == 1 || q < q_low) q_low = q
            # The ratios of the rounds in order, for their median.
            i = NR
            while (i > 1 && ratios[i - 1] > q) {
                ratios[i] = ratios[i - 1]
                i--
            }
            ratios[i] = q
        }
        END {
            if (NR % 2 == 1) median = ratios[(NR + 1) / 2]
            else median = (ratios[NR / 2] + ratios[NR / 2 + 1]) / 2
            printf "  reference reader: %7.1f MB/s best, %7.1f worst (%d rounds)\n", r_best, r_worst, runs
            printf "  vemo:             %7.1f MB/s best, %7.1f worst (listing to /dev/null)\n", v_best, v_worst
            if (goal == "reader") {
                printf "  ratio vemo/reference: %.2f (best against best; %.2f to %.2f within a round, median %.2f; goal: at least 1.00)\n", v_best / r_best, q_low, q_high, median
                printf "%.1f\n", v_best > best_file
            } else {
                printf "  ratio vemo/reference: %.2f (best against best; %.2f to %.2f within a round, median %.2f)\n", v_best / r_best, q_low, q_high, median
                printf "  vemo here against vemo on the corpus: %.2f (best against best, %.1f MB/s; goal: at least 1.00)\n", v_best / corpus_best, corpus_best
            }
        }' "$times"
}

measure "corpus" "$corpus" "$source_note" reader
measure "one line" "$one_line" "the corpus without its line feeds" corpus
