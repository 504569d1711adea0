// The simulated PC/AT: the processor side over the chips, virtual time,
// interrupt delivery, the end of a run, and the faces for scenarios and
// inspection.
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
// status reads take 65.5 ms) is never flagged, nor a poll with a time
// bound (PollStatus with within_us) before its bound: it ends by itself.
// Waiting inside INT 16h with nothing pending and no input to come is
// flagged at once: nothing could ever end that wait. The message names what
// the program waited for.
//
// A status poll that hangs with bit 1 (input buffer full) stuck set and
// bit 0 (output buffer full) clear may wait for either bit: for the
// controller to take a byte, or for the answer to it (a program that gave
// up waiting for the controller to take its command, then reads the
// answer). Both read the same value again and again, so the bus alone
// cannot tell them apart, and the hung run asks the program instead: its
// next status read shows bit 0 set as well. A program waiting for bit 0
// leaves its loop and makes some other call; one waiting for bit 1 to clear
// reads the status again. The run ends at that next call, before it takes
// effect, with the message that fits (Machine::HangProbe).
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

namespace pcat {

namespace {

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

// Thrown inside a hardware call to end the run; caught in Machine::Run. The
// program's frames in between hold nothing that needs a destructor.
struct MachineStopped {
  StopReason reason;
  std::string message;
};

thread_local Machine* current_machine = nullptr;

UnknownAccessObserver unknown_access_observer = nullptr;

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

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      controller_(clock_, config_.controller),
      cable_(clock_, controller_),
      keyboard_(clock_, cable_, config_.keyboard),
      bios_(*this, config_.bios),
      console_(config_.transcript_capacity),
      log_(config_.port_log_capacity) {
  controller_.ConnectInterruptLine([this](bool raised) {
    if (TrafficObserver* observer = cable_.Observer()) observer->Irq1Changed(clock_.Now(), raised);
    pic_.SetIrq1Level(raised);
  });
  controller_.ConnectFaultReport([this](ControllerFault fault, uint8_t byte) {
    const auto kind = fault == ControllerFault::UnknownCommand
                          ? UnknownAccess::Kind::ControllerCommand
                          : UnknownAccess::Kind::KeyboardWhileHeld;
    RecordUnknown(kind, 0, byte);
  });
  cable_.ConnectKeyboard(keyboard_);
  controller_.ConnectKeyboard(cable_);
  // The vector table and data area as POST leaves them.
  handlers_.Place(DefaultReturn, [this](kbd::Registers& registers) {
    RecordUnknown(UnknownAccess::Kind::DefaultReturn, vector_running_, registers.ax);
  });
  for (int number = 0; number < 256; ++number) {
    memory_.SetVector(static_cast<uint8_t>(number), DefaultReturn);
  }
  const kbd::FarAddress keyboard_interrupt{Bios::RomSegment, Bios::KeyboardInterruptOffset};
  const kbd::FarAddress keyboard_service{Bios::RomSegment, Bios::KeyboardServiceOffset};
  handlers_.Place(keyboard_interrupt, [this](kbd::Registers&) { bios_.KeyboardInterrupt(); });
  handlers_.Place(keyboard_service,
                  [this](kbd::Registers& registers) { bios_.KeyboardService(registers); });
  memory_.SetVector(InterruptVector::Keyboard, keyboard_interrupt);
  memory_.SetVector(InterruptVector::KeyboardService, keyboard_service);
  // The BIOS's locks agree with the indicators the keyboard starts with.
  bios_.InitialiseDataArea(config_.keyboard.leds);
  for (uint16_t key_word : config_.typeahead) bios_.StoreKey(key_word);
}

std::string Machine::UnknownAccessText(const UnknownAccess& access) {
  std::string text;
  switch (access.kind) {
    case UnknownAccess::Kind::PortRead:
      text = Printed("in %02X: no device at this port (read FF)", access.where);
      break;
    case UnknownAccess::Kind::PortWrite:
      text = Printed("out %02X %02X: no device at this port", access.where, access.value);
      break;
    case UnknownAccess::Kind::InterruptCommand:
      text =
          Printed("out %02X %02X: 8259 command not modelled, ignored", access.where, access.value);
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

void Machine::RecordUnknown(UnknownAccess::Kind kind, uint16_t where, uint16_t value) {
  if (!unknown_.empty()) {
    UnknownAccess& last = unknown_.back();
    if (last.kind == kind && last.where == where && last.value == value) {
      ++last.repeat;
      return;
    }
  }
  const UnknownAccess access{kind, where, value, 1};
  if (unknown_access_observer != nullptr) unknown_access_observer(UnknownAccessText(access));
  // A program alternating between two unknown ports for a whole run would
  // otherwise grow the list without bound.
  if (unknown_.size() == MaxUnknownAccessLines) {
    ++unknown_not_kept_;
    return;
  }
  unknown_.push_back(access);
}

Machine::~Machine() = default;

// ---- Scenario ----

void Machine::PressAt(Microseconds at_us, Key key) {
  clock_.ScheduleAt(at_us, [this, key] { keyboard_.Press(key); });
}

void Machine::ReleaseAt(Microseconds at_us, Key key) {
  clock_.ScheduleAt(at_us, [this, key] { keyboard_.Release(key); });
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
  clock_.ScheduleAt(at_us, [this, bytes = std::move(bytes)] { keyboard_.SendRaw(bytes); });
}

void Machine::CallAt(Microseconds at_us, std::function<void()> action) {
  clock_.ScheduleAt(at_us, std::move(action));
}

void Machine::SetInputSource(InputSource* source) { input_ = source; }

void Machine::SetConsoleObserver(ConsoleObserver* observer) { console_.SetObserver(observer); }

void Machine::SetTrafficObserver(TrafficObserver* observer) { cable_.SetObserver(observer); }

// ---- Running ----

RunResult Machine::Run(ProgramMain program, const std::vector<std::string>& arguments) {
  command_words_ = CommandLineWords(arguments);
  struct CurrentMachine {
    explicit CurrentMachine(Machine* machine) : previous(std::exchange(current_machine, machine)) {}
    ~CurrentMachine() { current_machine = previous; }
    Machine* previous;
  } current(this);
  RunResult result;
  try {
    result.exit_status = program();
    result.reason = StopReason::Exited;
    if (probe_) {
      // The probe's answer let the program leave its loop and end.
      result = RunResult{StopReason::Hung, 0, probe_->if_left};
    }
  } catch (MachineStopped& stop) {
    result.reason = stop.reason;
    result.message = std::move(stop.message);
  }
  return result;
}

ProcessorSide* ProcessorSide::Current() { return current_machine; }

const Machine* Machine::Running() { return current_machine; }

// ---- Inspection ----

uint8_t Machine::CommandByte() const { return controller_.CommandByte(); }
kbd::FarAddress Machine::Vector(uint8_t number) const { return memory_.Vector(number); }
int Machine::ScanCodeSet() const { return keyboard_.ScanCodeSet(); }
bool Machine::InterruptsEnabled() const { return interrupt_flag_; }
bool Machine::KeyboardInterfaceEnabled() const {
  return (controller_.CommandByte() & CommandByteBit::InterfaceDisabled) == 0;
}
std::vector<uint16_t> Machine::BiosBuffer() const { return bios_.WaitingKeys(); }
Microseconds Machine::Now() const { return clock_.Now(); }

UnknownAccessObserver SetUnknownAccessObserver(UnknownAccessObserver observer) {
  return std::exchange(unknown_access_observer, observer);
}

std::vector<std::string> Machine::UnknownAccesses() const {
  std::vector<std::string> lines;
  for (const UnknownAccess& access : unknown_) lines.push_back(UnknownAccessText(access));
  if (unknown_not_kept_ > 0) {
    lines.push_back("and " + std::to_string(unknown_not_kept_) + " more, not listed");
  }
  return lines;
}

// ---- Processor side ----

void Machine::BeginHardwareCall(ProgramCall call) {
  if (probe_) {
    throw MachineStopped{StopReason::Hung, call == ProgramCall::StatusRead ? probe_->if_polled_again
                                                                           : probe_->if_left};
  }
  PollInput();
  TakeInterrupts();
}

void Machine::EndHardwareCall() { TakeInterrupts(); }

// The one decode point for port reads.
uint8_t Machine::In(uint16_t port) {
  uint8_t value = 0xFF;
  switch (port) {
    case Port::Data:
      if (controller_.OutputBufferFull()) NoteActivity();
      value = controller_.ReadDataPort();
      break;
    case Port::Status:
      value = controller_.ReadStatusPort();
      break;
    case Port::SystemControl:
      value = system_port_.Read(clock_.Now());
      break;
    case Port::InterruptCommand:
      value = pic_.ReadCommandPort();
      break;
    case Port::InterruptMask:
      value = pic_.ReadMaskPort();
      break;
    default:
      RecordUnknown(UnknownAccess::Kind::PortRead, port, 0);
      break;
  }
  log_.Record(LogKind::In, port, value, clock_.Now());
  PassTime(BusCycle_us);
  CheckForHang(Waiting::PortPoll, port, value);
  if (probe_) return static_cast<uint8_t>(value | Status::OutputBufferFull);
  return value;
}

// A status poll, read by read as In() makes them, except for runs of reads
// that UnchangingStatusReads() vouches for: those are logged as one folded
// entry and the clock moves over them at once, as the reads one by one
// would have left the machine.
kbd::StatusPoll Machine::PollStatus(uint8_t mask, uint8_t match, uint32_t max_reads,
                                    Microseconds within_us) {
  const Microseconds deadline_us = within_us > 0 ? clock_.Now() + within_us : NoTimeLimit;
  // Until its time bound the poll is no hang (CheckForHang); the bound of
  // an outer poll, if an interrupt handler polls, comes back afterwards.
  struct RestoreBound {
    Microseconds& bound_us;
    Microseconds outer_us;
    ~RestoreBound() { bound_us = outer_us; }
  } restore{time_bounded_poll_end_us_,
            std::exchange(time_bounded_poll_end_us_, within_us > 0 ? deadline_us : 0)};
  kbd::StatusPoll poll{0, 0};
  for (;;) {
    uint64_t run = UnchangingStatusReads();
    if (max_reads != 0) run = std::min<uint64_t>(run, max_reads - poll.reads);
    if (deadline_us != NoTimeLimit) {
      run =
          std::min<uint64_t>(run, static_cast<uint64_t>(deadline_us - clock_.Now()) / BusCycle_us);
    }
    if (run > 0) {
      poll.status = controller_.ReadStatusPort();
      if ((poll.status & mask) == match) run = 1;
      log_.Record(LogKind::In, Port::Status, poll.status, clock_.Now(), run);
      clock_.SetNow(clock_.Now() + static_cast<Microseconds>(run) * BusCycle_us);
      // The count of an unbounded poll stops at 2^32 - 1; the log counts on.
      poll.reads = static_cast<uint32_t>(std::min<uint64_t>(poll.reads + run, UINT32_MAX));
    } else {
      BeginHardwareCall(ProgramCall::StatusRead);
      poll.status = In(Port::Status);
      EndHardwareCall();
      if (poll.reads < UINT32_MAX) ++poll.reads;
    }
    if ((poll.status & mask) == match) return poll;
    if (max_reads != 0 && poll.reads >= max_reads) return poll;
    if (clock_.Now() >= deadline_us) return poll;
  }
}

// How many status reads from now on would each read the status register as
// it is now and change nothing but the clock and the port log: no hang
// probe, no interrupt that could be taken between two reads, no read that
// would run an event, reach the time limit or end the quiet stretch after
// which a read counts towards a hang, and none that begins when the input
// source is due to be asked (PollInput, at the start of each hardware
// call). So the source is asked at the same virtual times as by the reads
// one by one, and a key it passes on reaches the same read.
uint64_t Machine::UnchangingStatusReads() const {
  if (probe_ || (interrupt_flag_ && pic_.InterruptPending())) return 0;
  const Microseconds now_us = clock_.Now();
  // The first time a read must not reach: it would run the next event, stop
  // the run at the time limit, or, with no event pending, be looked at by
  // the hang detection (which an input source that may still give input
  // keeps off; it can tell otherwise only when it is asked).
  Microseconds until_us = config_.time_limit_us;
  if (clock_.HasPendingEvents()) {
    until_us = std::min(until_us, clock_.NextEventTime());
  } else if (now_us < time_bounded_poll_end_us_ || InputMayCome()) {
    // No hang check before the bound (which PollStatus keeps itself), nor
    // while input may still come.
  } else if (config_.quiet_time_before_hang_us < NoTimeLimit - last_activity_us_) {
    until_us = std::min(until_us, last_activity_us_ + config_.quiet_time_before_hang_us);
  }
  // The read that begins at now + k * BusCycle_us ends one cycle later.
  const uint64_t before_until = until_us - now_us <= BusCycle_us
                                    ? 0
                                    : static_cast<uint64_t>(until_us - now_us - 1) / BusCycle_us;
  if (input_ == nullptr) return before_until;
  // The reads that begin before the source is due; the one that begins then
  // asks it, read by read.
  if (!last_input_poll_us_) return 0;
  const Microseconds due_us = *last_input_poll_us_ + config_.input_poll_interval_us;
  if (due_us <= now_us) return 0;
  return std::min<uint64_t>(before_until,
                            static_cast<uint64_t>(due_us - now_us + BusCycle_us - 1) / BusCycle_us);
}

// The one decode point for port writes.
void Machine::Out(uint16_t port, uint8_t value) {
  log_.Record(LogKind::Out, port, value, clock_.Now());
  NoteActivity();
  switch (port) {
    case Port::Data:
      controller_.WriteDataPort(value);
      break;
    case Port::Command:
      controller_.WriteCommandPort(value);
      break;
    case Port::SystemControl:
      system_port_.Write(value);
      break;
    case Port::InterruptCommand:
      if (!pic_.WriteCommandPort(value)) {
        RecordUnknown(UnknownAccess::Kind::InterruptCommand, port, value);
      }
      break;
    case Port::InterruptMask:
      pic_.WriteMaskPort(value);
      break;
    default:
      RecordUnknown(UnknownAccess::Kind::PortWrite, port, value);
      break;
  }
  PassTime(BusCycle_us);
}

// Simplification: the BIOS's own memory accesses take no virtual time.
uint8_t Machine::ReadByte(uint32_t linear_address) { return memory_.ReadByte(linear_address); }

void Machine::WriteByte(uint32_t linear_address, uint8_t value) {
  memory_.WriteByte(linear_address, value);
}

uint16_t Machine::ReadMemoryWord(uint16_t segment, uint16_t offset) {
  const uint16_t value = memory_.ReadWord(segment, offset);
  PassTime(BusCycle_us);
  CheckForHang(Waiting::MemoryPoll, segment, offset);
  return value;
}

void Machine::WriteMemoryWord(uint16_t segment, uint16_t offset, uint16_t value) {
  memory_.WriteWord(segment, offset, value);
  PassTime(BusCycle_us);
}

void Machine::DisableInterrupts() {
  log_.Record(LogKind::DisableInterrupts, 0, 0, clock_.Now());
  interrupt_flag_ = false;
}

void Machine::EnableInterrupts() {
  log_.Record(LogKind::EnableInterrupts, 0, 0, clock_.Now());
  interrupt_flag_ = true;
}

// A busy wait: time moves from event to event (in input-poll steps while an
// input source may still deliver), and interrupts are taken after each event
// when IF is set. IF itself is left alone.
void Machine::WaitMicroseconds(Microseconds duration_us) {
  CheckForHang(Waiting::MillisecondWait, 0, 0);
  const Microseconds end_us = std::min(clock_.Now() + duration_us, config_.time_limit_us);
  while (clock_.Now() < end_us) {
    PollInput();
    const Microseconds step_end_us =
        input_ != nullptr ? std::min(end_us, clock_.Now() + InputPollStep_us) : end_us;
    if (clock_.RunNextEventUntil(step_end_us)) {
      NoteActivity();
      TakeInterrupts();
    } else {
      clock_.SetNow(step_end_us);
    }
  }
  StopAtTimeLimit();
}

// The BIOS's wait for a key: STI, then let time pass up to the next event
// (or one input-poll step), run it and take what it raised.
void Machine::IdleWithInterruptsEnabled(const char* waiting_for) {
  if (!interrupt_flag_) {
    log_.Record(LogKind::EnableInterrupts, 0, 0, clock_.Now());
    interrupt_flag_ = true;
  }
  TakeInterrupts();
  PollInput();
  if (clock_.HasPendingEvents()) {
    const Microseconds next_us = clock_.NextEventTime();
    PassTime(std::max<Microseconds>(next_us - clock_.Now(), 0));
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
  log_.Record(LogKind::SoftwareInterrupt, number, registers.ax, clock_.Now());
  CheckForHang(Waiting::SoftwareInterrupt, number, registers.ax);
  PassTime(BusCycle_us);  // the vector fetch
  const bool caller_interrupt_flag = interrupt_flag_;
  // Simplification: the processor flags on entry are IF alone; the program
  // keeps no other flags between hardware calls.
  registers.flags = caller_interrupt_flag ? kbd::CpuFlags::Interrupt : 0;
  interrupt_flag_ = false;
  RunVector(number, registers);
  // Simplification: every service returns with the caller's IF, as through
  // IRET, even where a real BIOS returns with RETF 2 after its own STI.
  interrupt_flag_ = caller_interrupt_flag;
  registers.flags = static_cast<uint16_t>((registers.flags & ~kbd::CpuFlags::Interrupt) |
                                          (caller_interrupt_flag ? kbd::CpuFlags::Interrupt : 0));
}

kbd::FarAddress Machine::RegisterHandler(kbd::InterruptHandler handler) {
  return handlers_.PlaceProgramHandler(handler);
}

void Machine::ConsoleWrite(std::string_view cp437_bytes) { console_.Write(cp437_bytes); }

void Machine::ConsoleClear() { console_.Clear(); }

bool Machine::ConsoleKeyWaiting() {
  if (pending_scan_code_) return true;
  kbd::Registers registers{};
  registers.ax = KeyboardFunction::KeyStatus;
  SoftwareInterrupt(InterruptVector::KeyboardService, registers);
  return (registers.flags & kbd::CpuFlags::Zero) == 0;
}

uint8_t Machine::ConsoleReadKey() {
  if (pending_scan_code_) return *std::exchange(pending_scan_code_, std::nullopt);
  kbd::Registers registers{};
  registers.ax = KeyboardFunction::ReadKey;
  SoftwareInterrupt(InterruptVector::KeyboardService, registers);
  const auto character = static_cast<uint8_t>(registers.ax & 0xFF);
  const auto scan_code = static_cast<uint8_t>(registers.ax >> 8);
  if (character == 0 || (character == ExtendedKeyCharacter && scan_code != 0)) {
    pending_scan_code_ = scan_code;
    return 0;
  }
  return character;
}

const char* Machine::CommandLineWord(int n) const {
  const std::vector<std::string>& words = command_words_;
  if (n < 1 || static_cast<size_t>(n) > words.size()) return "";
  return words[static_cast<size_t>(n) - 1].c_str();
}

// ---- Inner workings ----

// Moves virtual time on, running every event due; interrupts wait for the
// next point where the processor can take them.
void Machine::PassTime(Microseconds duration_us) {
  const Microseconds end_us = std::min(clock_.Now() + duration_us, config_.time_limit_us);
  while (clock_.RunNextEventUntil(end_us)) NoteActivity();
  clock_.SetNow(end_us);
  StopAtTimeLimit();
}

void Machine::StopAtTimeLimit() const {
  const Microseconds limit_us = config_.time_limit_us;
  if (clock_.Now() < limit_us) return;
  throw MachineStopped{StopReason::TimeLimit, "time limit: the program was still running after " +
                                                  DurationText(limit_us) + " of virtual time"};
}

void Machine::NoteActivity() {
  last_activity_us_ = clock_.Now();
  hang_suspected_ = false;
}

// INTA and the interrupt sequence: the PIC moves IRQ1 to in service, the
// processor clears IF, fetches vector 9 and runs its handler; IRET puts IF
// back. A byte that came meanwhile (and was EOIed) is taken right after.
void Machine::TakeInterrupts() {
  while (interrupt_flag_ && pic_.InterruptPending()) {
    const uint8_t number = pic_.Acknowledge();
    log_.Record(LogKind::Interrupt, number, 0, clock_.Now());
    NoteActivity();
    interrupt_flag_ = false;
    kbd::Registers registers{};
    RunVector(number, registers);
    log_.Record(LogKind::InterruptReturn, 0, 0, clock_.Now());
    interrupt_flag_ = true;
  }
}

void Machine::RunVector(uint8_t number, kbd::Registers& registers) {
  const kbd::FarAddress address = memory_.Vector(number);
  const HandlerRegistry::Handler* found = handlers_.Find(address);
  if (found == nullptr) {
    char message[96];
    std::snprintf(message, sizeof message,
                  "crash: INT %02X vector points to %04X:%04X, where no handler is", number,
                  address.segment, address.offset);
    throw MachineStopped{StopReason::Crashed, message};
  }
  // A copy: the handler may place another handler while it runs.
  const HandlerRegistry::Handler handler = *found;
  const uint8_t outer_vector = std::exchange(vector_running_, number);
  handler(registers);
  vector_running_ = outer_vector;
}

void Machine::PollInput() {
  if (input_ == nullptr) return;
  const Microseconds now_us = clock_.Now();
  if (last_input_poll_us_ && now_us - *last_input_poll_us_ < config_.input_poll_interval_us) return;
  last_input_poll_us_ = now_us;
  input_->Poll(*this);
}

bool Machine::InputMayCome() const { return input_ != nullptr && input_->MayProduceInput(); }

void Machine::CheckForHang(Waiting what, uint16_t detail, uint16_t value) {
  if (clock_.Now() - last_activity_us_ < config_.quiet_time_before_hang_us) return;
  if (clock_.Now() < time_bounded_poll_end_us_) return;
  if (clock_.HasPendingEvents() || InputMayCome()) return;
  // The first waiting call after the quiet stretch may be the program's
  // last look after one long wait; the next one shows that it keeps waiting.
  if (!std::exchange(hang_suspected_, true)) return;
  std::string message;
  switch (what) {
    case Waiting::PortPoll:
      if (detail != Port::Status) {
        message = Printed(
            "machine hung: the program reads port %02X again and again (it reads %02X), "
            "and nothing is left that could change it",
            detail, value);
      } else if ((value & (Status::OutputBufferFull | Status::InputBufferFull)) == 0) {
        message =
            "machine hung: the program polls status port 0x64 for bit 0 (output buffer full), "
            "and nothing is left that could set it";
      } else if ((value & Status::OutputBufferFull) == 0) {
        probe_ = HangProbe{
            "machine hung: the program polls status port 0x64 for bit 1 (input buffer full) "
            "to clear, and nothing is left that could clear it",
            "machine hung: the program polls status port 0x64 for bit 0 (output buffer full), "
            "and nothing is left that could set it (bit 1, input buffer full, stays set)"};
        return;
      } else {
        message =
            "machine hung: the program polls status port 0x64 for bits 0 and 1 (output and "
            "input buffer full) to clear, and nothing is left that could clear them";
      }
      break;
    case Waiting::MillisecondWait:
      message =
          "machine hung: the program waits in a loop of millisecond waits, and nothing is "
          "left that could end it";
      break;
    case Waiting::SoftwareInterrupt:
      message = Printed(
          "machine hung: the program calls INT %02X (AX=%04X) again and again, and "
          "nothing is left that could change its answer",
          detail, value);
      break;
    case Waiting::MemoryPoll:
      message = Printed(
          "machine hung: the program reads memory word %04X:%04X again and again, "
          "and nothing is left that could change it",
          detail, value);
      break;
  }
  throw MachineStopped{StopReason::Hung, std::move(message)};
}

}  // namespace pcat
