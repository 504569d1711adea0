// The simulated PC/AT: the processor side over the chips, virtual time,
// interrupt delivery, the end of a run, and the test back door.
//
// Models: one bus with one decode point for the ports the keyboard programs
// use (0x60 and 0x64 the 8042, 0x61 port B, 0x20 and 0x21 the master 8259);
// each port access costs one ISA bus cycle (1 µs) and runs the events due
// by then; the processor's IF; IRQ1 taken as INT 09h through the vector
// table at the hardware-interface calls of the program (where a real
// processor finishes an instruction), never in the middle of one; software
// interrupts through the vector table; a run ending when the program returns,
// when it crashes (a vector pointing where no handler is), when it hangs or
// when virtual time reaches MachineConfig::time_limit_us.
//
// Leaves out: every other device and port (reads give FFh, as from an empty
// bus; both kinds are listed in UnknownAccesses()), instruction timing
// (host code between two hardware calls takes no virtual time, console
// output and CLI/STI take none, memory accesses of the BIOS take none), the
// one-instruction delay after STI, NMI and the other IRQ lines.
//
// Hang detection. A run is hung when the program keeps polling a port,
// reading memory, calling a software interrupt or waiting while nothing can
// change any more: no event is pending in the clock queue, no input source
// may still produce input, and nothing has happened (no event ran, no
// interrupt was taken, no port was written, no byte was read from 0x60) for
// MachineConfig::quiet_time_before_hang_us of virtual time.
// The second such call after that stretch ends the run, so one last look
// after a single long wait is not taken for a hang. A bounded poll (65536
// status reads take 65.5 ms) is never flagged. Waiting inside INT 16h with
// nothing pending and no input to come is flagged at once: nothing could
// ever end that wait. The message names what the program waited for.
//
// References: IBM PC AT Technical Reference (system board: I/O map, ISA
// cycle, interrupt vectors); Intel 8259A datasheet (INTA, EOI); Intel iAPX
// 286 Programmer's Reference (INT, IRET, IF).
#include "Machine.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Memory.h"

namespace pcat {

namespace {

// The I/O map as far as it is decoded.
namespace Port {
constexpr uint16_t InterruptCommand = 0x20;  // 8259 master: OCW2/OCW3, IRR/ISR
constexpr uint16_t InterruptMask = 0x21;     // 8259 master: IMR
constexpr uint16_t KeyboardData = 0x60;      // 8042 DBBOUT / DBBIN data
constexpr uint16_t SystemControl = 0x61;     // port B
constexpr uint16_t ControllerStatus = 0x64;  // 8042 status / DBBIN command
}  // namespace Port

namespace VectorNumber {
constexpr uint8_t Keyboard = 0x09;         // IRQ1
constexpr uint8_t KeyboardService = 0x16;  // BIOS keyboard services
}  // namespace VectorNumber

// INT 16h functions the console uses.
namespace KeyboardFunction {
constexpr uint16_t ReadKey = 0x0000;    // AH=00h
constexpr uint16_t KeyStatus = 0x0100;  // AH=01h
}  // namespace KeyboardFunction

// The IBM AT BIOS's IRET for vectors with nothing behind them.
constexpr kbd::FarAddress DefaultReturn{Bios::RomSegment, 0xFF53};

constexpr Microseconds BusCycle_us = 1;  // one ISA bus cycle
// How long a tapped key stays down.
constexpr Microseconds TapDuration_us = 100 * MicrosecondsPerMillisecond;
// With an input source and no event pending, time moves in steps of this
// size, polling the source between them.
constexpr Microseconds InputPollStep_us = 1 * MicrosecondsPerMillisecond;

// Lines of UnknownAccesses() kept; later ones are only counted.
constexpr size_t MaxUnknownAccessLines = 1000;

constexpr uint8_t ExtendedKeyCharacter = 0xE0;  // grey keys in the BIOS buffer

// A status poll that hangs with bit 1 (input buffer full) stuck set and
// bit 0 (output buffer full) clear may wait for either bit: for the
// controller to take a byte, or for its answer (a program that wrote a
// command and gave up waiting for the controller to take it, then reads
// the answer). Both read the same value again and again, so the bus alone
// cannot tell them apart. The hung run asks the program instead: its next
// status read shows bit 0 set as well. A program waiting for bit 0 leaves
// its loop and makes some other call; one waiting for bit 1 to clear reads
// the status again. The run ends at that next call, before it takes effect,
// with the message that fits.
struct HangProbe {
  std::string if_polled_again;  // the program waits for bit 1 to clear
  std::string if_left;          // the program waited for bit 0
};

// Thrown inside a hardware call to end the run; caught in Machine::Run. The
// program's frames in between hold nothing that needs a destructor.
struct MachineStopped {
  StopReason reason;
  std::string message;
};

thread_local Machine* current_machine = nullptr;

UnknownAccessObserver unknown_access_observer = nullptr;

// Adapts the MF2 keyboard to the controller's end of the cable.
class KeyboardCable final : public KeyboardPort {
 public:
  explicit KeyboardCable(Keyboard& keyboard) : keyboard_(keyboard) {}
  void SetClockLine(ClockLine line) override { keyboard_.SetClockLine(line); }
  bool ReceiveFromHost(uint8_t byte) override { return keyboard_.ReceiveFromHost(byte); }

