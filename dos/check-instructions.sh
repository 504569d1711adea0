#!/bin/sh
# Checks that the code of each program holds no instruction newer than the
# 386: disassembles the code section of each linked image as 16-bit code and
# looks for the mnemonics that the 486, the Pentium and later processors
# brought (and any floating-point or vector instruction, which the programs
# never use).
#   check-instructions.sh IMAGE.elf...
set -eu
# 486: bswap cmpxchg xadd invd wbinvd invlpg; Pentium: cpuid rdtsc rdmsr
# wrmsr cmpxchg8b rsm; Pentium Pro and later: cmov* fcomi fucomi sysenter
# sysexit ud2 rdpmc; MMX/SSE registers; x87 instructions (f...).
newer='^(bswap|cmpxchg|cmpxchg8b|xadd|invd|wbinvd|invlpg|cpuid|rdtsc|rdtscp|rdmsr|wrmsr|rsm|rdpmc|cmov[a-z]*|fcomip?|fucomip?|sysenter|sysexit|syscall|sysret|ud2|movbe|popcnt|lzcnt|tzcnt|f[a-z0-9]+|[a-z]*(xmm|mm[0-7]))'
status=0
for image in "$@"; do
  found=$(objdump -d -j .text -m i8086 --no-show-raw-insn "$image" |
    awk -F'\t' 'NF >= 2 { print $2 }' | sed 's/ .*//' | grep -E "$newer" | sort | uniq -c || true)
  if [ -n "$found" ]; then
    echo "$(basename "$image"): instructions newer than the 386:"
    echo "$found"
    status=1
  else
    echo "$(basename "$image"): 386 instructions only"
  fi
done
exit "$status"
