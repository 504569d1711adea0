// The 8042 on its own: a fake keyboard on its cable and a rig that drives
// the controller from the host side and the keyboard side.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "pcat/Clock.h"
#include "pcat/Controller.h"
#include "pcat/KeyboardCable.h"
#include "pcat/Machine.h"

namespace pcat::test {

// Stands in for the keyboard at the controller's end of the cable: records
// the clock line and the bytes clocked in.
class FakeKeyboard : public KeyboardEnd {
 public:
  void SetClockLine(ClockLine line) override { line_ = line; }
  bool ReceiveFromHost(uint8_t byte) override {
    if (!present) return false;
    received.push_back(byte);
    if (on_receive) on_receive(byte);
    return true;
  }
  ClockLine Line() const { return line_; }

  bool present = true;                      // false: nothing clocks host bytes in
  std::vector<uint8_t> received;            // host bytes clocked in, in order
  std::function<void(uint8_t)> on_receive;  // told of each byte clocked in

 private:
  ClockLine line_ = ClockLine::Released;
};

// A controller with a fake keyboard, a clock and a record of IRQ1 and of
// what the controller reported; of a machine configuration it takes the
// controller's part. Unless told otherwise the fake acknowledges
// each host byte with FA one frame later, as a keyboard does.
struct ControllerRig {
  explicit ControllerRig(const MachineConfig& config = {}) : controller(clock, config.controller) {
    keyboard.on_receive = [this](uint8_t) {
      if (!keyboard_acknowledges) return;
      clock.ScheduleAfter(Keyboard::ByteTime_us, [this] { controller.ByteFromKeyboard(0xFA); });
    };
    controller.ConnectKeyboard(keyboard);
    controller.ConnectInterruptLine([this](bool raised) { irq1 = raised; });
    controller.ConnectFaultReport([this](ControllerFault fault, uint8_t byte) {
      faults.push_back({fault, byte});
    });
  }

  uint8_t Status() const { return controller.ReadStatusPort(); }
  uint8_t ReadData() { return controller.ReadDataPort(); }
  void RunFor(Microseconds duration_us) { clock.AdvanceTo(clock.Now() + duration_us); }
  // Long enough for any answer or keyboard transfer to finish.
  void Settle() { RunFor(50 * MicrosecondsPerMillisecond); }

  // The keyboard sends bytes one by one, each a frame time after the last
  // (or after a host byte); whatever reaches the output buffer is read at
  // once. Returns what the host read.
  std::vector<uint8_t> KeyboardSendsAndHostReads(std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> read;
    for (uint8_t byte : bytes) {
      RunFor(Keyboard::ByteTime_us);
      controller.ByteFromKeyboard(byte);
      RunFor(Controller::AnswerDelay_us);
      if (controller.OutputBufferFull()) read.push_back(ReadData());
    }
    return read;
  }

  Clock clock;
  FakeKeyboard keyboard;
  Controller controller;
  bool keyboard_acknowledges = true;  // false: the test sends the replies itself
  bool irq1 = false;
  std::vector<std::pair<ControllerFault, uint8_t>> faults;
};

}  // namespace pcat::test
