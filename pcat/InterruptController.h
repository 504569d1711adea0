// Intel 8259A programmable interrupt controller, master of the PC/AT, as far
// as the keyboard needs it: the IRQ1 input from the keyboard controller, the
// mask register (port 0x21), the request and in-service bits of IRQ1, the
// end-of-interrupt commands and the OCW3 register select (port 0x20).
//
// Leaves out: every other interrupt line (IRQ0 and IRQ2-7 never request; the
// slave 8259 is absent), the initialisation sequence ICW1-ICW4 (the state is
// as the BIOS leaves it: vector base 08h, edge-triggered, normal EOI),
// priority rotation, special mask mode and poll mode. Commands of those kinds
// are refused, and the machine records them as unknown accesses.
//
// IRQ1 is edge-triggered as the AT BIOS programs the chip: a rising line
// sets the request bit, a falling line clears it again before it has been
// acknowledged, and after an EOI the line must fall and rise again before
// the next interrupt (as in QEMU's i8259 model).
//
// References: Intel 8259A datasheet (OCW2, OCW3, edge-triggered mode); IBM
// PC AT Technical Reference, system board (interrupt vectors 08h-0Fh); QEMU
// hw/intc/i8259.c (pic_set_irq, edge mode).
#pragma once

#include <cstdint>

namespace pcat {

namespace InterruptLine {
constexpr uint8_t Irq1 = 0x02;  // bit of IRQ1 in the request, service and mask registers
}  // namespace InterruptLine

class InterruptController {
 public:
  // The vector number of IRQ0; IRQ1 is taken as this plus one (INT 09h).
  static constexpr uint8_t VectorBase = 0x08;
  // Mask as the AT BIOS leaves it: IRQ0 (timer), IRQ1 (keyboard), IRQ2
  // (cascade) and IRQ6 (diskette) enabled, the rest masked.
  static constexpr uint8_t InitialMask = 0xB8;

  // The level of the IRQ1 input (the keyboard controller's P24 output).
  void SetIrq1Level(bool raised);

  // An interrupt the processor would take now if its IF is set: requested,
  // not masked, not already in service.
  bool InterruptPending() const {
    return (request_ & ~mask_ & ~in_service_ & InterruptLine::Irq1) != 0;
  }
  // The processor's acknowledge: the request moves to in service. Returns
  // the vector number.
  uint8_t Acknowledge();

  // ---- Ports ----
  // Port 0x20 read: the request or the in-service register, as OCW3 chose.
  uint8_t ReadCommandPort() const;
  // Port 0x20 write. False for a command this model does not know; it is
  // ignored.
  bool WriteCommandPort(uint8_t value);
  uint8_t ReadMaskPort() const { return mask_; }  // port 0x21
  void WriteMaskPort(uint8_t value) { mask_ = value; }

  // ---- Inspection ----
  bool Irq1Requested() const { return (request_ & InterruptLine::Irq1) != 0; }
  bool Irq1InService() const { return (in_service_ & InterruptLine::Irq1) != 0; }
  uint8_t Mask() const { return mask_; }

 private:
  bool irq1_line_ = false;        // input level as last set
  uint8_t request_ = 0;           // IRR
  uint8_t in_service_ = 0;        // ISR
  uint8_t mask_ = InitialMask;    // IMR
  bool read_in_service_ = false;  // OCW3 RIS: port 0x20 reads ISR instead of IRR
};

}  // namespace pcat
