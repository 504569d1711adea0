#!/bin/sh
# Checks that every C++ source of the tree is formatted as .clang-format
# says, with the clang-format of Debian 12 (version 14): other versions lay
# out some constructs differently, so with none of that version the check is
# skipped (status 77). Reformat with: clang-format -i FILES.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
format=""
for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null 2>&1 &&
        "$candidate" --version | grep -q 'version 14\.'; then
        format=$candidate
        break
    fi
done
if [ -z "$format" ]; then
    echo "check-format.sh: no clang-format 14; skipped" >&2
    exit 77
fi
cd "$root"
find bench checker dos host kbd pcat -name '*.cpp' -o -name '*.h' | sort |
    xargs "$format" --dry-run -Werror
