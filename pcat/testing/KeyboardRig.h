// The keyboard on its own: a recording controller end in its place, a rig
// holding clock, recorder and keyboard, and the controller's set-2 to set-1
// translation to cross-check the code tables.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pcat/Clock.h"
#include "pcat/Controller.h"
#include "pcat/Keyboard.h"
#include "pcat/KeyboardCable.h"
#include "pcat/Machine.h"
#include "pcat/testing/HexText.h"

namespace pcat::test {

// Stands in for the controller: records what arrives and when, and drives
// the clock line when a test tells it to.
class RecordingController : public ControllerEnd {
 public:
  struct Arrival {
    Microseconds at_us;
    uint8_t byte;
  };

  explicit RecordingController(const Clock& clock) : clock_(clock) {}

  void ByteFromKeyboard(uint8_t byte) override { arrivals_.push_back({clock_.Now(), byte}); }

  const std::vector<Arrival>& Arrivals() const { return arrivals_; }

  // The bytes alone, in order.
  std::vector<uint8_t> ByteValues() const {
    std::vector<uint8_t> bytes;
    for (const Arrival& arrival : arrivals_) bytes.push_back(arrival.byte);
    return bytes;
  }

  // "FA AB 83"
  std::string Bytes() const { return HexText(ByteValues()); }

  // "FA@1050 AB@2050": each byte with the virtual time (µs) its frame ended.
  std::string Timeline() const {
    std::string text;
    for (const Arrival& arrival : arrivals_) {
      if (!text.empty()) text += ' ';
      text += HexText(arrival.byte) + "@" + std::to_string(arrival.at_us);
    }
    return text;
  }

  void Forget() { arrivals_.clear(); }

 private:
  const Clock& clock_;
  std::vector<Arrival> arrivals_;
};

// Clock, recording controller and keyboard, with the few moves the tests
// make; of a machine configuration it takes the keyboard's part.
struct KeyboardRig {
  explicit KeyboardRig(const MachineConfig& config = {})
      : keyboard(clock, controller, config.keyboard) {}

  Clock clock;
  RecordingController controller{clock};
  Keyboard keyboard;

  void RunUntil(Microseconds at_us) { clock.AdvanceTo(at_us); }
  void RunFor(Microseconds duration_us) { clock.AdvanceTo(clock.Now() + duration_us); }
  void RunForMilliseconds(int64_t duration_ms) { RunFor(duration_ms * MicrosecondsPerMillisecond); }

  // Host bytes, 10 ms apart so that the answers to each come out first.
  void HostSends(const std::vector<uint8_t>& bytes) {
    for (uint8_t byte : bytes) {
      keyboard.ReceiveFromHost(byte);
      RunForMilliseconds(10);
    }
  }

  // Press, hold 10 ms, release, 10 ms more: short of the typematic delay.
  void Tap(Key key) {
    keyboard.Press(key);
    RunForMilliseconds(10);
    keyboard.Release(key);
    RunForMilliseconds(10);
  }
};

// ---- The controller's translation, to cross-check the set-1 tables ----

// What a translating controller passes on for a run of set-2 bytes: 83 and
// 84 are looked up as 02 and 7F, F0 is folded into bit 7 of the next code,
// other bytes from 80 up pass unchanged.
inline std::vector<uint8_t> TranslateSet2ToSet1(std::span<const uint8_t> set2) {
  std::vector<uint8_t> set1;
  bool break_pending = false;
  for (uint8_t byte : set2) {
    if (const std::optional<uint8_t> code = TranslateToSet1(byte, break_pending))
      set1.push_back(*code);
  }
  return set1;
}

}  // namespace pcat::test
