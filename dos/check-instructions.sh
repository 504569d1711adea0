#!/bin/sh
# Checks that the code of each program holds no instruction newer than the
# 386: disassembles the code section of each linked image as 16-bit code
# and, on every line, takes the mnemonic after any prefixes (lock, rep,
# addr32, data32, segment overrides, ...), so that "lock cmpxchg" or
# "addr32 cpuid" count as what they are, and looks at the operands too, so
# that any MMX, SSE or x87 register fails whatever the mnemonic.
#   check-instructions.sh IMAGE.elf...
# Newer: 486 bswap cmpxchg xadd invd wbinvd invlpg; Pentium cpuid rdtsc
# rdmsr wrmsr cmpxchg8b rsm; Pentium Pro and later cmov* fcomi fucomi
# sysenter sysexit ud2 rdpmc and the multi-byte nop (0F 1F, "nopw" or "nopl"
# with an operand); the MMX and SSE instructions that name no vector
# register (emms, the fences, clflush, prefetches, movnti, ldmxcsr, ...);
# every x87 instruction (f...); and later additions (popcnt, movbe, crc32,
# endbr32, ...). The programs use none of the floating-point or vector
# instructions at all.
set -eu
newer='^(bswap|cmpxchg|cmpxchg8b|cmpxchg16b|xadd|invd|wbinvd|invlpg|cpuid|rdtsc|rdtscp|rdmsr|wrmsr|rsm|rdpmc|cmov[a-z]*|fcomip?|fucomip?|sysenter|sysexit|syscall|sysret|ud0|ud1|ud2|movbe|popcnt|lzcnt|tzcnt|crc32|rdrand|rdseed|endbr32|endbr64|emms|femms|lfence|mfence|sfence|clflush|clflushopt|clwb|prefetch[a-z0-9]*|movnti|ldmxcsr|stmxcsr|fxsave|fxrstor|xsave[a-z]*|xrstor[a-z]*|xgetbv|monitor|mwait|f[a-z0-9]+)$'
# Words objdump puts before the mnemonic.
prefixes='^(lock|rep|repz|repnz|repe|repne|addr16|addr32|data16|data32|cs|ds|es|fs|gs|ss|bnd|notrack|xacquire|xrelease)$'
# Operands naming an MMX, SSE/AVX or x87 register.
vector_registers='%([xyz]?mm[0-9]+|st(\([0-7]\))?)([^a-z0-9]|$)'

status=0
for image in "$@"; do
  found=$(objdump -d -j .text -m i8086 --no-show-raw-insn "$image" |
    awk -F'\t' 'NF >= 2 { print $2 }' |
    awk -v newer="$newer" -v prefixes="$prefixes" -v registers="$vector_registers" '
      {
        count = split($0, word, / +/)
        first = 1
        while (first <= count && word[first] ~ prefixes) {
          first++
        }
        if (first > count) {
          next
        }
        mnemonic = word[first]
        operands = ""
        for (n = first + 1; n <= count; n++) {
          operands = operands " " word[n]
        }
        if (mnemonic ~ newer || operands ~ registers || (mnemonic ~ /^nop[wl]?$/ && operands != "")) {
          named = word[1]
          for (n = 2; n <= first; n++) {
            named = named " " word[n]
          }
          print named
        }
      }' | sort | uniq -c || true)
  if [ -n "$found" ]; then
    echo "$(basename "$image"): instructions newer than the 386:"
    echo "$found"
    status=1
  else
    echo "$(basename "$image"): 386 instructions only"
  fi
done
exit "$status"
