// What crosses the keyboard cable and the IRQ 1 line, told as it happens,
// for a front end that draws the machine's traffic as time runs: the
// keyboard's bytes to the controller, the host's bytes to the keyboard, the
// clock line the controller drives, and the controller's interrupt output.
//
// CableTap sits between the two ends of the cable (KeyboardCable.h) and
// passes everything on unchanged, so the chips behave exactly as when wired
// straight to each other; with no observer it only forwards.
#pragma once

#include <cstdint>

#include "Clock.h"
#include "KeyboardCable.h"

namespace pcat {

class TrafficObserver {
 public:
  virtual ~TrafficObserver() = default;
  // The keyboard finished clocking out a frame (a make, break, repeat or
  // reply byte, before any translation in the controller).
  virtual void ByteFromKeyboard(Microseconds at_us, uint8_t byte) = 0;
  // The controller clocked a host byte out; taken is false when nothing on
  // the cable clocked it in (no keyboard).
  virtual void ByteToKeyboard(Microseconds at_us, uint8_t byte, bool taken) = 0;
  // The controller inhibited the keyboard (line held low) or released it.
  virtual void ClockLineChanged(Microseconds at_us, ClockLine line) = 0;
  // The controller's IRQ 1 output rose or fell.
  virtual void Irq1Changed(Microseconds at_us, bool raised) = 0;
};

class CableTap final : public KeyboardEnd, public ControllerEnd {
 public:
  CableTap(const Clock& clock, ControllerEnd& controller)
      : clock_(clock), controller_(controller) {}
  CableTap(const CableTap&) = delete;
  CableTap& operator=(const CableTap&) = delete;

  void ConnectKeyboard(KeyboardEnd& keyboard) { keyboard_ = &keyboard; }
  void SetObserver(TrafficObserver* observer) { observer_ = observer; }
  TrafficObserver* Observer() const { return observer_; }

  // ---- The keyboard's end, as the controller drives it ----
  void SetClockLine(ClockLine line) override {
    if (observer_ != nullptr && line != line_) observer_->ClockLineChanged(clock_.Now(), line);
    line_ = line;
    if (keyboard_ != nullptr) keyboard_->SetClockLine(line);
  }
  bool ReceiveFromHost(uint8_t byte) override {
    const bool taken = keyboard_ != nullptr && keyboard_->ReceiveFromHost(byte);
    if (observer_ != nullptr) observer_->ByteToKeyboard(clock_.Now(), byte, taken);
    return taken;
  }

  // ---- The controller's end, as the keyboard sends into it ----
  void ByteFromKeyboard(uint8_t byte) override {
    if (observer_ != nullptr) observer_->ByteFromKeyboard(clock_.Now(), byte);
    controller_.ByteFromKeyboard(byte);
  }

 private:
  const Clock& clock_;
  ControllerEnd& controller_;
  KeyboardEnd* keyboard_ = nullptr;
  TrafficObserver* observer_ = nullptr;
  ClockLine line_ = ClockLine::Released;  // as last driven, so only changes are told
};

}  // namespace pcat
