#!/bin/sh
# Builds pcat_bench in a Release configuration and runs it.
#
#   bench/pcat/run.sh [BUILD_DIR]
#
# BUILD_DIR (default /tmp/pcat-bench-release) is configured from the
# repository root with CMAKE_BUILD_TYPE=Release (-O2) and without tests.
set -eu

here=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${1:-/tmp/pcat-bench-release}
cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DKIT_TESTS=OFF > /dev/null
cmake --build "$build_dir" --target pcat_bench -j8 > /dev/null
"$build_dir/bench/pcat/pcat_bench"
