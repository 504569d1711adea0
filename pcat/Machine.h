// The simulated PC/AT as a whole: the chips composed on one clock, the
// processor side over them (bus, interrupt flag, interrupt delivery,
// software interrupts, virtual time), and the faces through which front
// ends and tests set up scenarios, run a program and inspect the machine.
//
// Programs never include this header: they reach the machine only through
// kbd/common/Hardware.h, which HardwareBinding.cpp implements on the
// ProcessorSide of the machine that is running the program.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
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
#include "Memory.h"
#include "PortLog.h"
#include "ProcessorSide.h"
#include "SystemControlPort.h"
#include "Traffic.h"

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
  // The input source is asked at most once in this much virtual time (0: at
  // every hardware call), for a source whose Poll costs far more than a
  // port access, such as a browser page's; keys it passes on then reach
  // the keyboard up to this much later.
  Microseconds input_poll_interval_us = 0;
  // How much of the port log and of the console transcript is kept at
  // least (PortLog.h, Console.h); 0 keeps none, for a long interactive run
  // that never looks at them.
  size_t port_log_capacity = PortLog::DefaultCapacity;
  size_t transcript_capacity = Console::DefaultTranscriptCapacity;
};

class Machine;

// Input that does not come from the scripted event queue: a front end's
// (the terminal's, the browser page's). Polled at the hardware-interface
// calls, at most once per MachineConfig::input_poll_interval_us.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // May schedule keyboard events at or after machine.Now(), and may sleep to
  // pace virtual time to the wall clock.
  virtual void Poll(Machine& machine) = 0;
  // True while more input may still come; false once none can. Changes
  // only in Poll: between two polls the machine takes it as it was.
  virtual bool MayProduceInput() const = 0;
};

enum class StopReason { Exited, Hung, Crashed, TimeLimit };

struct RunResult {
  StopReason reason = StopReason::Exited;
  int exit_status = 0;  // the program's own when it exited
  std::string message;  // for Hung, Crashed and TimeLimit: what happened
};

using ProgramMain = int (*)();

// Told of each access the machine does not model (an unknown port, command
// or vector) as it is recorded, in the words of UnknownAccesses(). One
// observer for the whole process: the test programs install one that fails
// the running test. Pass nullptr to remove it; gives the one it replaces.
using UnknownAccessObserver = void (*)(const std::string& description);
UnknownAccessObserver SetUnknownAccessObserver(UnknownAccessObserver observer);

// The simulated PC/AT, with one face for each kind of user:
//   composition   the MachineConfig given to the constructor;
//   running       Run, SetInputSource, SetConsoleObserver;
//   scenario      keyboard events and front-end actions at virtual times,
//                 set before or during the run;
//   inspection    const answers and const views of the chips;
//   processor     ProcessorSide (private here), for the hardware binding,
//                 and SystemBus (private too), for the BIOS handlers.
class Machine final : private SystemBus, private ProcessorSide {
 public:
  explicit Machine(MachineConfig config = {});
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // ---- Scenario: events at virtual times from the program's start ----
  void PressAt(Microseconds at_us, Key key);
  void ReleaseAt(Microseconds at_us, Key key);
  void TapAt(Microseconds at_us, Key key);                             // released 100 ms later
  void HoldAt(Microseconds at_us, Key key, Microseconds duration_us);  // typematic, then release
  void SendAt(Microseconds at_us, std::vector<uint8_t> bytes);         // raw, as on the wire
  // A front end's or test's own action at a virtual time (a sample of the
  // machine, the next keystroke of a typist); it may use the scenario verbs
  // and inspection, as between events.
  void CallAt(Microseconds at_us, std::function<void()> action);

  // ---- Running a program (once per machine) ----
  // arguments are the command-line words after the program name. The program
  // starts at virtual time 0 with interrupts enabled; scenario times are
  // virtual times.
  RunResult Run(ProgramMain program, const std::vector<std::string>& arguments = {});
  void SetInputSource(InputSource* source);
  void SetConsoleObserver(ConsoleObserver* observer);
  // Told of the bytes on the keyboard cable, the clock line and IRQ 1
  // (Traffic.h); nullptr for none.
  void SetTrafficObserver(TrafficObserver* observer);

  // ---- Inspection ----
  // The machine whose program is running on this thread, for a test's
  // look from inside the program; null outside a run.
  static const Machine* Running();
  uint8_t CommandByte() const;
  kbd::FarAddress Vector(uint8_t number) const;
  int ScanCodeSet() const;
  bool InterruptsEnabled() const;
  bool KeyboardInterfaceEnabled() const;  // command byte bit 4 clear
  std::vector<uint16_t> BiosBuffer() const;
  Microseconds Now() const;
  const Console& Screen() const { return console_; }
  const PortLog& Log() const { return log_; }
  const Keyboard& KeyboardDevice() const { return keyboard_; }
  const Clock& VirtualClock() const { return clock_; }
  const Controller& KeyboardController() const { return controller_; }
  const InterruptController& InterruptChip() const { return pic_; }
  const SystemControlPort& SystemPort() const { return system_port_; }
  // What the machine met and does not model (ports without a device,
  // controller or 8259 commands it ignores, a keyboard ignoring the clock
  // line, software interrupts that found only the default IRET), one line
  // each, consecutive repeats folded as " xN". Empty in a clean run.
  std::vector<std::string> UnknownAccesses() const;

