// System control port B of the IBM PC/AT (port 0x61), as the keyboard
// programs meet it: bits 0-3 hold what was last written, bit 4 toggles with
// each memory refresh, and nothing in it touches the keyboard. (On the PC and
// XT, bit 7 cleared the keyboard logic; on the AT that bit is a read-only
// status bit and writing it has no effect, so the acknowledge pulse of
// XT-style handlers is harmless. The AT's acknowledge is the read of 0x60.)
//
// Leaves out: timer 2 (bit 0 gates it, bit 5 would show its output; here
// bit 5 reads 0), the speaker (bit 1), and the parity and I/O channel check
// errors (bits 7 and 6 read 0; bits 2 and 3 only store their enables).
//
// References: IBM PC AT Technical Reference, system board (port 61h);
// 86Box src/port_6x.c (AT: pb = (pb & 0x10) | (val & 0x0f)); Bochs
// iodev/pit.cc (port 61h read); DOSBox-X read_p61/write_p61.
#pragma once

#include <cstdint>

#include "Clock.h"

namespace pcat {

namespace SystemControlBit {
constexpr uint8_t Timer2Gate = 0x01;           // gate of timer 2 (speaker tone)
constexpr uint8_t SpeakerData = 0x02;          // speaker on
constexpr uint8_t ParityCheckDisable = 0x04;   // RAM parity check off
constexpr uint8_t ChannelCheckDisable = 0x08;  // I/O channel check off
constexpr uint8_t Writable = 0x0F;             // the bits a write can change
constexpr uint8_t RefreshToggle = 0x10;        // flips with each refresh request
constexpr uint8_t Timer2Output = 0x20;         // timer 2 OUT (reads 0 here)
constexpr uint8_t ChannelCheck = 0x40;         // I/O channel check error (reads 0 here)
constexpr uint8_t ParityError = 0x80;          // RAM parity error (reads 0 here)
}  // namespace SystemControlBit

class SystemControlPort {
 public:
  // Refresh requests come from timer 1 every 15.085 µs; rounded here.
  static constexpr Microseconds RefreshPeriod_us = 15;
  // As POST leaves it: speaker off, both checks enabled.
  static constexpr uint8_t InitialValue = 0x00;

  // The port as read at this virtual time.
  uint8_t Read(Microseconds now_us) const;
  // Keeps bits 0-3; the others are read-only and dropped.
  void Write(uint8_t value);

  // The writable bits as last written.
  uint8_t WrittenBits() const { return written_; }

 private:
  uint8_t written_ = InitialValue;  // bits 0-3 as last written
};

}  // namespace pcat
