#!/usr/bin/env bash
# Builds and runs every test: the plain build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded fuzzing run
# of the comment checker.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$root/scripts/setup.sh"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

echo "== build and test =="
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIT_WERROR=ON >/dev/null
cmake --build "$root/build" -j"$jobs"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs" | tee -a "$log"

echo "== DOS programs: build, checks, runs in emulators =="
cmake -S "$root" -B "$root/build-dos" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/dos/toolchain.cmake" \
  -DKIT_HOST_BUILD_DIR="$root/build" -DKIT_WERROR=ON >/dev/null
cmake --build "$root/build-dos" -j"$jobs" --target all dist
ctest --test-dir "$root/build-dos" --output-on-failure -j"$jobs" | tee -a "$log"

echo "== build and test under ASan and UBSan =="
cmake -S "$root" -B "$root/build-sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIT_SANITIZE=ON -DKIT_WERROR=ON >/dev/null
cmake --build "$root/build-sanitize" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-sanitize" --output-on-failure -j"$jobs" | tee -a "$log"

echo "== fuzz the comment checker =="
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIT_FUZZ=ON -DKIT_TESTS=OFF >/dev/null
cmake --build "$root/build-fuzz" -j"$jobs" --target checker_fuzz
bash "$root/checker/fuzz/run-fuzz.sh" "$root/build-fuzz" "${FUZZ_SECONDS:-60}"

# One closing line over both test runs; a failure has ended the script above.
total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | awk '{ n += $1 } END { print n + 0 }')
echo "tests: $total passed, 0 failed"
