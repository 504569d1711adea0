#!/bin/sh
# Runs the checker's fuzz target for a bounded time from the seed corpus.
#
#   run-fuzz.sh BUILD_DIR [SECONDS]
#
# BUILD_DIR is a build configured with CC=clang CXX=clang++ -DKIT_FUZZ=ON.
# The corpus is copied to a temporary folder first, so the repository's seeds
# stay as they are; crash and leak artifacts go to that folder too and are
# kept (their path is printed) when the fuzzer finds anything. Exits non-zero
# on any finding or when the target is missing.
set -u

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [SECONDS]" >&2
    exit 2
fi
build_dir=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
fuzzer="$build_dir/checker/checker_fuzz"

if [ ! -x "$fuzzer" ]; then
    echo "run-fuzz: $fuzzer not found; configure with CC=clang CXX=clang++ -DKIT_FUZZ=ON and build it" >&2
    exit 2
fi

work=$(mktemp -d)
mkdir "$work/corpus" "$work/artifacts"
cp "$here"/corpus/* "$work/corpus/"

"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" \
    > "$work/fuzz.log" 2>&1
status=$?
tail -n 25 "$work/fuzz.log"

if [ $status -ne 0 ] || [ -n "$(ls -A "$work/artifacts")" ]; then
    echo "run-fuzz: FAILED (status $status); log and artifacts kept in $work" >&2
    exit 1
fi
rm -rf "$work"
echo "run-fuzz: no findings in $seconds s"
