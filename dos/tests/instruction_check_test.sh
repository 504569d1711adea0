#!/bin/sh
# The instruction check (dos/check-instructions.sh) on planted code: one
# object file per kind of instruction newer than the 386 that hides behind
# a prefix or names its vector registers only among its operands, each
# assembled as 16-bit code. The first-word check it replaced (the first
# word of each line against the list of mnemonics) let every one of them
# pass; the check must fail each and name it. A file of 386 instructions
# with the same prefixes passes both.
#
#   instruction_check_test.sh CHECK_SCRIPT
set -eu
if [ $# -ne 1 ]; then
    echo "usage: $0 CHECK_SCRIPT" >&2
    exit 2
fi
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The check before: the first word of each line only.
first_word_check() {
    old='^(bswap|cmpxchg|cmpxchg8b|xadd|invd|wbinvd|invlpg|cpuid|rdtsc|rdtscp|rdmsr|wrmsr|rsm|rdpmc|cmov[a-z]*|fcomip?|fucomip?|sysenter|sysexit|syscall|sysret|ud2|movbe|popcnt|lzcnt|tzcnt|f[a-z0-9]+|[a-z]*(xmm|mm[0-7]))'
    ! objdump -d -j .text -m i8086 --no-show-raw-insn "$1" |
        awk -F'\t' 'NF >= 2 { print $2 }' | sed 's/ .*//' | grep -Eq "$old"
}

# plant NAME INSTRUCTION...: NAME.o with the instructions.
failures=0
plant() {
    name=$1
    shift
    {
        printf '\t.code16gcc\n\t.text\n'
        for instruction in "$@"; do
            printf '\t%s\n' "$instruction"
        done
    } > "$work/$name.s"
    as --32 -o "$work/$name.o" "$work/$name.s"
}

# kind NAME EXPECTED INSTRUCTION...: planted code the check must fail;
# EXPECTED is what the check's report must name.
kind() {
    name=$1
    expected=$2
    shift 2
    plant "$name" "$@"
    if ! first_word_check "$work/$name.o"; then
        echo "FAIL $name: the first-word check already fails it; the plant shows nothing"
        failures=$((failures + 1))
        return
    fi
    status=0
    report=$(sh "$check" "$work/$name.o") || status=$?
    if [ "$status" -ne 1 ] || ! printf '%s\n' "$report" | grep -q " $expected\$"; then
        echo "FAIL $name: check status $status, report:"
        printf '%s\n' "$report"
        failures=$((failures + 1))
    else
        echo "ok   $name: the first-word check passes it, the check names '$expected'"
    fi
}

kind lock_cmpxchg "lock cmpxchg" "lock cmpxchgl %ecx, (%edx)"
kind lock_xadd "lock xadd" "lock xaddl %eax, (%ebx)"
kind addr32_cpuid "addr32 cpuid" "addr32 cpuid"
kind movaps movaps "movaps %xmm0, %xmm1"
kind pxor pxor "pxor %mm0, %mm1"
kind movq movq "movq %mm0, (%eax)"
kind emms emms "emms"
kind lfence lfence "lfence"
kind clflush clflush "clflush (%eax)"
kind mmx_register movd "movd %eax, %mm3"
kind sse_register movd "movd %xmm2, %eax"
kind long_nop nopw "nopw 0(%eax,%eax,1)"

# 386 code with the same prefixes: both checks pass it.
plant clean "rep movsb" "lock incl (%eax)" "lock btsl \$3, (%ebx)" "addr32 movl (%eax), %ebx" \
    "movzbl %al, %ecx" "bsfl %eax, %edx" "shldl \$4, %eax, %edx" "pushal" "nop" "movl %cr0, %eax"
if ! first_word_check "$work/clean.o" || ! sh "$check" "$work/clean.o" >/dev/null; then
    echo "FAIL clean: 386 code failed a check:"
    sh "$check" "$work/clean.o" || true
    failures=$((failures + 1))
else
    echo "ok   clean: 386 code with prefixes passes"
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