 private:
  friend class ProcessorSide;

  // Something met that the machine does not model.
  struct UnknownAccess {
    enum class Kind : uint8_t {
      PortRead,           // read of a port with no device
      PortWrite,          // write to a port with no device
      InterruptCommand,   // 8259 command this model refuses
      ControllerCommand,  // 8042 command this model ignores
      KeyboardWhileHeld,  // keyboard byte while the clock line was held
      DefaultReturn,      // an interrupt that reached the default IRET
    };
    Kind kind;
    uint16_t where;  // port, or vector number
    uint16_t value;  // byte written, command, or AX
    uint32_t repeat;
  };
  static std::string UnknownAccessText(const UnknownAccess& access);

  // The two messages of a hung status poll that may wait for either bit 0
  // or bit 1; its next call tells which (hang detection in Machine.cpp).
  struct HangProbe {
    std::string if_polled_again;  // the program waits for bit 1 to clear
    std::string if_left;          // the program waited for bit 0
  };

  // What a polling or waiting call waits for, to name it when it hangs.
  enum class Waiting { PortPoll, MillisecondWait, SoftwareInterrupt, MemoryPoll };

  // ---- SystemBus, for the BIOS ----
  uint8_t ReadByte(uint32_t linear_address) override;
  void WriteByte(uint32_t linear_address, uint8_t value) override;
  void IdleWithInterruptsEnabled(const char* waiting_for) override;

  // ---- ProcessorSide, for the hardware binding (In and Out serve both) ----
  void BeginHardwareCall(ProgramCall call) override;
  void EndHardwareCall() override;
  uint8_t In(uint16_t port) override;
  kbd::StatusPoll PollStatus(uint8_t mask, uint8_t match, uint32_t max_reads,
                             Microseconds within_us) override;
  void Out(uint16_t port, uint8_t value) override;
  uint16_t ReadMemoryWord(uint16_t segment, uint16_t offset) override;
  void WriteMemoryWord(uint16_t segment, uint16_t offset, uint16_t value) override;
  void DisableInterrupts() override;
  void EnableInterrupts() override;
  void WaitMicroseconds(Microseconds duration_us) override;
  void SoftwareInterrupt(uint8_t number, kbd::Registers& registers) override;
  kbd::FarAddress RegisterHandler(kbd::InterruptHandler handler) override;
  void ConsoleWrite(std::string_view cp437_bytes) override;
  void ConsoleClear() override;
  bool ConsoleKeyWaiting() override;
  uint8_t ConsoleReadKey() override;
  const char* CommandLineWord(int n) const override;

  void RecordUnknown(UnknownAccess::Kind kind, uint16_t where, uint16_t value);
  uint64_t UnchangingStatusReads() const;
  void PassTime(Microseconds duration_us);
  void StopAtTimeLimit() const;
  void NoteActivity();
  void TakeInterrupts();
  void RunVector(uint8_t number, kbd::Registers& registers);
  void PollInput();
  bool InputMayCome() const;
  void CheckForHang(Waiting what, uint16_t detail, uint16_t value);

  const MachineConfig config_;
  Clock clock_;  // first: the chips below schedule on it until they are gone
  Controller controller_;
  CableTap cable_;  // between controller_ and keyboard_, before keyboard_, which holds it
  Keyboard keyboard_;
  InterruptController pic_;
  SystemControlPort system_port_;
  Memory memory_;
  HandlerRegistry handlers_;
  Bios bios_;
  Console console_;
  PortLog log_;
  std::vector<UnknownAccess> unknown_;
  uint64_t unknown_not_kept_ = 0;  // accesses met after the list was full

  bool interrupt_flag_ = true;                 // the processor's IF
  uint8_t vector_running_ = 0;                 // the vector whose handler runs now
  InputSource* input_ = nullptr;               // the interactive front end (terminal, page), if any
  std::vector<std::string> command_words_;     // the command line, split into words
  std::optional<uint8_t> pending_scan_code_;   // second byte of an extended key
  Microseconds last_activity_us_ = 0;          // when anything last happened
  bool hang_suspected_ = false;                // a waiting call came after the quiet stretch
  std::optional<HangProbe> probe_;             // a hung status poll asked what it waits for
  Microseconds time_bounded_poll_end_us_ = 0;  // the bound of the status poll running; 0: none

  // When the input source was last asked (MachineConfig::input_poll_interval_us).
  std::optional<Microseconds> last_input_poll_us_;
};

}  // namespace pcat
