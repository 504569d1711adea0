#!/bin/sh
# Runs VEMO.COM under DOSBox on every golden case, on a few hundred KB of
# real C headers (with and without -b), on the input named as the report and
# on a folder as the report and as the input, on the input named as the
# report through a second drive letter for the same folder (DOSBox's mount:
# the canonical names differ, the file is one), on a report that is a copy of
# the input with another date,
# and compares its standard output, its VEMO.ERR and its exit status byte for
# byte with what the Linux vemo gives for the same files and arguments. All
# DOS runs share one DOSBox start.
#
#   dos_vemo_test.sh LINUX_VEMO VEMO_COM GOLDEN_DIR RUNNER
#
# RUNNER is emulators/dosbox/run-command.sh. Ends with status 77 (skipped)
# when VEMO.COM has not been built or DOSBox is not installed.
set -eu

if [ $# -ne 4 ]; then
    echo "usage: $0 LINUX_VEMO VEMO_COM GOLDEN_DIR RUNNER" >&2
    exit 2
fi
linux_vemo=$1
dos_vemo=$2
golden=$3
runner=$4
skipped=77

if [ ! -x "$linux_vemo" ]; then
    echo "skipped: no Linux vemo at $linux_vemo (configure the DOS tree with -DKIT_HOST_BUILD_DIR=<Linux build tree>)"
    exit "$skipped"
fi
if [ ! -f "$dos_vemo" ]; then
    echo "skipped: no $dos_vemo"
    exit "$skipped"
fi
if ! command -v dosbox >/dev/null; then
    echo "skipped: dosbox is not installed"
    exit "$skipped"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drive="$work/drive"   # the DOS side, mounted as C:
linux="$work/linux"   # the same cases for the Linux vemo
mkdir -p "$drive" "$linux"
cp "$dos_vemo" "$drive/VEMO.COM"

# Each case gets a folder Cn on both sides with its input as INPUT.C (a DOS
# 8.3 name) and its arguments in the file ARGS, one a line.
count=0
names=""
add_case() { # NAME INPUT_FILE_OR_EMPTY ARGUMENT...
    count=$((count + 1))
    name=$1
    input=$2
    shift 2
    names="$names $name"
    for side in "$drive" "$linux"; do
        mkdir "$side/C$count"
        if [ -n "$input" ]; then
            cp "$input" "$side/C$count/INPUT.C"
        fi
        : > "$side/C$count/ARGS"
        for argument in "$@"; do
            printf '%s\n' "$argument" >> "$side/C$count/ARGS"
        done
    done
}

# A golden case is NAME.args (the command line, as a shell splits it) with
# its input NAME.c, which the command line names input.c.
for case_args in "$golden"/*.args; do
    case_name=$(basename "$case_args" .args)
    input=""
    [ -f "$golden/$case_name.c" ] && input="$golden/$case_name.c"
    # The golden arguments, with input.c under its DOS name.
    eval "set -- $(cat "$case_args")"
    for argument in "$@"; do
        shift
        [ "$argument" = "input.c" ] && argument=INPUT.C
        set -- "$@" "$argument"
    done
    add_case "$case_name" "$input" "$@"
done

# A large real C file: the first few hundred KB of the system's headers,
# long lines, comments across lines and all.
headers="$work/headers.c"
find /usr/include -maxdepth 2 -name '*.h' -type f 2>/dev/null | sort | head -n 400 | xargs cat 2>/dev/null |
    head -c 400000 > "$headers" || true
if [ "$(wc -c < "$headers")" -lt 100000 ]; then
    # No system headers here: the checker's own sources stand in.
    cat "$golden"/../../*.cpp "$golden"/../../*.h "$golden"/../*.cpp > "$headers"
fi
add_case large_headers "$headers" INPUT.C
add_case large_headers_emphasis "$headers" INPUT.C -b

# The input named as the report: refused, the earlier report kept.
add_case input_is_report "" vemo.err
printf 'if (x) {\n}\n' > "$drive/C$count/VEMO.ERR"
printf 'if (x) {\n}\n' > "$linux/C$count/vemo.err"

# A folder where the report or the input should be: neither can be opened.
add_case report_is_folder "$golden/driver_worked_example.c" INPUT.C
mkdir "$drive/C$count/VEMO.ERR" "$linux/C$count/vemo.err"
add_case input_is_folder "" FOLDER.C
mkdir "$drive/C$count/FOLDER.C" "$linux/C$count/FOLDER.C"

# A report that holds the input's very bytes under another date: a file of
# its own, so it is overwritten.
add_case report_is_copy "$golden/driver_worked_example.c" INPUT.C
cp "$golden/driver_worked_example.c" "$drive/C$count/VEMO.ERR"
cp "$golden/driver_worked_example.c" "$linux/C$count/vemo.err"
touch -d "2001-02-03 04:05:06" "$drive/C$count/VEMO.ERR"

# The input named as the report through drive D:, which the DOS runs below
# mount on the same folder as C:; run from D:, where the report goes. On
# Linux the same refusal as for the plain name.
add_case input_is_report_on_other_drive "" vemo.err
alias_case=$count
printf 'int main() {\n  return 0;\n}\n' > "$drive/C$count/VEMO.ERR"
printf 'int main() {\n  return 0;\n}\n' > "$linux/C$count/vemo.err"

# The Linux runs.
n=1
while [ "$n" -le "$count" ]; do
    (
        cd "$linux/C$n"
        set --
        while IFS= read -r argument; do set -- "$@" "$argument"; done < ARGS
        status=0
        "$linux_vemo" "$@" > STDOUT || status=$?
        echo "$status" > STATUS
    )
    n=$((n + 1))
done

# The DOS runs, all in one DOSBox start. The drive-letter case comes last,
# after the mount of D: and the change to it (two commands of their own,
# whose outputs are not compared).
set --
n=1
while [ "$n" -le "$count" ]; do
    line='\VEMO.COM'
    while IFS= read -r argument; do line="$line $argument"; done < "$drive/C$n/ARGS"
    if [ "$n" -eq "$alias_case" ]; then
        set -- "$@" --in "" "mount d $drive" --in "" "D:"
        line="C:\\VEMO.COM C:\\C$n\\VEMO.ERR"
    fi
    set -- "$@" --in "C$n" "$line"
    n=$((n + 1))
done
runner_status=0
bash "$runner" --timeout 120 "$drive" "$@" || runner_status=$?
if [ "$runner_status" -ne 0 ] && [ "$runner_status" -ne 1 ]; then
    echo "FAIL: the DOSBox runner ended with status $runner_status"
    exit 1
fi

# The comparison, case by case; the drive-letter case's files are numbered
# after the two commands before it.
failures=0
n=1
for name in $names; do
    out=$n
    [ "$n" -eq "$alias_case" ] && out=$((n + 2))
    case_failed=0
    if ! cmp -s "$linux/C$n/STDOUT" "$drive/OUT$out.TXT"; then
        echo "FAIL $name: standard output differs"
        cmp "$linux/C$n/STDOUT" "$drive/OUT$out.TXT" || true
        case_failed=1
    fi
    if [ "$(cat "$linux/C$n/STATUS")" != "$(cat "$drive/ST$out.TXT" 2>/dev/null)" ]; then
        echo "FAIL $name: status $(cat "$drive/ST$out.TXT" 2>/dev/null || echo none) under DOS, $(cat "$linux/C$n/STATUS") on Linux"
        case_failed=1
    fi
    if [ -d "$linux/C$n/vemo.err" ] || [ -d "$drive/C$n/VEMO.ERR" ]; then
        if [ ! -d "$linux/C$n/vemo.err" ] || [ ! -d "$drive/C$n/VEMO.ERR" ]; then
            echo "FAIL $name: the report folder is gone on one side"
            case_failed=1
        fi
    elif [ -f "$linux/C$n/vemo.err" ] || [ -f "$drive/C$n/VEMO.ERR" ]; then
        if ! cmp -s "$linux/C$n/vemo.err" "$drive/C$n/VEMO.ERR"; then
            echo "FAIL $name: the report differs"
            cmp "$linux/C$n/vemo.err" "$drive/C$n/VEMO.ERR" || true
            case_failed=1
        fi
    fi
    if [ "$case_failed" -eq 0 ]; then
        echo "ok   $name"
    fi
    failures=$((failures + case_failed))
    n=$((n + 1))
done
echo "$count cases, $failures failed"
[ "$failures" -eq 0 ]
