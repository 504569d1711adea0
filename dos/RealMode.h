// Real-mode primitives of the DOS builds: far memory, the program's own
// segment, and the processor flags, as short inline assembler; and the
// program's end.
//
// The programs are flat .COM files in the tiny model: CS, DS, ES and SS all
// hold the program segment, and a near pointer's value is its offset in that
// segment. Memory outside the segment (the vector table at 0000h, the BIOS
// data area at 0040h, the text screen at B800h or B000h) is reached through
// FS, which the compiler never uses, so no C++ code sees it changed.
//
// GCC's 16-bit code keeps 32-bit registers (int, long and pointers are 32
// bits); the offsets here are the low 16 bits of such registers, with the
// upper half zero, which real mode takes as the plain 16-bit offset.
#pragma once

#include <cstdint>

namespace dos {

// The segment the program was loaded into (its program segment prefix).
inline uint16_t ProgramSegment() {
  uint16_t segment;
  asm volatile("movw %%cs, %0" : "=r"(segment));
  return segment;
}

inline uint8_t ReadFarByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile(
      "movw %w1, %%fs\n\t"
      "movb %%fs:(%k2), %0"
      : "=q"(value)
      : "r"(segment), "r"(static_cast<uint32_t>(offset))
      : "memory");
  return value;
}

inline uint16_t ReadFarWord(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile(
      "movw %w1, %%fs\n\t"
      "movw %%fs:(%k2), %0"
      : "=r"(value)
      : "r"(segment), "r"(static_cast<uint32_t>(offset))
      : "memory");
  return value;
}

inline void WriteFarByte(uint16_t segment, uint16_t offset, uint8_t value) {
  asm volatile(
      "movw %w0, %%fs\n\t"
      "movb %b2, %%fs:(%k1)"
      :
      : "r"(segment), "r"(static_cast<uint32_t>(offset)), "q"(value)
      : "memory");
}

inline void WriteFarWord(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile(
      "movw %w0, %%fs\n\t"
      "movw %w2, %%fs:(%k1)"
      :
      : "r"(segment), "r"(static_cast<uint32_t>(offset)), "r"(value)
      : "memory");
}

// The processor flags as they stand (PUSHF).
inline uint16_t ProcessorFlags() {
  uint16_t flags;
  asm volatile(
      "pushfw\n\t"
      "popw %0"
      : "=r"(flags)
      :
      : "memory");
  return flags;
}

}  // namespace dos

namespace dos {

// The program's end: INT 21h function 4Ch with `status` as its exit code.
// It is the start code's (start.S), whose one INT 21h 4Ch also ends main's
// return and the start code's own refusals.
extern "C" [[noreturn]] void DosExit(uint8_t status);

}  // namespace dos
