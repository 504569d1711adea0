// The C++ side of HardwareDos.S: kbd::CallInterrupt (Hardware.h) over the
// assembler's C entry, and the offsets of the register record's fields as
// absolute symbols for that assembler, taken from kbd::Registers itself, as
// SeaBIOS takes its structures' offsets for its assembler from the compiler
// (scripts/gen-offsets.sh, src/asm-offsets.c). Reordering or widening a
// field of Registers moves the assembler's offsets with it.

#include <cstddef>

#include "Hardware.h"

extern "C" {
// HardwareDos.S: the software interrupt with the record.
void KbdCallInterrupt(uint8_t number, kbd::Registers* registers);
}

namespace kbd {

void CallInterrupt(uint8_t number, Registers& registers) { KbdCallInterrupt(number, &registers); }

// Never called: its assembler text defines RegistersAx ... RegistersFlags
// for HardwareDos.S (absolute symbols, which stay when the linker drops
// this function's code).
void RegistersOffsetsForAssembler() {
  asm volatile(
      ".globl RegistersAx, RegistersBx, RegistersCx, RegistersDx, RegistersBp\n\t"
      ".globl RegistersSi, RegistersDi, RegistersDs, RegistersEs, RegistersFlags\n\t"
      ".set RegistersAx, %c0\n\t"
      ".set RegistersBx, %c1\n\t"
      ".set RegistersCx, %c2\n\t"
      ".set RegistersDx, %c3\n\t"
      ".set RegistersBp, %c4\n\t"
      ".set RegistersSi, %c5\n\t"
      ".set RegistersDi, %c6\n\t"
      ".set RegistersDs, %c7\n\t"
      ".set RegistersEs, %c8\n\t"
      ".set RegistersFlags, %c9"
      :
      : "i"(offsetof(Registers, ax)), "i"(offsetof(Registers, bx)), "i"(offsetof(Registers, cx)),
        "i"(offsetof(Registers, dx)), "i"(offsetof(Registers, bp)), "i"(offsetof(Registers, si)),
        "i"(offsetof(Registers, di)), "i"(offsetof(Registers, ds)), "i"(offsetof(Registers, es)),
        "i"(offsetof(Registers, flags)));
}

// The assembler moves each field as a 16-bit word.
static_assert(sizeof(Registers::ax) == 2 && sizeof(Registers::bx) == 2 &&
                  sizeof(Registers::cx) == 2 && sizeof(Registers::dx) == 2 &&
                  sizeof(Registers::bp) == 2 && sizeof(Registers::si) == 2 &&
                  sizeof(Registers::di) == 2 && sizeof(Registers::ds) == 2 &&
                  sizeof(Registers::es) == 2 && sizeof(Registers::flags) == 2,
              "HardwareDos.S moves every field of Registers as a 16-bit word");

}  // namespace kbd
