#!/bin/sh
# Runs the real vemo over every golden case and compares what it leaves
# byte for byte, CR LF included.
#
#   run_golden.sh VEMO GOLDEN_DIR
#
# A case is a folder of sibling files:
#   input.c  the source file, copied into a fresh working folder (optional)
#   args     vemo's arguments, one per line (optional; without it: input.c)
#   stdout   the expected standard output
#   report   the expected vemo.err; without it, vemo.err must not exist
#   status   the expected exit status
# A mismatch writes <file>.actual beside the expected file and prints a diff
# with the control bytes made visible (^M for CR, ^[ for ESC).
set -u

vemo=$1
golden=$2
passed=0
failed=0

# show_diff EXPECTED ACTUAL LABEL
show_diff() {
    cat -A "$1" > "$work/expected.visible" 2>/dev/null || : > "$work/expected.visible"
    cat -A "$2" > "$work/actual.visible" 2>/dev/null || : > "$work/actual.visible"
    diff -u --label "$3 (expected)" --label "$3 (actual)" "$work/expected.visible" "$work/actual.visible" | head -40
}

for case_dir in "$golden"/*/; do
    case_dir=${case_dir%/}
    name=$(basename "$case_dir")
    work=$(mktemp -d)
    mkdir "$work/run"
    if [ -f "$case_dir/input.c" ]; then
        cp "$case_dir/input.c" "$work/run/input.c"
    fi
    set --
    if [ -f "$case_dir/args" ]; then
        while IFS= read -r argument || [ -n "$argument" ]; do
            set -- "$@" "$argument"
        done < "$case_dir/args"
    else
        set -- input.c
    fi
    (cd "$work/run" && exec "$vemo" "$@") > "$work/stdout"
    echo $? > "$work/status"

    case_failed=0
    # check EXPECTED_NAME ACTUAL_FILE
    check() {
        if cmp -s "$case_dir/$1" "$2"; then
            rm -f "$case_dir/$1.actual"
        else
            cp "$2" "$case_dir/$1.actual"
            echo "$name: $1 differs (written to $case_dir/$1.actual)"
            show_diff "$case_dir/$1" "$2" "$name/$1"
            case_failed=1
        fi
    }
    check stdout "$work/stdout"
    check status "$work/status"
    if [ -f "$case_dir/report" ]; then
        if [ -f "$work/run/vemo.err" ]; then
            check report "$work/run/vemo.err"
        else
            echo "$name: vemo.err was not written"
            case_failed=1
        fi
    elif [ -e "$work/run/vemo.err" ]; then
        cp "$work/run/vemo.err" "$case_dir/report.actual"
        echo "$name: vemo.err was written, none expected (written to $case_dir/report.actual)"
        case_failed=1
    fi
    rm -rf "$work"

    if [ $case_failed -eq 0 ]; then
        echo "PASS $name"
        passed=$((passed + 1))
    else
        echo "FAIL $name"
        failed=$((failed + 1))
    fi
done

echo "$passed passed, $failed failed"
[ $failed -eq 0 ] && [ $passed -gt 0 ]
