// Intel 8259A master, IRQ1 part; what it models and leaves out is listed in
// InterruptController.h.
#include "InterruptController.h"

#include "IoMap.h"

namespace pcat {

namespace {

// Port 0x20 writes: bits 4 and 3 tell ICW1, OCW2 and OCW3 apart.
namespace CommandWord {
constexpr uint8_t Icw1Bit = 0x10;       // set: ICW1, a new initialisation
constexpr uint8_t Ocw3Bit = 0x08;       // set (with bit 4 clear): OCW3
constexpr uint8_t Ocw2KindMask = 0xE0;  // OCW2: R, SL, EOI
constexpr uint8_t NonSpecificEoi =
    InterruptCommand::EndOfInterrupt;    // OCW2: end the highest-priority service
constexpr uint8_t SpecificEoi = 0x60;    // OCW2: end the service of the level in bits 0-2
constexpr uint8_t LevelMask = 0x07;      // OCW2 level
constexpr uint8_t ReadRegister = 0x02;   // OCW3 RR: bit 0 chooses the register
constexpr uint8_t ReadInService = 0x01;  // OCW3 RIS: 1 ISR, 0 IRR
constexpr uint8_t Poll = 0x04;           // OCW3 P: poll mode
constexpr uint8_t SpecialMask = 0x40;    // OCW3 ESMM: special mask mode
}  // namespace CommandWord

}  // namespace

void InterruptController::SetIrq1Level(bool raised) {
  if (raised && !irq1_line_) request_ |= InterruptLine::Irq1;
  if (!raised) request_ &= static_cast<uint8_t>(~InterruptLine::Irq1);
  irq1_line_ = raised;
}

uint8_t InterruptController::Acknowledge() {
  request_ &= static_cast<uint8_t>(~InterruptLine::Irq1);
  in_service_ |= InterruptLine::Irq1;
  return VectorBase + 1;
}

uint8_t InterruptController::ReadCommandPort() const {
  return read_in_service_ ? in_service_ : request_;
}

bool InterruptController::WriteCommandPort(uint8_t value) {
  if ((value & CommandWord::Icw1Bit) != 0) return false;  // Simplification: no re-initialisation
  if ((value & CommandWord::Ocw3Bit) != 0) {
    if ((value & (CommandWord::Poll | CommandWord::SpecialMask)) != 0) return false;
    if ((value & CommandWord::ReadRegister) != 0) {
      read_in_service_ = (value & CommandWord::ReadInService) != 0;
    }
    return true;
  }
  switch (value & CommandWord::Ocw2KindMask) {
    case CommandWord::NonSpecificEoi:
      // The highest-priority level in service is the lowest bit set.
      in_service_ &= static_cast<uint8_t>(in_service_ - 1);
      return true;
    case CommandWord::SpecificEoi:
      in_service_ &= static_cast<uint8_t>(~(1u << (value & CommandWord::LevelMask)));
      return true;
    default:
      return false;  // Simplification: rotation and priority commands are not modelled
  }
}

}  // namespace pcat