 private:
  Keyboard& keyboard_;
};

// Something met that the machine does not model.
struct UnknownAccess {
  enum class Kind : uint8_t {
    PortRead,            // read of a port with no device
    PortWrite,           // write to a port with no device
    InterruptCommand,    // 8259 command this model refuses
    ControllerCommand,   // 8042 command this model ignores
    KeyboardWhileHeld,   // keyboard byte while the clock line was held
    DefaultReturn,       // an interrupt that reached the default IRET
  };
  Kind kind;
  uint16_t where;  // port, or vector number
  uint16_t value;  // byte written, command, or AX
  uint32_t repeat;
};

std::string Printed(const char* format, unsigned first, unsigned second = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, first, second);
  return text;
}

// A virtual duration as a person writes it: "600 s", "250 ms", "40 us".
std::string DurationText(Microseconds duration_us) {
  if (duration_us % MicrosecondsPerSecond == 0) {
    return std::to_string(duration_us / MicrosecondsPerSecond) + " s";
  }
  if (duration_us % MicrosecondsPerMillisecond == 0) {
    return std::to_string(duration_us / MicrosecondsPerMillisecond) + " ms";
  }
  return std::to_string(duration_us) + " us";
}

std::string UnknownAccessText(const UnknownAccess& access) {
  std::string text;
  switch (access.kind) {
    case UnknownAccess::Kind::PortRead:
      text = Printed("in %02X: no device at this port (read FF)", access.where);
      break;
    case UnknownAccess::Kind::PortWrite:
      text = Printed("out %02X %02X: no device at this port", access.where, access.value);
      break;
    case UnknownAccess::Kind::InterruptCommand:
      text = Printed("out %02X %02X: 8259 command not modelled, ignored", access.where, access.value);
      break;
    case UnknownAccess::Kind::ControllerCommand:
      text = Printed("out 64 %02X: controller command not modelled, ignored", access.value);
      break;
    case UnknownAccess::Kind::KeyboardWhileHeld:
      text = Printed("keyboard sent %02X while the controller held the clock line (dropped)",
                     access.value);
      break;
    case UnknownAccess::Kind::DefaultReturn:
      text = Printed("int %02X ax=%04X: only the default IRET at F000:FF53 behind the vector",
                     access.where, access.value);
      break;
  }
  if (access.repeat > 1) text += " x" + std::to_string(access.repeat);
  return text;
}

// The command line as DOS keeps it (the words joined by single spaces),
// split again into words at every byte up to 0x20.
std::vector<std::string> CommandLineWords(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += argument;
  }
  std::vector<std::string> words;
  std::string word;
  for (char character : line) {
    if (static_cast<unsigned char>(character) <= 0x20) {
      if (!word.empty()) words.push_back(std::exchange(word, {}));
    } else {
      word += character;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

struct Machine::Chips {
  explicit Chips(Machine& machine, MachineConfig config_in)
      : config(std::move(config_in)),
        controller(clock, config.controller),
        keyboard(clock, controller, config.keyboard),
        cable(keyboard),
        bios(machine, config.bios) {
    controller.ConnectInterruptLine([this](bool raised) { pic.SetIrq1Level(raised); });
    controller.ConnectFaultReport([this](ControllerFault fault, uint8_t byte) {
      const auto kind = fault == ControllerFault::UnknownCommand
                            ? UnknownAccess::Kind::ControllerCommand
                            : UnknownAccess::Kind::KeyboardWhileHeld;
      RecordUnknown(kind, 0, byte);
    });
    controller.ConnectKeyboard(cable);
  }

  void RecordUnknown(UnknownAccess::Kind kind, uint16_t where, uint16_t value) {
    if (!unknown.empty()) {
      UnknownAccess& last = unknown.back();
      if (last.kind == kind && last.where == where && last.value == value) {
        ++last.repeat;
        return;
      }
    }
    const UnknownAccess access{kind, where, value, 1};
    if (unknown_access_observer != nullptr) unknown_access_observer(UnknownAccessText(access));
    // A program alternating between two unknown ports for a whole run would
    // otherwise grow the list without bound.
    if (unknown.size() == MaxUnknownAccessLines) {
      ++unknown_not_kept;
      return;
    }
    unknown.push_back(access);
  }

  const MachineConfig config;
  Clock clock;  // first: the chips below schedule on it until they are gone
  Controller controller;
  Keyboard keyboard;
  KeyboardCable cable;
  InterruptController pic;
  SystemControlPort system_port;
  Memory memory;
  HandlerRegistry handlers;
  Bios bios;
  Console console;
  PortLog log;
  std::vector<UnknownAccess> unknown;
  uint64_t unknown_not_kept = 0;  // accesses met after the list was full

  bool interrupt_flag = true;            // the processor's IF
  uint8_t vector_running = 0;            // the vector whose handler runs now
  InputSource* input = nullptr;          // the terminal front end, if any
  std::vector<std::string> command_words;  // the command line, split into words
  std::optional<uint8_t> pending_scan_code;  // second byte of an extended key
  Microseconds last_activity_us = 0;     // when anything last happened
  bool hang_suspected = false;           // a waiting call came after the quiet stretch
  std::optional<HangProbe> probe;        // a hung status poll being asked what it waits for
};

Machine::Machine(MachineConfig config)
    : chips_(std::make_unique<Chips>(*this, std::move(config))) {
  Chips& c = *chips_;
  // The vector table and data area as POST leaves them.
  c.handlers.Place(DefaultReturn, [&c](kbd::Registers& registers) {
    c.RecordUnknown(UnknownAccess::Kind::DefaultReturn, c.vector_running, registers.ax);
  });
  for (int number = 0; number < 256; ++number) {
    c.memory.SetVector(static_cast<uint8_t>(number), DefaultReturn);
  }
  const kbd::FarAddress keyboard_interrupt{Bios::RomSegment, Bios::KeyboardInterruptOffset};
  const kbd::FarAddress keyboard_service{Bios::RomSegment, Bios::KeyboardServiceOffset};
  c.handlers.Place(keyboard_interrupt, [&c](kbd::Registers&) { c.bios.KeyboardInterrupt(); });
  c.handlers.Place(keyboard_service, [&c](kbd::Registers& registers) {
    c.bios.KeyboardService(registers);
  });
  c.memory.SetVector(VectorNumber::Keyboard, keyboard_interrupt);
  c.memory.SetVector(VectorNumber::KeyboardService, keyboard_service);
  c.bios.InitialiseDataArea();
  for (uint16_t key_word : c.config.typeahead) c.bios.StoreKey(key_word);
}

Machine::~Machine() = default;

// ---- Scenario ----

void Machine::PressAt(Microseconds at_us, Key key) {
  chips_->clock.ScheduleAt(at_us, [this, key] { chips_->keyboard.Press(key); });
}

void Machine::ReleaseAt(Microseconds at_us, Key key) {
  chips_->clock.ScheduleAt(at_us, [this, key] { chips_->keyboard.Release(key); });
}

void Machine::TapAt(Microseconds at_us, Key key) {
  PressAt(at_us, key);
  ReleaseAt(at_us + TapDuration_us, key);
}

// The keyboard's own typematic repeats the key while it is down.
void Machine::HoldAt(Microseconds at_us, Key key, Microseconds duration_us) {
  PressAt(at_us, key);
  ReleaseAt(at_us + duration_us, key);
}

void Machine::SendAt(Microseconds at_us, std::vector<uint8_t> bytes) {
  chips_->clock.ScheduleAt(at_us, [this, bytes = std::move(bytes)] {
    chips_->keyboard.SendRaw(bytes);
  });
}

void Machine::SetInputSource(InputSource* source) { chips_->input = source; }

// ---- Running ----

RunResult Machine::Run(ProgramMain program, const std::vector<std::string>& arguments) {
  chips_->command_words = CommandLineWords(arguments);
  struct CurrentMachine {
    explicit CurrentMachine(Machine* machine) : previous(std::exchange(current_machine, machine)) {}
    ~CurrentMachine() { current_machine = previous; }
    Machine* previous;
  } current(this);
  RunResult result;
  try {
    result.exit_status = program();
    result.reason = StopReason::Exited;
    if (chips_->probe) {
      // The probe's answer let the program leave its loop and end.
      result = RunResult{StopReason::Hung, 0, chips_->probe->if_left};
    }
  } catch (MachineStopped& stop) {
    result.reason = stop.reason;
    result.message = std::move(stop.message);
  }
  return result;
}

Machine* Machine::Current() { return current_machine; }

// ---- Inspection ----

uint8_t Machine::CommandByte() const { return chips_->controller.CommandByte(); }
kbd::FarAddress Machine::Vector(uint8_t number) const { return chips_->memory.Vector(number); }
int Machine::ScanCodeSet() const { return chips_->keyboard.ScanCodeSet(); }
bool Machine::InterruptsEnabled() const { return chips_->interrupt_flag; }
bool Machine::KeyboardInterfaceEnabled() const {
  return (chips_->controller.CommandByte() & CommandByteBit::InterfaceDisabled) == 0;
}
std::vector<uint16_t> Machine::BiosBuffer() const { return chips_->bios.WaitingKeys(); }
Microseconds Machine::Now() const { return chips_->clock.Now(); }
const Console& Machine::Screen() const { return chips_->console; }
Console& Machine::Screen() { return chips_->console; }
const PortLog& Machine::Log() const { return chips_->log; }
Keyboard& Machine::KeyboardDevice() { return chips_->keyboard; }
Clock& Machine::VirtualClock() { return chips_->clock; }
const Controller& Machine::KeyboardController() const { return chips_->controller; }
const InterruptController& Machine::InterruptChip() const { return chips_->pic; }
const SystemControlPort& Machine::SystemPort() const { return chips_->system_port; }

UnknownAccessObserver SetUnknownAccessObserver(UnknownAccessObserver observer) {
  return std::exchange(unknown_access_observer, observer);
}

std::vector<std::string> Machine::UnknownAccesses() const {
  std::vector<std::string> lines;
  for (const UnknownAccess& access : chips_->unknown) lines.push_back(UnknownAccessText(access));
  if (chips_->unknown_not_kept > 0) {
    lines.push_back("and " + std::to_string(chips_->unknown_not_kept) + " more, not listed");
  }
  return lines;
}

// ---- Processor side ----

void Machine::BeginHardwareCall(ProgramCall call) {
  if (chips_->probe) {
    throw MachineStopped{StopReason::Hung, call == ProgramCall::StatusRead
                                               ? chips_->probe->if_polled_again
                                               : chips_->probe->if_left};
  }
  PollInput();
  TakeInterrupts();
}

void Machine::EndHardwareCall() { TakeInterrupts(); }

// The one decode point for port reads.
uint8_t Machine::In(uint16_t port) {
  Chips& c = *chips_;
  uint8_t value = 0xFF;
  switch (port) {
    case Port::KeyboardData:
      if (c.controller.OutputBufferFull()) NoteActivity();
      value = c.controller.ReadDataPort();
      break;
    case Port::ControllerStatus:
      value = c.controller.ReadStatusPort();
      break;
    case Port::SystemControl:
      value = c.system_port.Read(c.clock.Now());
      break;
    case Port::InterruptCommand:
      value = c.pic.ReadCommandPort();
      break;
    case Port::InterruptMask:
      value = c.pic.ReadMaskPort();
      break;
    default:
      c.RecordUnknown(UnknownAccess::Kind::PortRead, port, 0);
      break;
  }
  c.log.Record(LogKind::In, port, value, c.clock.Now());
  PassTime(BusCycle_us);
  CheckForHang(Waiting::PortPoll, port, value);
  if (c.probe) return static_cast<uint8_t>(value | StatusBit::OutputBufferFull);
  return value;
}

// The one decode point for port writes.
void Machine::Out(uint16_t port, uint8_t value) {
  Chips& c = *chips_;
  c.log.Record(LogKind::Out, port, value, c.clock.Now());
  NoteActivity();
  switch (port) {
    case Port::KeyboardData:
      c.controller.WriteDataPort(value);
      break;
    case Port::ControllerStatus:
      c.controller.WriteCommandPort(value);
      break;
    case Port::SystemControl:
      c.system_port.Write(value);
      break;
    case Port::InterruptCommand:
      if (!c.pic.WriteCommandPort(value)) {
        c.RecordUnknown(UnknownAccess::Kind::InterruptCommand, port, value);
      }
      break;
    case Port::InterruptMask:
      c.pic.WriteMaskPort(value);
      break;
    default:
      c.RecordUnknown(UnknownAccess::Kind::PortWrite, port, value);
      break;
  }
  PassTime(BusCycle_us);
}

// Simplification: the BIOS's own memory accesses take no virtual time.
uint8_t Machine::ReadByte(uint32_t linear_address) { return chips_->memory.ReadByte(linear_address); }

void Machine::WriteByte(uint32_t linear_address, uint8_t value) {
  chips_->memory.WriteByte(linear_address, value);
}

uint16_t Machine::ReadMemoryWord(uint16_t segment, uint16_t offset) {
  const uint16_t value = chips_->memory.ReadWord(segment, offset);
  PassTime(BusCycle_us);
  CheckForHang(Waiting::MemoryPoll, segment, offset);
  return value;
}

void Machine::WriteMemoryWord(uint16_t segment, uint16_t offset, uint16_t value) {
  chips_->memory.WriteWord(segment, offset, value);
  PassTime(BusCycle_us);
}

void Machine::DisableInterrupts() {
  Chips& c = *chips_;
  c.log.Record(LogKind::DisableInterrupts, 0, 0, c.clock.Now());
  c.interrupt_flag = false;
}

void Machine::EnableInterrupts() {
  Chips& c = *chips_;
  c.log.Record(LogKind::EnableInterrupts, 0, 0, c.clock.Now());
  c.interrupt_flag = true;
}

// A busy wait: time moves from event to event (in input-poll steps while an
// input source may still deliver), and interrupts are taken after each event
// when IF is set. IF itself is left alone.
void Machine::WaitMicroseconds(Microseconds duration_us) {
  Chips& c = *chips_;
  CheckForHang(Waiting::MillisecondWait, 0, 0);
  const Microseconds end_us = std::min(c.clock.Now() + duration_us, c.config.time_limit_us);
  while (c.clock.Now() < end_us) {
    PollInput();
    const Microseconds step_end_us =
        c.input != nullptr ? std::min(end_us, c.clock.Now() + InputPollStep_us) : end_us;
    if (c.clock.RunNextEventUntil(step_end_us)) {
      NoteActivity();
      TakeInterrupts();
    } else {
      c.clock.SetNow(step_end_us);
    }
  }
  StopAtTimeLimit();
}

// The BIOS's wait for a key: STI, then let time pass up to the next event
// (or one input-poll step), run it and take what it raised.
void Machine::IdleWithInterruptsEnabled(const char* waiting_for) {
  Chips& c = *chips_;
  if (!c.interrupt_flag) {
    c.log.Record(LogKind::EnableInterrupts, 0, 0, c.clock.Now());
    c.interrupt_flag = true;
  }
  TakeInterrupts();
  PollInput();
  if (c.clock.HasPendingEvents()) {
    const Microseconds next_us = c.clock.NextEventTime();
    PassTime(std::max<Microseconds>(next_us - c.clock.Now(), 0));
  } else if (InputMayCome()) {
    PassTime(InputPollStep_us);
  } else {
    // Nothing is pending and nothing can come: this wait never ends.
    throw MachineStopped{StopReason::Hung,
                         "machine hung: the program waits with interrupts enabled (" +
                             std::string(waiting_for) +
                             "), and nothing is left that could end the wait"};
  }
  TakeInterrupts();
}

void Machine::SoftwareInterrupt(uint8_t number, kbd::Registers& registers) {
  Chips& c = *chips_;
  c.log.Record(LogKind::SoftwareInterrupt, number, registers.ax, c.clock.Now());
  CheckForHang(Waiting::SoftwareInterrupt, number, registers.ax);
  PassTime(BusCycle_us);  // the vector fetch
  const bool caller_interrupt_flag = c.interrupt_flag;
  // Simplification: the processor flags on entry are IF alone; the program
  // keeps no other flags between hardware calls.
  registers.flags = caller_interrupt_flag ? kbd::CpuFlags::Interrupt : 0;
  c.interrupt_flag = false;
  RunVector(number, registers);
  // Simplification: every service returns with the caller's IF, as through
  // IRET, even where a real BIOS returns with RETF 2 after its own STI.
  c.interrupt_flag = caller_interrupt_flag;
  registers.flags = static_cast<uint16_t>(
      (registers.flags & ~kbd::CpuFlags::Interrupt) |
      (caller_interrupt_flag ? kbd::CpuFlags::Interrupt : 0));
}

kbd::FarAddress Machine::RegisterHandler(kbd::InterruptHandler handler) {
  return chips_->handlers.PlaceProgramHandler(handler);
}

void Machine::ConsoleWrite(std::string_view cp437_bytes) { chips_->console.Write(cp437_bytes); }

void Machine::ConsoleClear() { chips_->console.Clear(); }

bool Machine::ConsoleKeyWaiting() {
  Chips& c = *chips_;
  if (c.pending_scan_code) return true;
  kbd::Registers registers{};
  registers.ax = KeyboardFunction::KeyStatus;
  SoftwareInterrupt(VectorNumber::KeyboardService, registers);
  return (registers.flags & kbd::CpuFlags::Zero) == 0;
}

uint8_t Machine::ConsoleReadKey() {
  Chips& c = *chips_;
  if (c.pending_scan_code) return *std::exchange(c.pending_scan_code, std::nullopt);
  kbd::Registers registers{};
  registers.ax = KeyboardFunction::ReadKey;
  SoftwareInterrupt(VectorNumber::KeyboardService, registers);
  const auto character = static_cast<uint8_t>(registers.ax & 0xFF);
  const auto scan_code = static_cast<uint8_t>(registers.ax >> 8);
  if (character == 0 || (character == ExtendedKeyCharacter && scan_code != 0)) {
    c.pending_scan_code = scan_code;
    return 0;
  }
  return character;
}

const char* Machine::CommandLineWord(int n) const {
  const std::vector<std::string>& words = chips_->command_words;
  if (n < 1 || static_cast<size_t>(n) > words.size()) return "";
  return words[static_cast<size_t>(n) - 1].c_str();
}

// ---- Inner workings ----

// Moves virtual time on, running every event due; interrupts wait for the
// next point where the processor can take them.
void Machine::PassTime(Microseconds duration_us) {
  Chips& c = *chips_;
  const Microseconds end_us = std::min(c.clock.Now() + duration_us, c.config.time_limit_us);
  while (c.clock.RunNextEventUntil(end_us)) NoteActivity();
  c.clock.SetNow(end_us);
  StopAtTimeLimit();
}

void Machine::StopAtTimeLimit() const {
  const Microseconds limit_us = chips_->config.time_limit_us;
  if (chips_->clock.Now() < limit_us) return;
  throw MachineStopped{StopReason::TimeLimit,
                       "time limit: the program was still running after " +
                           DurationText(limit_us) + " of virtual time"};
}

void Machine::NoteActivity() {
  chips_->last_activity_us = chips_->clock.Now();
  chips_->hang_suspected = false;
}

// INTA and the interrupt sequence: the PIC moves IRQ1 to in service, the
// processor clears IF, fetches vector 9 and runs its handler; IRET puts IF
// back. A byte that came meanwhile (and was EOIed) is taken right after.
void Machine::TakeInterrupts() {
  Chips& c = *chips_;
  while (c.interrupt_flag && c.pic.InterruptPending()) {
    const uint8_t number = c.pic.Acknowledge();
    c.log.Record(LogKind::Interrupt, number, 0, c.clock.Now());
    NoteActivity();
    c.interrupt_flag = false;
    kbd::Registers registers{};
    RunVector(number, registers);
    c.log.Record(LogKind::InterruptReturn, 0, 0, c.clock.Now());
    c.interrupt_flag = true;
  }
}

void Machine::RunVector(uint8_t number, kbd::Registers& registers) {
  Chips& c = *chips_;
  const kbd::FarAddress address = c.memory.Vector(number);
  const HandlerRegistry::Handler* found = c.handlers.Find(address);
  if (found == nullptr) {
    char message[96];
    std::snprintf(message, sizeof message,
                  "crash: INT %02X vector points to %04X:%04X, where no handler is", number,
                  address.segment, address.offset);
    throw MachineStopped{StopReason::Crashed, message};
  }
  // A copy: the handler may place another handler while it runs.
  const HandlerRegistry::Handler handler = *found;
  const uint8_t outer_vector = std::exchange(c.vector_running, number);
  handler(registers);
  c.vector_running = outer_vector;
}

void Machine::PollInput() {
  if (chips_->input != nullptr) chips_->input->Poll(*this);
}

bool Machine::InputMayCome() const {
  return chips_->input != nullptr && chips_->input->MayProduceInput();
}

void Machine::CheckForHang(Waiting what, uint16_t detail, uint16_t value) {
  Chips& c = *chips_;
  if (c.clock.Now() - c.last_activity_us < c.config.quiet_time_before_hang_us) return;
  if (c.clock.HasPendingEvents() || InputMayCome()) return;
  // The first waiting call after the quiet stretch may be the program's
  // last look after one long wait; the next one shows that it keeps waiting.
  if (!std::exchange(c.hang_suspected, true)) return;
  std::string message;
  switch (what) {
    case Waiting::PortPoll:
      if (detail != Port::ControllerStatus) {
        message = Printed("machine hung: the program reads port %02X again and again (it reads %02X), "
                          "and nothing is left that could change it",
                          detail, value);
      } else if ((value & (StatusBit::OutputBufferFull | StatusBit::InputBufferFull)) == 0) {
        message = "machine hung: the program polls status port 0x64 for bit 0 (output buffer full), "
                  "and nothing is left that could set it";
      } else if ((value & StatusBit::OutputBufferFull) == 0) {
        c.probe = HangProbe{
            "machine hung: the program polls status port 0x64 for bit 1 (input buffer full) "
            "to clear, and nothing is left that could clear it",
            "machine hung: the program polls status port 0x64 for bit 0 (output buffer full), "
            "and nothing is left that could set it (bit 1, input buffer full, stays set)"};
        return;
      } else {
        message = "machine hung: the program polls status port 0x64 for bits 0 and 1 (output and "
                  "input buffer full) to clear, and nothing is left that could clear them";
      }
      break;
    case Waiting::MillisecondWait:
      message = "machine hung: the program waits in a loop of millisecond waits, and nothing is "
                "left that could end it";
      break;
    case Waiting::SoftwareInterrupt:
      message = Printed("machine hung: the program calls INT %02X (AX=%04X) again and again, and "
                        "nothing is left that could change its answer",
                        detail, value);
      break;
    case Waiting::MemoryPoll:
      message = Printed("machine hung: the program reads memory word %04X:%04X again and again, "
                        "and nothing is left that could change it",
                        detail, value);
      break;
  }
  throw MachineStopped{StopReason::Hung, std::move(message)};
}

}  // namespace pcat
