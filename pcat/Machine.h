// The simulated PC/AT as a whole: processor side (bus, interrupt flag,
// interrupt delivery, software interrupts, virtual time) over the chips, and
// the test back door that sets up scenarios and inspects the machine.
//
// Programs never include this header: they reach the machine only through
// kbd/common/Hardware.h, which HardwareBinding.cpp implements on the machine
// that is running the program.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../kbd/common/HardwareTypes.h"
#include "Bios.h"
#include "Bus.h"
#include "Clock.h"
#include "Console.h"
#include "Controller.h"
#include "InterruptController.h"
#include "Key.h"
#include "Keyboard.h"
#include "PortLog.h"
#include "SystemControlPort.h"

namespace pcat {

// A time limit that is never reached.
constexpr Microseconds NoTimeLimit = std::numeric_limits<Microseconds>::max();

struct MachineConfig {
  KeyboardConfig keyboard;
  ControllerConfig controller;  // in Controller.h
  BiosKeyboardServices bios = BiosKeyboardServices::Enhanced;
  std::vector<uint16_t> typeahead;  // key words already in the BIOS buffer
  // A program that keeps polling or waiting while nothing has happened for
  // this long, with no event pending and no input to come, is hung.
  Microseconds quiet_time_before_hang_us = 1 * MicrosecondsPerSecond;
  // A run that reaches this virtual time is stopped, so that a program that
  // never ends by itself (a monitor under a key that is never released)
  // cannot run for ever unattended. Events due at the limit still run.
  Microseconds time_limit_us = NoTimeLimit;
};

class Machine;

// Input that does not come from the scripted event queue: the terminal
// front end. Polled at every hardware-interface call.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // May schedule keyboard events at or after machine.Now(), and may sleep to
  // pace virtual time to the wall clock.
  virtual void Poll(Machine& machine) = 0;
  // True while more input may still come; false once none can.
  virtual bool MayProduceInput() const = 0;
};

enum class StopReason { Exited, Hung, Crashed, TimeLimit };

struct RunResult {
  StopReason reason = StopReason::Exited;
  int exit_status = 0;   // the program's own when it exited
  std::string message;   // for Hung, Crashed and TimeLimit: what happened
};

using ProgramMain = int (*)();

// What a hardware call of the program is, as far as naming a hang needs it.
enum class ProgramCall { StatusRead, Other };

// Told of each access the machine does not model (an unknown port, command
// or vector) as it is recorded, in the words of UnknownAccesses(). One
// observer for the whole process: the test programs install one that fails
// the running test. Pass nullptr to remove it; gives the one it replaces.
using UnknownAccessObserver = void (*)(const std::string& description);
UnknownAccessObserver SetUnknownAccessObserver(UnknownAccessObserver observer);

class Machine : public SystemBus {
 public:
  explicit Machine(MachineConfig config = {});
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // ---- Scenario: keyboard events at virtual times from the program's start ----
  void PressAt(Microseconds at_us, Key key);
  void ReleaseAt(Microseconds at_us, Key key);
  void TapAt(Microseconds at_us, Key key);  // released 100 ms later
  void HoldAt(Microseconds at_us, Key key, Microseconds duration_us);  // typematic, then release
  void SendAt(Microseconds at_us, std::vector<uint8_t> bytes);  // raw, as on the wire
  void SetInputSource(InputSource* source);

  // ---- Running a program (once per machine) ----
  // arguments are the command-line words after the program name. The program
  // starts at virtual time 0 with interrupts enabled; scenario times are
  // virtual times.
  RunResult Run(ProgramMain program, const std::vector<std::string>& arguments = {});

  // ---- Inspection ----
  uint8_t CommandByte() const;
  kbd::FarAddress Vector(uint8_t number) const;
  int ScanCodeSet() const;
  bool InterruptsEnabled() const;
  bool KeyboardInterfaceEnabled() const;  // command byte bit 4 clear
  std::vector<uint16_t> BiosBuffer() const;
  Microseconds Now() const;
  const Console& Screen() const;
  Console& Screen();
  const PortLog& Log() const;
  Keyboard& KeyboardDevice();
  Clock& VirtualClock();
  const Controller& KeyboardController() const;
  const InterruptController& InterruptChip() const;
  const SystemControlPort& SystemPort() const;
  // What the machine met and does not model (ports without a device,
  // controller or 8259 commands it ignores, a keyboard ignoring the clock
  // line, software interrupts that found only the default IRET), one line
  // each, consecutive repeats folded as " xN". Empty in a clean run.
  std::vector<std::string> UnknownAccesses() const;

  // ---- Processor side, used by HardwareBinding.cpp and the BIOS ----
  // A hardware-interface call of the program begins and ends with these:
  // the input source is polled, and a pending IRQ1 is taken when IF is set.
  void BeginHardwareCall(ProgramCall call = ProgramCall::Other);
  void EndHardwareCall();
  // Port accesses cost one bus cycle (1 µs) each and run the events due.
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  uint8_t ReadByte(uint32_t linear_address) override;
  void WriteByte(uint32_t linear_address, uint8_t value) override;
  // The program's word accesses to memory; one bus cycle each.
  uint16_t ReadMemoryWord(uint16_t segment, uint16_t offset);
  void WriteMemoryWord(uint16_t segment, uint16_t offset, uint16_t value);
  void IdleWithInterruptsEnabled(const char* waiting_for) override;
  void DisableInterrupts();
  void EnableInterrupts();
  void WaitMicroseconds(Microseconds duration_us);
  // INT n: IF is cleared while the handler runs and the caller's IF is put
  // back afterwards (as IRET would); the returned flags are the handler's,
  // with the caller's IF.
  void SoftwareInterrupt(uint8_t number, kbd::Registers& registers);
  kbd::FarAddress RegisterHandler(kbd::InterruptHandler handler);
  void ConsoleWrite(std::string_view cp437_bytes);
  void ConsoleClear();
  // INT 16h AH=01h through the vector; true while a key waits (or the
  // second byte of an extended key read by ConsoleReadKey).
  bool ConsoleKeyWaiting();
  // INT 16h AH=00h through the vector: the character, or 0 and then the
  // scan code on the next call for an extended key (character 00h or E0h).
  uint8_t ConsoleReadKey();
  const char* CommandLineWord(int n) const;

  // The machine whose program is running, for HardwareBinding.cpp.
  static Machine* Current();

 private:
  // What a polling or waiting call waits for, to name it when it hangs.
  enum class Waiting { PortPoll, MillisecondWait, SoftwareInterrupt, MemoryPoll };

  void PassTime(Microseconds duration_us);
  void StopAtTimeLimit() const;
  void NoteActivity();
  void TakeInterrupts();
  void RunVector(uint8_t number, kbd::Registers& registers);
  void PollInput();
  bool InputMayCome() const;
  void CheckForHang(Waiting what, uint16_t detail, uint16_t value);

  struct Chips;
  std::unique_ptr<Chips> chips_;
};

}  // namespace pcat
