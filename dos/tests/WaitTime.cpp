// WAITTIME.COM: measures the keyboard programs' millisecond wait
// (kbd::WaitMilliseconds of kbd/common/HardwareDos.cpp, which times itself on
// channel 2 of the 8254) against two other clocks of the machine, and writes
// what it measured to the screen for wait_times_test.py.
//
//   WAITTIME        channel 0 as the BIOS left it
//   WAITTIME 1K     channel 0 first set to mode 2 with divisor 1193 (1 kHz),
//                   as resident programs do; put back at the end
//
// The clocks: channel 0's count, latched before and after each single wait
// (the mode from the 8254 read-back command: in mode 2 it falls by one per
// clock, in mode 3 by two, and with divisor 65536 it wraps after 54.9 or
// 27.5 ms), and the BIOS tick count at 0040:006Ch, counted by IRQ 0 over a
// run of waits. The output lines, each with integers only:
//
//   channel 0 mode M
//   divisor D
//   wait N ms, interrupts on|off: C clocks, flag kept|changed
//       the median over 25 waits of N ms, in clocks of 1.193182 MHz, from
//       channel 0; only with divisor 65536 and N below 27 ms
//   wait N ms x R, interrupts on: T ticks, flag kept|changed
//       the ticks counted over R waits, started just after a tick
//   poll N ms, interrupts on: C clocks, R reads, flag kept|changed
//       the median over 25 calls of kbd::PollStatusWithin with a bound of
//       N ms and a match that never comes, as for a controller that does
//       not answer; R is the reads of the last call
//
// Intel 8254 data sheet (read-back command, modes 2 and 3); IBM PC AT
// Technical Reference (BIOS data area: timer count at 006Ch, midnight at
// 1800B0h ticks).
#include <cstdint>

#include "dos/RealMode.h"
#include "kbd/common/Hardware.h"
#include "kbd/common/LineText.h"

