// The processor's side of the simulated PC/AT, as the hardware binding
// (HardwareBinding.cpp) drives it for the program that is running: the
// program's port and memory accesses, its interrupt flag, software
// interrupts, console calls, waits and command line. Nothing here sets up a
// machine or looks into one; that is Machine.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "../kbd/common/HardwareTypes.h"
#include "Clock.h"

namespace pcat {

// What a hardware call of the program is, as far as naming a hang needs it.
enum class ProgramCall { StatusRead, Other };

class ProcessorSide {
 public:
  // The machine whose program is running on this thread; null outside a run.
  static ProcessorSide* Current();

  // A hardware-interface call of the program begins and ends with these:
  // the input source is polled, and a pending IRQ1 is taken when IF is set.
  virtual void BeginHardwareCall(ProgramCall call) = 0;
  virtual void EndHardwareCall() = 0;
  // Port accesses cost one bus cycle (1 µs) each and run the events due.
  virtual uint8_t In(uint16_t port) = 0;
  // A whole poll of status port 0x64, a hardware call of its own per read:
  // reads until (status & mask) == match, or max_reads reads (0: no bound),
  // or within_us of virtual time since it began (0: no bound). Each read is
  // what BeginHardwareCall, In(0x64) and EndHardwareCall make of it; a run
  // of reads that cannot change anything but the clock and the port log is
  // counted at once. inb(0x64) is a poll of one read. The count of reads
  // stops at 2^32 - 1.
  virtual kbd::StatusPoll PollStatus(uint8_t mask, uint8_t match, uint32_t max_reads,
                                     Microseconds within_us) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
  // The program's word accesses to memory; one bus cycle each.
  virtual uint16_t ReadMemoryWord(uint16_t segment, uint16_t offset) = 0;
  virtual void WriteMemoryWord(uint16_t segment, uint16_t offset, uint16_t value) = 0;
  virtual void DisableInterrupts() = 0;
  virtual void EnableInterrupts() = 0;
  virtual void WaitMicroseconds(Microseconds duration_us) = 0;
  // INT n: IF is cleared while the handler runs and the caller's IF is put
  // back afterwards (as IRET would); the returned flags are the handler's,
  // with the caller's IF.
  virtual void SoftwareInterrupt(uint8_t number, kbd::Registers& registers) = 0;
  virtual kbd::FarAddress RegisterHandler(kbd::InterruptHandler handler) = 0;
  virtual void ConsoleWrite(std::string_view cp437_bytes) = 0;
  virtual void ConsoleClear() = 0;
  // INT 16h AH=01h through the vector; true while a key waits (or the
  // second byte of an extended key read by ConsoleReadKey).
  virtual bool ConsoleKeyWaiting() = 0;
  // INT 16h AH=00h through the vector: the character, or 0 and then the
  // scan code on the next call for an extended key (character 00h or E0h).
  virtual uint8_t ConsoleReadKey() = 0;
  virtual const char* CommandLineWord(int n) const = 0;

 protected:
  ~ProcessorSide() = default;
};

}  // namespace pcat
