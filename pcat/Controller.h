// Intel 8042 keyboard controller of the IBM PC/AT running IBM's keyboard
// firmware, seen from its two sides: the host ports (data 0x60, status and
// command 0x64) and the keyboard cable (clock line, bytes both ways).
//
// Models: the status register (OBF, IBF, SYS, C/D and the upper nibble the
// firmware writes with each byte it hands the host); the command byte; the
// commands 0x20, 0x60, 0xAA, 0xAB, 0xAD and 0xAE; the one-byte output buffer
// (DBBOUT, read again when empty) and the input buffer (DBBIN), where a data
// byte waits while the output buffer is full; a host byte clocked out to the
// keyboard in one frame time and the send routine's wait for the keyboard's
// reply (passed on raw), with the timeout answer FE when no keyboard clocks
// the byte in or no reply comes; set-2 to set-1 translation; holding the
// keyboard (clock line low) while the output buffer is full, the interface
// is disabled, the firmware is busy or a command awaits its data byte; the
// IRQ1 output (OBF routed to P24 by command-byte bit 0).
//
// Leaves out: the firmware's other commands (RAM reads 0x00-0x3F but 0x20,
// RAM writes 0x40-0x7F but 0x60, 0xAC dump, 0xC0-0xC2 and 0xD0/0xD1 port
// access, 0xE0 test inputs, 0xF0-0xFF pulse outputs); the keylock switch
// (never engaged, so status bit 4 reads 1 and command-byte bit 3 has no
// effect); parity errors and the firmware's resend retry; the XT-keyboard
// mode of command-byte bit 5; the self-test's progress codes in the status register and its real
// duration; the PS/2 auxiliary port.
//
// References: IBM AT 8042 firmware (ROM 1503033) disassembly by A. Tarpai
// (main loop $0102, translation $0181-$01BE, keyboard send $0202-$0232,
// command parser $0502-$05E4, self-test $0700); IBM PC AT Technical
// Reference, keyboard controller; HP dx7300 Technical Reference, 8042
// command table; QEMU hw/input/pckbd.c (kbd_update_irq); 86Box
// src/device/kbc_at.c.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "Clock.h"
#include "IoMap.h"
#include "Keyboard.h"
#include "KeyboardCable.h"

namespace pcat {

// Where the BIOS's last write to the controller went, which status bit 3
// (F1) still shows when a program starts.
enum class LastWrite : uint8_t { Command, Data };

struct ControllerConfig {
  uint8_t command_byte = 0x45;                     // as a BIOS leaves it
  LastWrite last_write = LastWrite::Command;       // status F1 at start
  bool silent = false;                             // takes commands, never answers one
  bool busy = false;                               // input buffer never empties
  std::optional<uint8_t> self_test_answer = 0x55;  // nullopt: no answer to 0xAA
  uint8_t interface_test_answer = 0x00;            // answer to 0xAB
  std::optional<uint8_t> output_at_start;          // a byte already waiting in DBBOUT
};

// Things the controller met that it does not model; the machine lists them.
enum class ControllerFault {
  UnknownCommand,      // a command byte at 0x64 this firmware model ignores
  ByteWhileInhibited,  // a keyboard byte arrived while the clock line was held
};

// One step of the firmware's set-2 to set-1 translation of a keyboard byte.
// break_pending is the firmware's break flag (RAM 2Dh). Returns the byte
// for the host, or nothing when the byte was the F0 break prefix.
std::optional<uint8_t> TranslateToSet1(uint8_t set2_byte, bool& break_pending);

class Controller final : public ControllerEnd {
 public:
  explicit Controller(Clock& clock, ControllerConfig config = {});
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // ---- Wiring ----
  void ConnectKeyboard(KeyboardEnd& keyboard);
  // Called with the new level each time the IRQ1 output changes.
  void ConnectInterruptLine(std::function<void(bool raised)> irq1);
  void ConnectFaultReport(std::function<void(ControllerFault fault, uint8_t byte)> report);

