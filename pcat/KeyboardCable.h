// The keyboard cable between the 8042 and the keyboard: the clock line the
// controller drives, and whole bytes both ways. Each chip implements its own
// end, and each reaches the other only through the other's end, so that a
// test can put a fake on either side.
#pragma once

#include <cstdint>

namespace pcat {

// The controller holds the clock line low to inhibit the keyboard.
enum class ClockLine { Released, Inhibited };

// The keyboard's end, as the controller's firmware drives it.
class KeyboardEnd {
 public:
  // While inhibited the keyboard sends nothing and holds its data; a byte in
  // flight when the line goes low is aborted and sent again later.
  virtual void SetClockLine(ClockLine line) = 0;
  // A byte from the host (a command or its argument). False when nothing
  // clocks the byte in (no keyboard on the cable), so the controller times
  // out.
  virtual bool ReceiveFromHost(uint8_t byte) = 0;

 protected:
  ~KeyboardEnd() = default;
};

// The controller's end, as the keyboard sends into it.
class ControllerEnd {
 public:
  // A byte whose frame the keyboard has finished clocking out.
  virtual void ByteFromKeyboard(uint8_t byte) = 0;

 protected:
  ~ControllerEnd() = default;
};

}  // namespace pcat
