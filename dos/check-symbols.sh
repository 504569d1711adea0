#!/bin/sh
# Checks the external symbols that the program code needs: every symbol that
# the given archives leave undefined and do not define themselves must match
# a line of the allowed list (ALLOWED), so that a new C library call, a
# guard variable, exception support or a 64-bit division helper is found at
# once, by name.
#   check-symbols.sh ALLOWED ARCHIVE...
set -eu
allowed=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
nm -u "$@" 2>/dev/null | awk 'NF == 2 && $1 == "U" { print $2 }' | sort -u >"$work/undefined"
nm --defined-only "$@" 2>/dev/null | awk 'NF == 3 { print $3 }' | sort -u >"$work/defined"
comm -23 "$work/undefined" "$work/defined" >"$work/needed"
status=0
while read -r symbol; do
  ok=no
  while read -r pattern; do
    case $pattern in ''|'#'*) continue ;; esac
    # shellcheck disable=SC2254
    case $symbol in $pattern) ok=yes; break ;; esac
  done <"$allowed"
  if [ "$ok" = no ]; then
    echo "not allowed in program code: $symbol ($(echo "$symbol" | c++filt))"
    status=1
  fi
done <"$work/needed"
[ "$status" -eq 0 ] && echo "program code needs $(wc -l <"$work/needed") external symbols, all allowed"
exit "$status"
