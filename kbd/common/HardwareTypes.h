// The plain types of the hardware-access interface: the register record of a
// software interrupt, the processor flag bits in it, a real-mode far address,
// a program's interrupt handler and the result of a status poll. They stand
// apart from the functions so that the simulated machine and each platform's
// implementation share them without taking in the function interface itself.
#pragma once

#include <cstdint>

namespace kbd {

// An interrupt handler of the program. It runs with interrupts disabled and
// returns as with IRET; the platform saves and restores the interrupted
// code's registers around it and makes the program's data reachable.
using InterruptHandler = void (*)();

// The segment:offset at which a handler of the program can stand in the
// interrupt vector table.
struct FarAddress {
  uint16_t segment;
  uint16_t offset;
};

// The register record handed to a software interrupt. Before the interrupt
// every field but flags is loaded into its register; afterwards all ten
// fields receive the registers, flags the processor flags as returned.
struct Registers {
  uint16_t ax;
  uint16_t bx;
  uint16_t cx;
  uint16_t dx;
  uint16_t bp;
  uint16_t si;
  uint16_t di;
  uint16_t ds;
  uint16_t es;
  uint16_t flags;
};

// What a poll of the controller's status port found (Hardware.h:
// PollStatus): the value of its last read and how many reads it made.
struct StatusPoll {
  uint8_t status;
  uint32_t reads;
};

namespace CpuFlags {
constexpr uint16_t Carry = 0x0001;      // CF
constexpr uint16_t Zero = 0x0040;       // ZF
constexpr uint16_t Interrupt = 0x0200;  // IF
}  // namespace CpuFlags

}  // namespace kbd
