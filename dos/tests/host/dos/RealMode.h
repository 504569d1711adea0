// A stand-in for dos/RealMode.h in host builds: the real-mode address space
// as a 1 MB array, so that the DOS code that reads the program segment
// prefix and the environment (CommandTail.cpp) runs under Linux and its
// sanitizers on a made-up PSP. Only the reads that code makes are here.
#pragma once

#include <cstdint>

namespace dos {

namespace fake {
inline uint8_t Memory[1 << 20];
inline uint16_t Segment = 0;  // the program segment ProgramSegment() gives

inline uint32_t Linear(uint16_t segment, uint16_t offset) {
  return ((static_cast<uint32_t>(segment) << 4) + offset) & 0xFFFFF;
}
}  // namespace fake

inline uint16_t ProgramSegment() { return fake::Segment; }

inline uint8_t ReadFarByte(uint16_t segment, uint16_t offset) {
  return fake::Memory[fake::Linear(segment, offset)];
}

inline uint16_t ReadFarWord(uint16_t segment, uint16_t offset) {
  return static_cast<uint16_t>(ReadFarByte(segment, offset) |
                               ReadFarByte(segment, static_cast<uint16_t>(offset + 1)) << 8);
}

}  // namespace dos
