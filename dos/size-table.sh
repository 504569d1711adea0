#!/bin/sh
# Prints the size table of the README's "On DOS" section for the .COM files of
# a DOS build tree: file bytes, end of data (the offset past the cleared data
# of .bss, the image starting at 100h), stack (what is left below FFFEh) and
# memory (the least block the start code accepts, from com.ld).
#   sh dos/size-table.sh build-dos            the table
#   sh dos/size-table.sh build-dos README.md  fails when README.md's copy differs
set -eu
dir=${1:?usage: size-table.sh BUILD_DOS [README]}/dos
readme=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)
# VEMO, then the keyboard programs in the build's one list of them.
programs="VEMO $(sed -n 's/^set(kbd_programs \(.*\))$/\1/p' "$root/kbd/sources.cmake" | tr a-z A-Z)"
# A number with a comma between each group of three digits.
group() { echo "$1" | sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/' -e 'ta'; }
table() {
  echo "| file | bytes | end of data | stack | memory |"
  echo "|---|---|---|---|---|"
  for name in $programs; do
    bytes=$(wc -c <"$dir/$name.COM")
    end=$(nm "$dir/$name.elf" | awk '$3 == "__bss_end" { print $1 }')
    kb=$(nm "$dir/$name.elf" | awk '$3 == "__kilobytes_needed" { print $1 }')
    end=$((0x$end))
    echo "| \`$name.COM\` | $(group "$bytes") | $(group "$end") | $(group $((0xFFFE - end))) | $((0x$kb)) KB |"
  done
}
if [ -z "$readme" ]; then
  table
  exit 0
fi
now=$(table)
kept=$(sed -n '/^| file | bytes | end of data | stack | memory |$/,/^$/p' "$readme" | sed '/^$/d')
if [ "$now" != "$kept" ]; then
  echo "the size table in $readme differs from the files; its new text:"
  echo "$now"
  exit 1
fi
