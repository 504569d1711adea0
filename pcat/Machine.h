// The simulated PC/AT as a whole: processor side (bus, interrupt flag,
// interrupt delivery, software interrupts, virtual time) over the chips, and
// the test back door that sets up scenarios and inspects the machine.
//
// Programs never include this header: they reach the machine only through
// kbd/common/Hardware.h, which HardwareBinding.cpp implements on the machine
// that is running the program.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../kbd/common/Hardware.h"
#include "Bios.h"
#include "Bus.h"
#include "Clock.h"
#include "Console.h"
#include "Key.h"
#include "Keyboard.h"
#include "PortLog.h"

namespace pcat {

struct ControllerConfig {
  uint8_t command_byte = 0x45;                     // as a BIOS leaves it
  bool silent = false;                             // takes commands, never answers one
  bool busy = false;                               // input buffer never empties
  std::optional<uint8_t> self_test_answer = 0x55;  // nullopt: no answer to 0xAA
  uint8_t interface_test_answer = 0x00;            // answer to 0xAB
};

struct MachineConfig {
  KeyboardConfig keyboard;
  ControllerConfig controller;
  BiosKeyboardServices bios = BiosKeyboardServices::Enhanced;
  std::vector<uint16_t> typeahead;  // key words already in the BIOS buffer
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

enum class StopReason { Exited, Hung, Crashed };

struct RunResult {
  StopReason reason = StopReason::Exited;
  int exit_status = 0;   // the program's own when it exited
  std::string message;   // for Hung and Crashed: what happened
};

using ProgramMain = int (*)();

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
  // arguments are the command-line words after the program name.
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

  // ---- Processor side, used by HardwareBinding.cpp and the BIOS ----
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  uint8_t ReadByte(uint32_t linear_address) override;
  void WriteByte(uint32_t linear_address, uint8_t value) override;
  void IdleWithInterruptsEnabled(const char* waiting_for) override;
  void DisableInterrupts();
  void EnableInterrupts();
  void WaitMicroseconds(Microseconds duration_us);
  void SoftwareInterrupt(uint8_t number, kbd::Registers& registers);
  kbd::FarAddress RegisterHandler(kbd::InterruptHandler handler);
  void ConsoleWrite(std::string_view cp437_bytes);
  void ConsoleClear();
  const char* CommandLineWord(int n) const;

  // The machine whose program is running, for HardwareBinding.cpp.
  static Machine* Current();

 private:
  struct Chips;
  std::unique_ptr<Chips> chips_;
};

}  // namespace pcat
