// Intel 8042 keyboard controller with the IBM AT firmware; what it models
// and leaves out is listed in Controller.h.
//
// The firmware is a single loop: it looks at DBBIN, executes a command,
// forwards a data byte to the keyboard (only once the host has emptied
// DBBOUT) and waits for the keyboard's reply to it, or lets the keyboard
// send its next byte. Service() plays that
// loop after every change; UpdateLines() derives the two outputs (IRQ1 and
// the keyboard clock line) from the state, the one place where they change.
#include "Controller.h"

#include <array>
#include <utility>

namespace pcat {

namespace {

// The firmware's set-2 to set-1 table, ROM $0300, indexed by the set-2 code.
constexpr std::array<uint8_t, 128> Set1ForSet2 = {
    0xff, 0x43, 0x41, 0x3f, 0x3d, 0x3b, 0x3c, 0x58, 0x64, 0x44, 0x42, 0x40, 0x3e, 0x0f, 0x29, 0x59,
    0x65, 0x38, 0x2a, 0x70, 0x1d, 0x10, 0x02, 0x5a, 0x66, 0x71, 0x2c, 0x1f, 0x1e, 0x11, 0x03, 0x5b,
    0x67, 0x2e, 0x2d, 0x20, 0x12, 0x05, 0x04, 0x5c, 0x68, 0x39, 0x2f, 0x21, 0x14, 0x13, 0x06, 0x5d,
    0x69, 0x31, 0x30, 0x23, 0x22, 0x15, 0x07, 0x5e, 0x6a, 0x72, 0x32, 0x24, 0x16, 0x08, 0x09, 0x5f,
    0x6b, 0x33, 0x25, 0x17, 0x18, 0x0b, 0x0a, 0x60, 0x6c, 0x34, 0x35, 0x26, 0x27, 0x19, 0x0c, 0x61,
    0x6d, 0x73, 0x28, 0x74, 0x1a, 0x0d, 0x62, 0x6e, 0x3a, 0x36, 0x1c, 0x1b, 0x75, 0x2b, 0x63, 0x76,
    0x55, 0x56, 0x77, 0x78, 0x79, 0x7a, 0x0e, 0x7b, 0x7c, 0x4f, 0x7d, 0x4b, 0x47, 0x7e, 0x7f, 0x6f,
    0x52, 0x53, 0x50, 0x4c, 0x4d, 0x48, 0x01, 0x45, 0x57, 0x4e, 0x51, 0x4a, 0x37, 0x49, 0x46, 0x54,
};

// Set-2 bytes the firmware treats specially before the table lookup.
namespace Set2Code {
constexpr uint8_t F7 = 0x83;              // looked up as 02h (gives 41h)
constexpr uint8_t F7Index = 0x02;         // its table slot
constexpr uint8_t SysRq = 0x84;           // looked up as 7Fh (gives 54h)
constexpr uint8_t SysRqIndex = 0x7F;      // its table slot
constexpr uint8_t BreakPrefix = 0xF0;     // folded into bit 7 of the next code
constexpr uint8_t FirstUnchanged = 0x80;  // this and above pass untranslated
}  // namespace Set2Code

constexpr uint8_t BreakBit = 0x80;  // set-1 break codes are make | 80h

// Command byte the self-test leaves: interface disabled, no IRQ1, no
// translation, SYS clear (IBM AT firmware $0064).
constexpr uint8_t CommandByteAfterSelfTest = 0x10;

// The controller's answer when no keyboard clocked a host byte in.
constexpr uint8_t ResendAnswer = 0xFE;

}  // namespace

std::optional<uint8_t> TranslateToSet1(uint8_t set2_byte, bool& break_pending) {
  uint8_t code = set2_byte;
  if (code == Set2Code::F7) code = Set2Code::F7Index;
  if (code == Set2Code::SysRq) code = Set2Code::SysRqIndex;
  if (code == Set2Code::BreakPrefix) {
    break_pending = true;
    return std::nullopt;
  }
  // Prefixes and replies (E0, E1, FA, AA, ...) pass as they are; a pending
  // break flag waits for the next code below 80h.
  if (code >= Set2Code::FirstUnchanged) return code;
  const uint8_t set1 = Set1ForSet2[code] | (break_pending ? BreakBit : 0);
  break_pending = false;
  return set1;
}

Controller::Controller(Clock& clock, ControllerConfig config)
    : clock_(clock),
      config_(std::move(config)),
      command_byte_(config_.command_byte),
      system_flag_((config_.command_byte & CommandByteBit::SystemFlag) != 0),
      last_write_was_command_(config_.last_write == LastWrite::Command) {
  if (config_.output_at_start) LoadOutput(*config_.output_at_start, Status::NotInhibited);
}

void Controller::ConnectKeyboard(KeyboardEnd& keyboard) {
  keyboard_ = &keyboard;
  UpdateLines();
  // Whatever the keyboard assumed, it now learns the line as driven.
  keyboard_->SetClockLine(clock_line_);
}

void Controller::ConnectInterruptLine(std::function<void(bool)> irq1) {
  irq1_ = std::move(irq1);
  if (irq1_) irq1_(irq1_level_);
}

void Controller::ConnectFaultReport(std::function<void(ControllerFault, uint8_t)> report) {
  report_ = std::move(report);
}

uint8_t Controller::ReadDataPort() {
  const uint8_t byte = output_byte_;
  if (output_full_) {
    output_full_ = false;
    Service();  // a data byte waiting in DBBIN can go now
  }
  return byte;
}

void Controller::WriteDataPort(uint8_t value) {
  last_write_was_command_ = false;
  if (config_.busy) return;  // fault: the firmware never takes DBBIN
  // One input register: a byte not yet taken is overwritten.
  input_byte_ = value;
  input_full_ = true;
  Service();
}

void Controller::WriteCommandPort(uint8_t value) {
  last_write_was_command_ = true;
  if (config_.busy) return;
  input_byte_ = value;
  input_full_ = true;
  Service();
}

void Controller::ByteFromKeyboard(uint8_t byte) {
  if (clock_line_ == ClockLine::Inhibited) {
    // The firmware only reads the keyboard while it leaves the clock free;
    // a byte now would be a keyboard that ignores the clock line.
    Report(ControllerFault::ByteWhileInhibited, byte);
    return;
  }
  if (firmware_ == Firmware::AwaitingReply) {
    // The send routine reads the reply itself and passes it on untranslated;
    // only then does the main loop look at DBBIN again.
    clock_.Cancel(std::exchange(reply_timeout_, 0));
    firmware_ = Firmware::Ready;
    LoadOutput(byte, Status::NotInhibited);
    Service();
    return;
  }
  if ((command_byte_ & CommandByteBit::Translate) == 0) {
    LoadOutput(byte, Status::NotInhibited);
    return;
  }
  if (const std::optional<uint8_t> set1 = TranslateToSet1(byte, break_pending_)) {
    LoadOutput(*set1, Status::NotInhibited);
  }
}

// The firmware's main loop ($0102): with DBBOUT full it still executes
// commands, but leaves a data byte for the keyboard in DBBIN (IBF stays 1)
// until the host has read DBBOUT.
void Controller::Service() {
  while (input_full_) {
    if (firmware_ == Firmware::AwaitingSelfTest) {
      // The reset loop ($004F) takes every byte and acts only on 0xAA.
      input_full_ = false;
      if (last_write_was_command_ && input_byte_ == ControllerCommand::SelfTest) {
        StartSelfTest();
      }
      continue;
    }
    if (firmware_ != Firmware::Ready) break;
    if (last_write_was_command_) {
      input_full_ = false;
      Execute(input_byte_);
    } else if (pending_ == PendingCommand::WriteCommandByte) {
      // Command 0x60 waits for its byte inside the parser, not in the main
      // loop, so it takes it even while DBBOUT is full.
      input_full_ = false;
      pending_ = PendingCommand::None;
      WriteCommandByte(input_byte_);
    } else if (!output_full_) {
      input_full_ = false;
      StartSend(input_byte_);
    } else {
      break;
    }
  }
  UpdateLines();
}

void Controller::Execute(uint8_t command) {
  // A command aborts a 0x60 still waiting for its data byte ($0516).
  pending_ = PendingCommand::None;
  switch (command) {
    case ControllerCommand::ReadCommandByte:
      Answer(command_byte_);
      break;
    case ControllerCommand::WriteCommandByte:
      pending_ = PendingCommand::WriteCommandByte;
      break;
    case ControllerCommand::SelfTest:
      StartSelfTest();
      break;
    case ControllerCommand::InterfaceTest:
      Answer(config_.interface_test_answer);
      break;
    case ControllerCommand::DisableKeyboard:
      command_byte_ |= CommandByteBit::InterfaceDisabled;
      break;
    case ControllerCommand::EnableKeyboard:
      command_byte_ &= static_cast<uint8_t>(~CommandByteBit::InterfaceDisabled);
      break;
    default:
      Report(ControllerFault::UnknownCommand, command);
      break;
  }
}

// A controller answer: never translated, status upper nibble keylock only
// ($05DF). It goes into DBBOUT even when that is full, overwriting the byte
// there. The firmware holds the keyboard until the answer is out.
void Controller::Answer(uint8_t byte) {
  if (config_.silent) return;  // fault: the command is taken, no answer comes
  firmware_ = Firmware::Answering;
  // Simplification: every answer, the self-test's included, takes the same
  // short time.
  clock_.ScheduleAfter(AnswerDelay_us, [this, byte] {
    firmware_ = Firmware::Ready;
    LoadOutput(byte, Status::NotInhibited);
    Service();
  });
}

// 0xAA: the IBM firmware turns IRQ1 off and holds the keyboard clock
// (P2 = CFh), tests itself and, on success, initialises its RAM (command byte
// 10h) and answers 55h. SYS is left as it was: the firmware never writes F0.
// A failed test answers nothing and leaves the firmware in its reset loop.
void Controller::StartSelfTest() {
  command_byte_ = CommandByteAfterSelfTest;
  pending_ = PendingCommand::None;
  break_pending_ = false;
  if (!config_.self_test_answer) {
    firmware_ = Firmware::AwaitingSelfTest;
    return;
  }
  firmware_ = Firmware::Ready;
  Answer(*config_.self_test_answer);
}

// A data byte with no command waiting goes to the keyboard ($0202). Sending
// it enables the interface (clears command-byte bit 4). IBF stays set while
// the byte is clocked out, and the keyboard cannot send meanwhile.
void Controller::StartSend(uint8_t byte) {
  command_byte_ &= static_cast<uint8_t>(~CommandByteBit::InterfaceDisabled);
  firmware_ = Firmware::SendingToKeyboard;
  sending_byte_ = byte;
  send_started_us_ = clock_.Now();
  clock_.ScheduleAfter(Keyboard::ByteTime_us, [this] { FinishSend(); });
}

void Controller::FinishSend() {
  const bool clocked_in = keyboard_ != nullptr && keyboard_->ReceiveFromHost(sending_byte_);
  if (clocked_in) {
    // The send routine releases the clock and waits for the reply ($0380).
    firmware_ = Firmware::AwaitingReply;
    reply_timeout_ = clock_.ScheduleAfter(ReplyTimeout_us, [this] { ReplyTimedOut(); });
    UpdateLines();
    return;
  }
  // No keyboard drives the clock: the send routine's timer runs out and the
  // firmware answers Resend with the transmit-timeout bit ($0228).
  clock_.ScheduleAt(send_started_us_ + KeyboardTimeout_us, [this] {
    firmware_ = Firmware::Ready;
    LoadOutput(ResendAnswer, Status::NotInhibited | Status::TransmitTimeout);
    Service();
  });
}

// No reply within the wait: Resend with receive and transmit timeout ($0220).
void Controller::ReplyTimedOut() {
  reply_timeout_ = 0;
  firmware_ = Firmware::Ready;
  LoadOutput(ResendAnswer, Status::NotInhibited | Status::ReceiveTimeout | Status::TransmitTimeout);
  Service();
}

// Command 0x60's data byte ($0520): bit 0 switches the IRQ1 routing (the line
// follows OBF at once), bit 2 goes to status F0, bit 4 holds or frees the
// keyboard clock.
void Controller::WriteCommandByte(uint8_t value) {
  command_byte_ = value;
  system_flag_ = (value & CommandByteBit::SystemFlag) != 0;
}

// $03D3: the status upper nibble is written, then DBBOUT, which sets OBF.
void Controller::LoadOutput(uint8_t byte, uint8_t status_upper) {
  output_byte_ = byte;
  output_full_ = true;
  status_upper_ = status_upper;
  UpdateLines();
}

void Controller::UpdateLines() {
  const bool irq1 = output_full_ && (command_byte_ & CommandByteBit::InterruptEnable) != 0 &&
                    firmware_ != Firmware::AwaitingSelfTest;
  if (irq1 != irq1_level_) {
    irq1_level_ = irq1;
    if (irq1_) irq1_(irq1);
  }
  const bool disabled = (command_byte_ & CommandByteBit::InterfaceDisabled) != 0;
  bool hold = true;  // while the firmware is busy elsewhere
  if (firmware_ == Firmware::Ready) {
    // A host byte in DBBIN makes the main loop pull the clock low ($012E).
    // A command awaiting its data byte waits for it inside the parser, away
    // from the main loop that reads the keyboard, so the clock stays low
    // until the byte has come.
    hold = output_full_ || disabled || input_full_ || pending_ != PendingCommand::None;
  } else if (firmware_ == Firmware::AwaitingReply) {
    hold = output_full_ || disabled;
  }
  const ClockLine line = hold || config_.busy ? ClockLine::Inhibited : ClockLine::Released;
  if (line != clock_line_) {
    clock_line_ = line;
    if (keyboard_ != nullptr) keyboard_->SetClockLine(line);
  }
}

void Controller::Report(ControllerFault fault, uint8_t byte) const {
  if (report_) report_(fault, byte);
}

}  // namespace pcat
