#!/bin/sh
# VEMO.COM in a block of memory smaller than 64 KB, under DOSBox and its own
# DOS: MEMHOLE.COM stays resident and leaves one free block of a chosen size
# with a guard block just past it; VEMO.COM runs in that block on a golden
# case; MCBCHECK.COM, run after it under its name (so that it gets the same
# program segment), walks the memory control blocks and compares the guard.
# Two sizes, each in a DOSBox start of its own:
#   - too small for VEMO's image, data and stack (but large enough for DOS
#     to load the file): the start code's line, status 2, the guard intact;
#   - large enough, but less than 64 KB: the golden case's listing and
#     status, the guard intact (SP stood inside the block).
#
#   small_block_test.sh VEMO_ELF VEMO_COM GOLDEN_DIR RUNNER
#
# VEMO_ELF gives the memory VEMO.COM asks for (__kilobytes_needed, com.ld);
# RUNNER is emulators/dosbox/run-command.sh. Status 77 (skipped) when DOSBox,
# nasm or nm is missing.
set -eu

if [ $# -ne 4 ]; then
    echo "usage: $0 VEMO_ELF VEMO_COM GOLDEN_DIR RUNNER" >&2
    exit 2
fi
elf=$1
com=$2
golden=$3
runner=$4
here=$(cd "$(dirname "$0")" && pwd)
skipped=77
for tool in dosbox nasm nm; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit "$skipped"
    fi
done

needed_kb=$(( $(nm "$elf" | sed -n 's/^\([0-9a-fA-F]*\) A __kilobytes_needed$/0x\1/p') ))
file_bytes=$(wc -c < "$com")
# DOSBox loads a .COM into a block of the file's size and 200h bytes
# (src/dos/dos_execute.cpp, DOS_Execute); the PSP and the environment take
# a little more. One kilobyte above that is still too small for VEMO.COM.
small_kb=$(( (file_bytes + 256 + 512 + 1023) / 1024 + 1 ))
large_kb=$(( needed_kb + 2 ))
if [ "$small_kb" -ge "$needed_kb" ]; then
    echo "FAIL: VEMO.COM ($file_bytes bytes, $needed_kb KB needed) leaves no block too small that DOS still loads it into"
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# The check is the same in both cases; the hole's size is each case's own.
nasm -f bin -o "$work/CHECK.COM" "$here/mcbcheck.asm"

# run_case NAME HOLE_KB: DOSBox with the hole, VEMO.COM on the golden case,
# then the check; leaves the outputs in $work/NAME.
run_case() {
    drive="$work/$1"
    mkdir "$drive"
    nasm -f bin -DHOLE_KB="$2" -o "$drive/MEMHOLE.COM" "$here/memhole.asm"
    cp "$work/CHECK.COM" "$drive/CHECK.COM"
    cp "$com" "$drive/VEMO.COM"
    cp "$golden/driver_worked_example.c" "$drive/INPUT.C"
    status=0
    bash "$runner" --timeout 60 "$drive" MEMHOLE.COM 'VEMO.COM INPUT.C' 'del VEMO.COM' \
        'ren CHECK.COM VEMO.COM' VEMO.COM || status=$?
    if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then
        echo "FAIL $1: the DOSBox runner ended with status $status"
        failures=$((failures + 1))
        return 1
    fi
    if [ "$(cat "$drive/ST1.TXT" 2>/dev/null)" != 0 ]; then
        echo "FAIL $1: MEMHOLE.COM did not leave its block: $(cat "$drive/OUT1.TXT" 2>/dev/null)"
        failures=$((failures + 1))
        return 1
    fi
    guard=$(tr -d '\r\n' < "$drive/OUT5.TXT" 2>/dev/null || true)
    if [ "$(cat "$drive/ST5.TXT" 2>/dev/null)" != 0 ]; then
        echo "FAIL $1: after VEMO.COM in a ${2} KB block: ${guard:-the check gave no status}"
        failures=$((failures + 1))
    else
        echo "ok   $1: $guard"
    fi
}

# Too small: the line and status 2.
if run_case too_small "$small_kb"; then
    line=$(printf 'Zu wenig Speicher: VEMO braucht %d KB.\r\n' "$needed_kb")
    if [ "$(cat "$work/too_small/OUT2.TXT")" != "$line" ] ||
        [ "$(cat "$work/too_small/ST2.TXT")" != 2 ]; then
        echo "FAIL too_small: VEMO.COM in ${small_kb} KB wrote '$(cat "$work/too_small/OUT2.TXT")' with status $(cat "$work/too_small/ST2.TXT" 2>/dev/null || echo none)"
        failures=$((failures + 1))
    else
        echo "ok   too_small: ${small_kb} KB, status 2, $(tr -d '\r\n' < "$work/too_small/OUT2.TXT")"
    fi
fi

# Large enough: the golden listing and status.
if run_case large_enough "$large_kb"; then
    if ! cmp -s "$golden/driver_worked_example.stdout" "$work/large_enough/OUT2.TXT" ||
        [ "$(cat "$golden/driver_worked_example.status")" != "$(cat "$work/large_enough/ST2.TXT")" ]; then
        echo "FAIL large_enough: VEMO.COM in ${large_kb} KB did not give the golden listing and status"
        failures=$((failures + 1))
    else
        echo "ok   large_enough: ${large_kb} KB, the golden listing and status"
    fi
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
