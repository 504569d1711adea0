// Helpers for the keyboard tests: a wire that records every byte with its
// arrival time in place of the controller, a rig holding clock, wire and
// keyboard, fixtures named after the situation they set up, and the
// controller's set-2-to-set-1 translation to cross-check the code tables.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "../Clock.h"
#include "../Controller.h"
#include "../Keyboard.h"
#include "SimTestSupport.h"

namespace pcat::keyboard_test {

// "FA AB 83": bytes as two upper-case hex digits, separated by spaces.
using test::HexText;

// Stands in for the controller: records what arrives and when, and drives
// the clock line when a test tells it to.
class RecordingWire : public ControllerEnd {
 public:
  struct Arrival {
    Microseconds at_us;
    uint8_t byte;
  };

  explicit RecordingWire(const Clock& clock) : clock_(clock) {}

  void ByteFromKeyboard(uint8_t byte) override { arrivals_.push_back({clock_.Now(), byte}); }

  const std::vector<Arrival>& Arrivals() const { return arrivals_; }

  // "FA AB 83"
  std::string Bytes() const {
    std::vector<uint8_t> bytes;
    for (const Arrival& arrival : arrivals_) bytes.push_back(arrival.byte);
    return HexText(bytes);
  }

  // "FA@1050 AB@2050": each byte with the virtual time (µs) its frame ended.
  std::string Timeline() const {
    std::string text;
    for (const Arrival& arrival : arrivals_) {
      if (!text.empty()) text += ' ';
      text += HexText(std::span(&arrival.byte, 1)) + "@" + std::to_string(arrival.at_us);
    }
    return text;
  }

  void Forget() { arrivals_.clear(); }

 private:
  const Clock& clock_;
  std::vector<Arrival> arrivals_;
};

// Clock, recording wire and keyboard, with the few moves the tests make.
struct KeyboardRig {
  explicit KeyboardRig(KeyboardConfig config = {}) : keyboard(clock, wire, std::move(config)) {}

  Clock clock;
  RecordingWire wire{clock};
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

// ---- Fixtures, each named after the situation it sets up ----

inline KeyboardConfig NoKeyboardOnTheCable() {
  KeyboardConfig config;
  config.present = false;
  return config;
}

inline KeyboardConfig KeyboardInSet(int set) {
  KeyboardConfig config;
  config.scan_code_set = set;
  return config;
}

inline KeyboardConfig KeyboardWithIdentification(std::vector<uint8_t> identification) {
  KeyboardConfig config;
  config.identification = std::move(identification);
  return config;
}

// ---- The controller's translation, to cross-check the set-1 tables ----

// What a translating controller passes on for a run of set-2 bytes: 83 and
// 84 are looked up as 02 and 7F, F0 is folded into bit 7 of the next code,
// other bytes from 80 up pass unchanged.
inline std::vector<uint8_t> TranslateSet2ToSet1(std::span<const uint8_t> set2) {
  std::vector<uint8_t> set1;
  bool break_pending = false;
  for (uint8_t byte : set2) {
    if (const std::optional<uint8_t> code = TranslateToSet1(byte, break_pending)) set1.push_back(*code);
  }
  return set1;
}

}  // namespace pcat::keyboard_test
