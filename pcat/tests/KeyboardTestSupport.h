// Helpers for the keyboard tests: a wire that records every byte with its
// arrival time in place of the controller, a rig holding clock, wire and
// keyboard, fixtures named after the situation they set up, and the
// controller's set-2-to-set-1 translation to cross-check the code tables.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "../Clock.h"
#include "../Keyboard.h"

namespace pcat::keyboard_test {

// "FA AB 83": bytes as two upper-case hex digits, separated by spaces.
inline std::string HexBytes(std::span<const uint8_t> bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", byte);
    if (!text.empty()) text += ' ';
    text += digits;
  }
  return text;
}

// Stands in for the controller: records what arrives and when, and drives
// the clock line when a test tells it to.
class RecordingWire : public KeyboardWire {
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
    return HexBytes(bytes);
  }

  // "FA@1050 AB@2050": each byte with the virtual time (µs) its frame ended.
  std::string Timeline() const {
    std::string text;
    for (const Arrival& arrival : arrivals_) {
      if (!text.empty()) text += ' ';
      text += HexBytes(std::span(&arrival.byte, 1)) + "@" + std::to_string(arrival.at_us);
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

// Set-2 code to set-1 code, IBM AT 8042 ROM table at $0300.
constexpr std::array<uint8_t, 128> ControllerTranslation = {
    0xff, 0x43, 0x41, 0x3f, 0x3d, 0x3b, 0x3c, 0x58, 0x64, 0x44, 0x42, 0x40, 0x3e, 0x0f, 0x29, 0x59,
    0x65, 0x38, 0x2a, 0x70, 0x1d, 0x10, 0x02, 0x5a, 0x66, 0x71, 0x2c, 0x1f, 0x1e, 0x11, 0x03, 0x5b,
    0x67, 0x2e, 0x2d, 0x20, 0x12, 0x05, 0x04, 0x5c, 0x68, 0x39, 0x2f, 0x21, 0x14, 0x13, 0x06, 0x5d,
    0x69, 0x31, 0x30, 0x23, 0x22, 0x15, 0x07, 0x5e, 0x6a, 0x72, 0x32, 0x24, 0x16, 0x08, 0x09, 0x5f,
    0x6b, 0x33, 0x25, 0x17, 0x18, 0x0b, 0x0a, 0x60, 0x6c, 0x34, 0x35, 0x26, 0x27, 0x19, 0x0c, 0x61,
    0x6d, 0x73, 0x28, 0x74, 0x1a, 0x0d, 0x62, 0x6e, 0x3a, 0x36, 0x1c, 0x1b, 0x75, 0x2b, 0x63, 0x76,
    0x55, 0x56, 0x77, 0x78, 0x79, 0x7a, 0x0e, 0x7b, 0x7c, 0x4f, 0x7d, 0x4b, 0x47, 0x7e, 0x7f, 0x6f,
    0x52, 0x53, 0x50, 0x4c, 0x4d, 0x48, 0x01, 0x45, 0x57, 0x4e, 0x51, 0x4a, 0x37, 0x49, 0x46, 0x54,
};

// What a translating controller passes on for a run of set-2 bytes: 83 and
// 84 are looked up as 02 and 7F, F0 is folded into bit 7 of the next code,
// other bytes from 80 up pass unchanged.
inline std::vector<uint8_t> TranslateSet2ToSet1(std::span<const uint8_t> set2) {
  std::vector<uint8_t> set1;
  uint8_t break_bit = 0;
  for (uint8_t byte : set2) {
    if (byte == 0x83) byte = 0x02;
    if (byte == 0x84) byte = 0x7F;
    if (byte == 0xF0) {
      break_bit = 0x80;
    } else if (byte >= 0x80) {
      set1.push_back(byte);
    } else {
      set1.push_back(ControllerTranslation[byte] | break_bit);
      break_bit = 0;
    }
  }
  return set1;
}

}  // namespace pcat::keyboard_test
