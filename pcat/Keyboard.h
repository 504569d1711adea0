// MF2 keyboard (IBM 101/102-key Enhanced Keyboard), seen from its cable.
//
// Public surface only: the controller side (the clock line and bytes from the
// host) and the test back door (keys, raw bytes, configuration, inspection).
// The implementation owns the scan-code tables of sets 1, 2 and 3, the
// 16-byte FIFO, the command decoder and typematic repeat.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Clock.h"
#include "Key.h"

namespace pcat {

// The controller's end of the keyboard cable.
class KeyboardWire {
 public:
  virtual ~KeyboardWire() = default;
  // A byte whose frame the keyboard has finished clocking out.
  virtual void ByteFromKeyboard(uint8_t byte) = 0;
};

// The controller holds the clock line low to inhibit the keyboard.
enum class ClockLine { Released, Inhibited };

struct KeyboardConfig {
  bool present = true;                                // false: nothing on the cable
  std::vector<uint8_t> identification = {0xAB, 0x83};  // bytes after FA to F2
  int scan_code_set = 2;                              // set in force at start
};

class Keyboard {
 public:
  Keyboard(Clock& clock, KeyboardWire& wire, KeyboardConfig config = {});
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // ---- Controller side ----
  // While inhibited the keyboard sends nothing and holds its data; a byte in
  // flight when the line goes low is aborted and sent again later.
  void SetClockLine(ClockLine line);
  // A byte from the host (a command or its argument). Returns false when no
  // keyboard drives the clock (absent), so the controller times out.
  bool ReceiveFromHost(uint8_t byte);

  // ---- Test back door ----
  void Press(Key key);
  void Release(Key key);
  // Bytes queued exactly as given, as the keyboard would send them.
  void SendRaw(const std::vector<uint8_t>& bytes);
  int ScanCodeSet() const;
  bool Present() const;
  // Bytes waiting in the keyboard in the order they will be sent: replies
  // first, then the scan FIFO.
  std::vector<uint8_t> PendingBytes() const;
  // Indicator bits last set by ED: bit 0 Scroll Lock, 1 Num Lock, 2 Caps Lock.
  uint8_t LedState() const;
  // False after F5 and during the FF self-test: keys send nothing.
  bool ScanningEnabled() const;

  // Wire time of one 11-bit frame at the keyboard's clock rate.
  static constexpr Microseconds ByteTime_us = 1000;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pcat
