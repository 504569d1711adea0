// MF2 keyboard (IBM 101/102-key Enhanced Keyboard), seen from its cable.
//
// Its end of the cable (the clock line and bytes from the host) and the
// scenario side (keys, raw bytes, configuration, inspection). The scan-code
// tables of sets 1, 2 and 3 and the shift-state rules are in ScanCodes.h;
// the 16-byte FIFO, the command decoder, typematic repeat and the shift
// state the keyboard keeps (keys held, Num Lock mode from ED) are here.
#pragma once

#include <bitset>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "Clock.h"
#include "Key.h"
#include "KeyboardCable.h"
#include "ScanCodes.h"

namespace pcat {

// What an MF2 keyboard answers after FA to F2 (read identification). Built
// byte by byte: GCC 12 takes the copy out of a braced list here for a read
// of uninitialised memory.
inline std::vector<uint8_t> Mf2Identification() {
  std::vector<uint8_t> bytes(2);
  bytes[0] = 0xAB;
  bytes[1] = 0x83;
  return bytes;
}

struct KeyboardConfig {
  bool present = true;                                        // false: nothing on the cable
  std::vector<uint8_t> identification = Mf2Identification();  // bytes after FA to F2
  int scan_code_set = 2;                                      // set in force at start
  // Indicator bits at start, as the last ED before the run left them (bit 0
  // Scroll Lock, 1 Num Lock, 2 Caps Lock); bit 1 is the Num Lock mode.
  uint8_t leds = 0;
};

class Keyboard final : public KeyboardEnd {
 public:
  Keyboard(Clock& clock, ControllerEnd& controller, KeyboardConfig config = {});
  ~Keyboard();  // cancels its events
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // ---- Its end of the cable (KeyboardCable.h) ----
  void SetClockLine(ClockLine line) override;
  bool ReceiveFromHost(uint8_t byte) override;

  // ---- Scenario and inspection ----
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
  // The keys held and the Num Lock mode that the shift-dependent codes
  // follow.
  ShiftState CurrentShiftState() const;
  // The command whose argument the next host byte is.
  enum class PendingArgument : uint8_t { None, SetLeds, SelectScanCodeSet, SetTypematic };
  // The queue whose front byte is being clocked out.
  enum class Sender : uint8_t { None, Replies, ScanBuffer };

  void CancelEvent(Clock::EventId& event);
  void StartNextByte();
  void FinishFrame();
  void AbortFrame();
  void QueueReply(uint8_t byte);
  void QueueKeystroke(std::span<const uint8_t> bytes);
  void ClearScanBuffer();
  void ClearOutput();
  void StartTypematic(Key key);
  void StopTypematic();
  void Repeat();
  void SetDefaults();
  void FinishSelfTest();
  void ReceiveByte(uint8_t byte);
  void SelectScanCodeSet(uint8_t argument);
  void ExecuteCommand(uint8_t command);
  bool IsDown(Key key) const;
  ScanSequence Codes(Key key, KeyTransition transition) const;

  Clock& clock_;
  ControllerEnd& controller_;
  const KeyboardConfig config_;

  // ---- Settings ----
  int scan_code_set_;     // set the keys send in
  bool scanning_ = true;  // keys send codes at all
  uint8_t leds_;          // ED bits; bit 1 is the Num Lock mode
  Microseconds typematic_delay_us_;
  Microseconds typematic_period_us_;

  // ---- Command decoder ----
  PendingArgument pending_argument_ = PendingArgument::None;
  Clock::EventId self_test_event_ = 0;  // AA due after FF; 0: no self-test running

  // ---- Output ----
  std::deque<uint8_t> replies_;      // answers to the host, sent before any scan byte
  std::deque<uint8_t> scan_buffer_;  // keystrokes (and raw bytes) not yet sent
  bool overrun_at_tail_ = false;     // the buffer's last byte is an overrun code
  uint8_t last_sent_;                // for Resend

  // ---- Wire ----
  ClockLine line_ = ClockLine::Released;  // as the controller drives it
  Microseconds released_since_us_;        // when the line last became free
  Sender sending_ = Sender::None;         // queue whose front byte is on the wire
  Clock::EventId frame_event_ = 0;        // end of the frame in flight

  // ---- Keys ----
  std::bitset<KeyCount> down_;        // keys held now
  std::optional<Key> typematic_key_;  // the key that repeats, if any
  Clock::EventId repeat_event_ = 0;   // its next repeat
};

}  // namespace pcat
