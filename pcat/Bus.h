// What the machine's processor side offers to code that runs "on" it besides
// the kit's programs: the BIOS handlers do their port I/O and memory access
// through the same bus as the programs, so that it is logged and timed alike.
#pragma once

#include <cstdint>

namespace pcat {

class SystemBus {
 public:
  virtual ~SystemBus() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
  virtual uint8_t ReadByte(uint32_t linear_address) = 0;
  virtual void WriteByte(uint32_t linear_address, uint8_t value) = 0;
  // Lets time pass with interrupts enabled until the next event has run and
  // any interrupt it raised has been taken (the BIOS's wait for a key in
  // INT 16h function 00h/10h). waiting_for names what is awaited, for the
  // message when the machine can never go on.
  virtual void IdleWithInterruptsEnabled(const char* waiting_for) = 0;
};

}  // namespace pcat
