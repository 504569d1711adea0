// System control port 0x61 of the PC/AT; what it models and leaves out is
// listed in SystemControlPort.h.
#include "SystemControlPort.h"

namespace pcat {

uint8_t SystemControlPort::Read(Microseconds now_us) const {
  // The refresh flip-flop changes state with every refresh request.
  const bool toggle = (now_us / RefreshPeriod_us) % 2 != 0;
  return static_cast<uint8_t>(written_ | (toggle ? SystemControlBit::RefreshToggle : 0));
}

void SystemControlPort::Write(uint8_t value) {
  written_ = static_cast<uint8_t>(value & SystemControlBit::Writable);
}

}  // namespace pcat