  // ---- Host side ----
  uint8_t ReadDataPort();  // port 0x60
  uint8_t ReadStatusPort() const {
    uint8_t status = status_upper_;
    if (output_full_) status |= Status::OutputBufferFull;
    if (input_full_ || firmware_ == Firmware::SendingToKeyboard || config_.busy) {
      status |= Status::InputBufferFull;
    }
    if (system_flag_) status |= Status::SystemFlag;
    if (last_write_was_command_) status |= Status::CommandWritten;
    return status;
  }
  void WriteDataPort(uint8_t value);     // port 0x60
  void WriteCommandPort(uint8_t value);  // port 0x64

  // ---- Its end of the cable (KeyboardCable.h) ----
  void ByteFromKeyboard(uint8_t byte) override;

  // ---- Inspection ----
  uint8_t CommandByte() const { return command_byte_; }
  bool OutputBufferFull() const { return output_full_; }
  bool InterruptRequest() const { return irq1_level_; }
  ClockLine KeyboardClock() const { return clock_line_; }

  // From a command's arrival to its answer in the output buffer.
  static constexpr Microseconds AnswerDelay_us = 20;
  // How long the send routine waits for a keyboard to clock a host byte in
  // before it gives up and answers FE with TxTO (timer overflow).
  static constexpr Microseconds KeyboardTimeout_us = 20 * MicrosecondsPerMillisecond;
  // How long it then waits for the keyboard's reply before it answers FE
  // with RxTO and TxTO.
  static constexpr Microseconds ReplyTimeout_us = 20 * MicrosecondsPerMillisecond;

 private:
  // What the firmware is doing; only Ready takes the next host byte.
  enum class Firmware : uint8_t {
    Ready,              // main loop: takes host bytes, lets the keyboard send
    Answering,          // a command's answer is on its way to DBBOUT
    SendingToKeyboard,  // clocking a host byte out to the keyboard
    AwaitingReply,      // the byte is out; the keyboard's reply is awaited
    AwaitingSelfTest,   // after a failed self-test: only 0xAA is taken
  };
  // A command that waits for its data byte at port 0x60.
  enum class PendingCommand : uint8_t { None, WriteCommandByte };

  void Service();
  void Execute(uint8_t command);
  void Answer(uint8_t byte);
  void StartSelfTest();
  void StartSend(uint8_t byte);
  void FinishSend();
  void ReplyTimedOut();
  void WriteCommandByte(uint8_t value);
  void LoadOutput(uint8_t byte, uint8_t status_upper);
  void UpdateLines();
  void Report(ControllerFault fault, uint8_t byte) const;

  Clock& clock_;
  const ControllerConfig config_;
  KeyboardEnd* keyboard_ = nullptr;
  std::function<void(bool)> irq1_;
  std::function<void(ControllerFault, uint8_t)> report_;

  uint8_t command_byte_;                         // RAM 20h
  bool system_flag_;                             // status F0, set only by writing the command byte
  bool last_write_was_command_;                  // status F1: the last host write went to 0x64
  uint8_t status_upper_ = Status::NotInhibited;  // bits 4-7 as written with the last byte
  uint8_t output_byte_ = 0;                      // DBBOUT, also what an empty buffer reads
  bool output_full_ = false;                     // OBF
  uint8_t input_byte_ = 0;                       // DBBIN
  bool input_full_ = false;                      // a host byte the firmware has not taken
  Firmware firmware_ = Firmware::Ready;
  PendingCommand pending_ = PendingCommand::None;
  uint8_t sending_byte_ = 0;                    // the host byte on its way to the keyboard
  Microseconds send_started_us_ = 0;            // when its transfer began
  Clock::EventId reply_timeout_ = 0;            // end of the wait for the reply; 0: none
  bool break_pending_ = false;                  // translation: F0 seen (RAM 2Dh)
  bool irq1_level_ = false;                     // P24 as last driven
  ClockLine clock_line_ = ClockLine::Released;  // keyboard clock as last driven
};

}  // namespace pcat
