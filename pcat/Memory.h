// Real-mode memory of the simulated PC/AT and the code that stands behind
// addresses in it.
//
// Memory: the 1 MiB address space of real mode (segment * 16 + offset,
// wrapping at 1 MiB as with the A20 gate off), all of it RAM and zero at
// start. The interrupt vector table is its first kilobyte: vector n at
// 0000:(4 * n), offset word first, then segment word; the BIOS data area
// lies at 0040:0000.
//
// HandlerRegistry: the simulation runs no x86 code, so every address a
// vector can point at to reach something is a host function registered
// here: the BIOS's INT 9 at F000:E987 and INT 16h at F000:E82E, a default
// IRET at F000:FF53 for the other vectors, and the programs' own handlers.
// A program's handler gets an address in segment 2000h (linear 20000h, where
// a small DOS program's code could lie), 16 bytes apart from offset 0100h,
// one per handler function, the same one each time it is asked.
//
// Leaves out: ROM (the BIOS segment F000 is writable RAM here), memory above
// 1 MiB and the A20 gate, and any instruction bytes: a handler's address
// holds nothing in memory.
//
// References: IBM PC AT Technical Reference, BIOS listing (vector table
// set-up, entry points E987h and E82Eh, DUMMY_RETURN at FF53h).
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "../kbd/common/HardwareTypes.h"

namespace pcat {

// The linear address of segment:offset in real mode.
constexpr uint32_t LinearAddress(uint16_t segment, uint16_t offset) {
  return ((static_cast<uint32_t>(segment) << 4) + offset) & 0xFFFFF;
}
constexpr uint32_t LinearAddress(kbd::FarAddress address) {
  return LinearAddress(address.segment, address.offset);
}

class Memory {
 public:
  static constexpr uint32_t Size = 0x100000;  // 1 MiB
  static constexpr uint16_t VectorTableSegment = 0x0000;
  static constexpr uint16_t VectorSize = 4;  // offset word, segment word

  Memory() : bytes_(Size, 0) {}

  uint8_t ReadByte(uint32_t linear_address) const { return bytes_[linear_address % Size]; }
  void WriteByte(uint32_t linear_address, uint8_t value) { bytes_[linear_address % Size] = value; }
  // Words are little-endian; the offset wraps within the segment.
  uint16_t ReadWord(uint16_t segment, uint16_t offset) const;
  void WriteWord(uint16_t segment, uint16_t offset, uint16_t value);

  kbd::FarAddress Vector(uint8_t number) const;
  void SetVector(uint8_t number, kbd::FarAddress handler);

 private:
  std::vector<uint8_t> bytes_;
};

class HandlerRegistry {
 public:
  // A hardware interrupt handler gets a register record it may ignore.
  using Handler = std::function<void(kbd::Registers&)>;

  static constexpr uint16_t ProgramHandlerSegment = 0x2000;
  static constexpr uint16_t FirstProgramHandlerOffset = 0x0100;
  static constexpr uint16_t ProgramHandlerSpacing = 0x10;

  // Puts a handler at an address, replacing whatever was there.
  void Place(kbd::FarAddress address, Handler handler);
  // The handler at an address (any segment:offset of the same linear
  // address), or null when there is none.
  const Handler* Find(kbd::FarAddress address) const;
  // The address of a program's handler function, placed on first request.
  kbd::FarAddress PlaceProgramHandler(kbd::InterruptHandler handler);

 private:
  std::unordered_map<uint32_t, Handler> handlers_;  // by linear address
  std::vector<std::pair<kbd::InterruptHandler, kbd::FarAddress>> program_handlers_;
};

}  // namespace pcat