namespace {

constexpr uint16_t Channel0Port = 0x40;
constexpr uint16_t ControlPort = 0x43;
constexpr uint8_t ReadBackChannel0Status = 0xE2;  // read-back: status only, channel 0
constexpr uint8_t LatchChannel0 = 0x00;
constexpr uint8_t Channel0Mode2 = 0x34;  // channel 0, low then high byte, mode 2, binary
constexpr uint8_t Channel0Mode3 = 0x36;
constexpr uint16_t FastDivisor = 1193;  // 1000.15 interrupts a second

constexpr uint16_t BiosSegment = 0x0040;
constexpr uint16_t TicksLow = 0x6C;
constexpr uint16_t TicksHigh = 0x6E;
constexpr uint32_t TicksPerDay = 0x1800B0;

constexpr int SingleWaits = 25;

bool InterruptsEnabled() { return (dos::ProcessorFlags() & kbd::CpuFlags::Interrupt) != 0; }

uint8_t Channel0Mode() {
  asm volatile("cli" ::: "memory");
  kbd::outb(ControlPort, ReadBackChannel0Status);
  const uint8_t status = kbd::inb(Channel0Port);
  asm volatile("sti" ::: "memory");
  const uint8_t mode = (status >> 1) & 0x07;
  return mode >= 6 ? static_cast<uint8_t>(mode - 4) : mode;  // 6 and 7 are 2 and 3
}

void SetChannel0(uint8_t control, uint16_t divisor) {
  asm volatile("cli" ::: "memory");
  kbd::outb(ControlPort, control);
  kbd::outb(Channel0Port, static_cast<uint8_t>(divisor & 0xFF));
  kbd::outb(Channel0Port, static_cast<uint8_t>(divisor >> 8));
  asm volatile("sti" ::: "memory");
}

// Channel 0's count; called with interrupts disabled.
uint16_t Channel0Count() {
  kbd::outb(ControlPort, LatchChannel0);
  const uint8_t low = kbd::inb(Channel0Port);
  const uint8_t high = kbd::inb(Channel0Port);
  return static_cast<uint16_t>(low | (high << 8));
}

uint32_t Ticks() {
  asm volatile("cli" ::: "memory");
  const uint32_t ticks = kbd::ReadMemoryWord(BiosSegment, TicksLow) |
                         (static_cast<uint32_t>(kbd::ReadMemoryWord(BiosSegment, TicksHigh)) << 16);
  asm volatile("sti" ::: "memory");
  return ticks;
}

const char* Decimal(uint32_t value, char (&buffer)[12]) {
  char* at = buffer + sizeof buffer - 1;
  *at = '\0';
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return at;
}

// A line of the label and the number.
void Line(const char* label, uint32_t value) {
  kbd::LineText<40> text;
  char digits[12];
  text.Append(label).Append(Decimal(value, digits));
  kbd::ConsoleWriteLine(text.Text());
}

// The median duration of single waits, in clocks, from channel 0 latched
// before and after each; interrupts stay as `enabled` says during each wait.
// With `poll`, each wait is a status poll bounded by `duration_ms` whose
// match never comes (no status has bit 0 among no bits).
void MeasureSingle(uint16_t duration_ms, bool enabled, uint8_t mode, bool poll = false) {
  uint16_t clocks[SingleWaits];
  bool kept = true;
  uint32_t reads = 0;
  for (int n = 0; n < SingleWaits; ++n) {
    asm volatile("cli" ::: "memory");
    const uint16_t before = Channel0Count();
    if (enabled) {
      asm volatile("sti" ::: "memory");
    }
    if (poll) {
      reads = kbd::PollStatusWithin(0x00, 0x01, duration_ms).reads;
    } else {
      kbd::WaitMilliseconds(duration_ms);
    }
    kept = kept && InterruptsEnabled() == enabled;
    asm volatile("cli" ::: "memory");
    const uint16_t after = Channel0Count();
    asm volatile("sti" ::: "memory");
    const uint16_t counts = static_cast<uint16_t>(before - after);
    clocks[n] = mode == 3 ? static_cast<uint16_t>(counts / 2) : counts;
  }
  for (int n = 1; n < SingleWaits; ++n) {  // insertion sort for the median
    for (int m = n; m > 0 && clocks[m - 1] > clocks[m]; --m) {
      const uint16_t swap = clocks[m];
      clocks[m] = clocks[m - 1];
      clocks[m - 1] = swap;
    }
  }
  kbd::LineText<80> text;
  char digits[12];
  text.Append(poll ? "poll " : "wait ").Append(Decimal(duration_ms, digits));
  text.Append(enabled ? " ms, interrupts on: " : " ms, interrupts off: ");
  text.Append(Decimal(clocks[SingleWaits / 2], digits)).Append(" clocks, ");
  if (poll) {
    text.Append(Decimal(reads, digits)).Append(" reads, ");
  }
  text.Append("flag ");
  text.Append(kept ? "kept" : "changed");
  kbd::ConsoleWriteLine(text.Text());
}

// The ticks counted over `repeats` waits, started just after a tick.
void MeasureRun(uint16_t duration_ms, uint16_t repeats) {
  const uint32_t first = Ticks();
  uint32_t start = first;
  while (start == first) {
    start = Ticks();
  }
  bool kept = true;
  for (uint16_t n = 0; n < repeats; ++n) {
    kbd::WaitMilliseconds(duration_ms);
    kept = kept && InterruptsEnabled();
  }
  uint32_t end = Ticks();
  if (end < start) {
    end += TicksPerDay;  // midnight passed
  }
  kbd::LineText<80> text;
  char digits[12];
  text.Append("wait ").Append(Decimal(duration_ms, digits)).Append(" ms x ");
  text.Append(Decimal(repeats, digits)).Append(", interrupts on: ");
  text.Append(Decimal(end - start, digits)).Append(" ticks, flag ");
  text.Append(kept ? "kept" : "changed");
  kbd::ConsoleWriteLine(text.Text());
}

}  // namespace

int main(int, char**) {
  const bool fast = kbd::CommandLineWord(1)[0] == '1';
  const uint8_t mode = Channel0Mode();
  Line("channel 0 mode ", mode);
  if (fast) {
    SetChannel0(Channel0Mode2, FastDivisor);
    Line("divisor ", FastDivisor);
    MeasureRun(1, 500);
    MeasureRun(10, 50);
    MeasureRun(100, 5);
    SetChannel0(mode == 3 ? Channel0Mode3 : Channel0Mode2, 0);  // divisor 65536 again
    return 0;
  }
  Line("divisor ", 65536);
  MeasureSingle(1, true, mode);
  MeasureSingle(4, true, mode);
  MeasureSingle(10, true, mode);
  MeasureSingle(10, false, mode);
  MeasureSingle(20, true, mode);
  MeasureSingle(20, true, mode, true);
  MeasureRun(200, 5);
  return 0;
}
