// MF2 keyboard (IBM 101/102-key Enhanced Keyboard) as the keyboard
// controller sees it through the cable: it sends one byte at a time while the
// controller leaves the clock line released, keeps keystrokes in a 16-byte
// buffer while it is held low, answers the host's commands ahead of any
// keystroke, and repeats the last key held down.
//
// Models: make/break codes in scan-code sets 1, 2 and 3 (ScanCodes.cpp),
// with the codes that depend on the keyboard's own shift state in sets 1
// and 2 (Ctrl+Pause as Break, Alt+PrintScreen as SysRq, PrintScreen without
// its fake shift under Shift or Ctrl, the fake shifts around the grey keys
// and keypad /), from the Shift, Ctrl and Alt keys it holds down when the
// key goes down, repeats or goes up, and its Num Lock mode; the
// 16-byte scan buffer with whole-keystroke overrun (00 in sets 2 and 3, FF in
// set 1); the commands ED, EE, F0, F2, F3, F4, F5, F6, FE and FF, anything
// else answered with Resend (FE); typematic repeat of the last key pressed;
// the self-test after FF (AA after 400 ms); frame timing of 1 ms per byte
// after the clock line has been released for 50 µs.
//
// Leaves out: the bit level of the wire (start, parity and stop bits, the
// keyboard's own check of a host byte; the controller hands over whole
// bytes), a failing self-test (FC), the power-on self-test (the keyboard
// starts as after a passed one), the set-3 key-type commands F7-FD (answered
// FE like an unknown command), key matrix ghosting and rollover limits.
//
// Where the Num Lock mode comes from: the Num Lock bit of the host's last
// Set/Reset Indicators command (ED), cleared by Reset (FF) and at power-on,
// kept by the defaults commands F5 and F6; pressing the Num Lock key changes
// nothing in the keyboard, it only sends the key's code. A keyboard cannot
// know the system's lock state otherwise: the system decides what a Num
// Lock press means and lights the indicator with ED. 86Box does exactly this
// (src/device/keyboard_at.c keyboard_at_write case 0xED calls
// keyboard_update_states with the argument's bits, add_data_kbd reads that
// Num Lock state for the fake shifts, keyboard_at_bat clears it;
// src/device/keyboard.c toggles its num_lock on the Num Lock key only on a
// machine without an AT bus, where no ED exists); the Compaq 286 technical
// reference as quoted on comp.sys.ibm.pc: enhanced keyboards use the state
// of the Num Lock indicator for the grey keys' codes, and a program that
// changes only the BIOS's flags leaves keyboard and BIOS out of step until
// the BIOS next sends the indicators. Microsoft's scan-code tables
// (Windows Platform Design Notes, Rev. 1.3a) name the "Num Lock on" case,
// not where the state comes from. QEMU
// hw/input/ps2.c keeps no Num Lock mode at all (ledstate goes only to the
// host's indicators) and sends no grey-key fake shifts; Linux atkbd keeps
// the lock state in the host (atkbd_set_leds sends ED) and drops the fake
// shifts (E0 12 and E0 59 map to ATKBD_KEY_NULL).
//
// References: IBM Technical Reference, 101/102-Key Keyboard, pp. 4-24 to 4-27
// (buffer, overrun, typematic, commands); Microsoft's scan-code tables
// for PS/2 keyboards, Windows Platform Design Notes, Rev. 1.3a, 2000 (the
// shift-state cases); IBM PC AT Technical Reference,
// keyboard pp. 4-4 and 4-7 (F0 break prefix, typematic formula, F4 clears the
// buffer); HP dx7300 Technical Reference, keyboard-to-system codes; EM83055H
// keyboard-controller datasheet (EF/F1 answered with Resend); QEMU
// hw/input/ps2.c (ps2_keyboard_event and its modifier tracking); 86Box
// src/device/keyboard_at.c; Linux drivers/input/keyboard/atkbd.c.
#include "Keyboard.h"

#include <algorithm>
#include <bitset>
#include <deque>
#include <optional>
#include <span>
#include <utility>

#include "ScanCodes.h"

namespace pcat {

namespace {

// Bytes the host sends to the keyboard.
namespace Command {
constexpr uint8_t SetLeds = 0xED;             // argument: LED bits
constexpr uint8_t Echo = 0xEE;                // answered with EE, no ACK
constexpr uint8_t SelectScanCodeSet = 0xF0;   // argument: 0 query, 1-3 select
constexpr uint8_t ReadIdentification = 0xF2;  // ACK, then the ID bytes
constexpr uint8_t SetTypematic = 0xF3;        // argument: rate and delay
constexpr uint8_t Enable = 0xF4;              // clear buffer, start scanning
constexpr uint8_t DefaultDisable = 0xF5;      // defaults, stop scanning
constexpr uint8_t SetDefault = 0xF6;          // defaults, keep scanning
constexpr uint8_t Resend = 0xFE;              // send the last byte again
constexpr uint8_t Reset = 0xFF;               // ACK, self-test, AA
}  // namespace Command

// Bytes the keyboard answers with.
namespace Reply {
constexpr uint8_t Ack = 0xFA;             // command or argument accepted
constexpr uint8_t Resend = 0xFE;          // invalid command or argument
constexpr uint8_t Echo = 0xEE;            // answer to EE
constexpr uint8_t SelfTestPassed = 0xAA;  // end of the self-test after FF
}  // namespace Reply

// Argument of F0 that asks for the set in force instead of selecting one.
constexpr uint8_t QueryScanCodeSet = 0x00;

// Argument of ED.
namespace LedByte {
constexpr uint8_t Mask = 0x07;     // bit 0 Scroll, 1 Num, 2 Caps; the rest unused
constexpr uint8_t NumLock = 0x02;  // also the keyboard's Num Lock mode
}  // namespace LedByte

// Argument of F3: period (8 + A) * 2^B / 240 s, delay (1 + C) * 250 ms.
namespace TypematicByte {
constexpr uint8_t RateMantissaMask = 0x07;  // A, bits 0-2
constexpr int RateExponentShift = 3;        // B, bits 3-4
constexpr uint8_t RateExponentMask = 0x03;
constexpr int DelayShift = 5;  // C, bits 5-6
constexpr uint8_t DelayMask = 0x03;
constexpr uint8_t Default = 0x2B;  // 500 ms, 10.9 repeats/s (91.7 ms)
}  // namespace TypematicByte

// IBM's "4.17 ms" period unit is 1/240 s: rate code 0 gives 30.0 repeats/s.
constexpr Microseconds TypematicPeriodDivisor = 240;
// One step of the typematic delay.
constexpr Microseconds TypematicDelayStep_us = 250 * MicrosecondsPerMillisecond;

// Scan bytes the keyboard can hold while it may not send.
constexpr size_t ScanBufferCapacity = 16;
// How long the clock line must stay released before the keyboard starts a
// frame (the device may send once CLK has been high for 50 µs).
constexpr Microseconds ClockSettle_us = 50;
// Duration of the self-test after FF until AA; real keyboards take 300-500 ms.
constexpr Microseconds SelfTest_us = 400 * MicrosecondsPerMillisecond;
// Byte the keyboard last sent before the simulation starts: the AA of its
// power-on self-test, so a Resend before any other byte gets that.
constexpr uint8_t LastSentAtStart = Reply::SelfTestPassed;

Microseconds TypematicDelay_us(uint8_t argument) {
  const int steps = (argument >> TypematicByte::DelayShift) & TypematicByte::DelayMask;
  return (1 + steps) * TypematicDelayStep_us;
}

Microseconds TypematicPeriod_us(uint8_t argument) {
  const int mantissa = argument & TypematicByte::RateMantissaMask;
  const int exponent =
      (argument >> TypematicByte::RateExponentShift) & TypematicByte::RateExponentMask;
  return (8 + mantissa) * (Microseconds{1} << exponent) * MicrosecondsPerSecond /
         TypematicPeriodDivisor;
}

}  // namespace

Keyboard::Keyboard(Clock& clock, ControllerEnd& controller, KeyboardConfig config)
    : clock_(clock),
      controller_(controller),
      config_(std::move(config)),
      // Simplification: a configured set outside 1-3 starts the default set.
      scan_code_set_(IsScanCodeSet(config_.scan_code_set) ? config_.scan_code_set
                                                          : ScanCodeSets::Default),
      leds_(config_.leds & LedByte::Mask),
      typematic_delay_us_(TypematicDelay_us(TypematicByte::Default)),
      typematic_period_us_(TypematicPeriod_us(TypematicByte::Default)),
      last_sent_(LastSentAtStart),
      released_since_us_(clock_.Now() - ClockSettle_us) {}

Keyboard::~Keyboard() {
  CancelEvent(frame_event_);
  CancelEvent(repeat_event_);
  CancelEvent(self_test_event_);
}

void Keyboard::CancelEvent(Clock::EventId& event) {
  if (event != 0) clock_.Cancel(event);
  event = 0;
}

// Starts the next byte if the line allows it and none is in flight. The
// frame's end is one event; the byte stays at the front of its queue until
// then, so an abort only has to cancel the event.
void Keyboard::StartNextByte() {
  if (sending_ != Sender::None || line_ == ClockLine::Inhibited) return;
  if (!replies_.empty()) {
    sending_ = Sender::Replies;
  } else if (!scan_buffer_.empty()) {
    sending_ = Sender::ScanBuffer;
  } else {
    return;
  }
  const Microseconds start_us = std::max(clock_.Now(), released_since_us_ + ClockSettle_us);
  frame_event_ = clock_.ScheduleAt(start_us + ByteTime_us, [this] { FinishFrame(); });
}

void Keyboard::FinishFrame() {
  frame_event_ = 0;
  std::deque<uint8_t>& queue = sending_ == Sender::Replies ? replies_ : scan_buffer_;
  const uint8_t byte = queue.front();
  queue.pop_front();
  if (scan_buffer_.empty()) overrun_at_tail_ = false;
  sending_ = Sender::None;
  last_sent_ = byte;
  // The controller may inhibit the line or send a command from in here.
  controller_.ByteFromKeyboard(byte);
  StartNextByte();
}

// Stops the frame in flight; its byte stays first in its queue.
void Keyboard::AbortFrame() {
  CancelEvent(frame_event_);
  sending_ = Sender::None;
}

void Keyboard::QueueReply(uint8_t byte) {
  replies_.push_back(byte);
  StartNextByte();
}

// A keystroke goes in whole or not at all. When it does not fit, one
// overrun code takes the place after the 16th byte, and further keystrokes
// are lost until there is room again.
void Keyboard::QueueKeystroke(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  if (scan_buffer_.size() + bytes.size() <= ScanBufferCapacity) {
    scan_buffer_.insert(scan_buffer_.end(), bytes.begin(), bytes.end());
    overrun_at_tail_ = false;
  } else if (!overrun_at_tail_) {
    scan_buffer_.push_back(OverrunCode(scan_code_set_));
    overrun_at_tail_ = true;
  }
  StartNextByte();
}

void Keyboard::ClearScanBuffer() {
  if (sending_ == Sender::ScanBuffer) AbortFrame();
  scan_buffer_.clear();
  overrun_at_tail_ = false;
}

// Enable, the two defaults commands and reset empty the keyboard's whole
// output: keystrokes and replies still owed alike.
void Keyboard::ClearOutput() {
  if (sending_ == Sender::Replies) AbortFrame();
  replies_.clear();
  ClearScanBuffer();
}

void Keyboard::StartTypematic(Key key) {
  StopTypematic();
  if (!IsTypematic(key)) return;
  typematic_key_ = key;
  repeat_event_ = clock_.ScheduleAfter(typematic_delay_us_, [this] { Repeat(); });
}

void Keyboard::StopTypematic() {
  CancelEvent(repeat_event_);
  typematic_key_.reset();
}

// While the line is inhibited the keyboard keeps the key's first make and
// stores no repeats, so a key held during a long inhibit is not a flood.
void Keyboard::Repeat() {
  repeat_event_ = 0;
  if (!typematic_key_) return;
  if (line_ == ClockLine::Released) {
    QueueKeystroke(Codes(*typematic_key_, KeyTransition::Repeat).View());
  }
  repeat_event_ = clock_.ScheduleAfter(typematic_period_us_, [this] { Repeat(); });
}

void Keyboard::SetDefaults() {
  scan_code_set_ = ScanCodeSets::Default;
  typematic_delay_us_ = TypematicDelay_us(TypematicByte::Default);
  typematic_period_us_ = TypematicPeriod_us(TypematicByte::Default);
}

void Keyboard::FinishSelfTest() {
  self_test_event_ = 0;
  scanning_ = true;
  QueueReply(Reply::SelfTestPassed);
}

void Keyboard::ReceiveByte(uint8_t byte) {
  // A host byte takes the line: a frame on the controller is aborted and sent
  // again later, keystrokes stay, and so do replies not yet sent. They go
  // out before the answer to this byte, so a host that reads every byte
  // sees each reply, if late, and none is lost. (86Box drops unsent
  // replies here; a keyboard that did so would lose the set number that
  // F0 00 owes whenever the host sends its next byte before reading it.)
  AbortFrame();
  if (self_test_event_ != 0) {
    // Simplification: a byte during the self-test cuts it short; the
    // keyboard is ready at once and AA is not sent.
    CancelEvent(self_test_event_);
    scanning_ = true;
  }
  // The host just used the line; the keyboard waits the settle time again
  // before it answers.
  if (line_ == ClockLine::Released) released_since_us_ = clock_.Now();

  const PendingArgument argument_for = std::exchange(pending_argument_, PendingArgument::None);
  switch (argument_for) {
    case PendingArgument::SetLeds:
      leds_ = byte & LedByte::Mask;
      QueueReply(Reply::Ack);
      return;
    case PendingArgument::SelectScanCodeSet:
      SelectScanCodeSet(byte);
      return;
    case PendingArgument::SetTypematic:
      // Simplification: bit 7, which must be 0, is ignored.
      typematic_delay_us_ = TypematicDelay_us(byte);
      typematic_period_us_ = TypematicPeriod_us(byte);
      QueueReply(Reply::Ack);
      return;
    case PendingArgument::None:
      break;
  }
  ExecuteCommand(byte);
}

void Keyboard::SelectScanCodeSet(uint8_t argument) {
  if (argument == QueryScanCodeSet) {
    QueueReply(Reply::Ack);
    // The set number goes out raw; a translating controller maps it.
    QueueReply(static_cast<uint8_t>(scan_code_set_));
  } else if (IsScanCodeSet(argument)) {
    // Keystrokes already buffered are in the old set: the buffer is
    // cleared with the change (as the EM83055H does).
    ClearScanBuffer();
    scan_code_set_ = argument;
    QueueReply(Reply::Ack);
  } else {
    // Simplification: after the Resend the keyboard no longer waits for
    // an argument (86Box keeps waiting).
    QueueReply(Reply::Resend);
  }
}

void Keyboard::ExecuteCommand(uint8_t command) {
  switch (command) {
    case Command::SetLeds:
      pending_argument_ = PendingArgument::SetLeds;
      QueueReply(Reply::Ack);
      break;
    case Command::Echo:
      QueueReply(Reply::Echo);
      break;
    case Command::SelectScanCodeSet:
      pending_argument_ = PendingArgument::SelectScanCodeSet;
      QueueReply(Reply::Ack);
      break;
    case Command::ReadIdentification:
      // Simplification: scanning goes on during the identification.
      QueueReply(Reply::Ack);
      for (uint8_t byte : config_.identification) QueueReply(byte);
      break;
    case Command::SetTypematic:
      pending_argument_ = PendingArgument::SetTypematic;
      QueueReply(Reply::Ack);
      break;
    case Command::Enable:
      ClearOutput();
      StopTypematic();
      scanning_ = true;
      QueueReply(Reply::Ack);
      break;
    case Command::DefaultDisable:
      ClearOutput();
      StopTypematic();
      SetDefaults();
      scanning_ = false;
      QueueReply(Reply::Ack);
      break;
    case Command::SetDefault:
      ClearOutput();
      StopTypematic();
      SetDefaults();
      scanning_ = true;
      QueueReply(Reply::Ack);
      break;
    case Command::Resend:
      QueueReply(last_sent_);
      break;
    case Command::Reset:
      ClearOutput();
      StopTypematic();
      SetDefaults();
      leds_ = 0;
      scanning_ = false;
      QueueReply(Reply::Ack);
      self_test_event_ = clock_.ScheduleAfter(SelfTest_us, [this] { FinishSelfTest(); });
      break;
    default:
      QueueReply(Reply::Resend);
      break;
  }
}

void Keyboard::SetClockLine(ClockLine line) {
  if (!config_.present || line == line_) return;
  line_ = line;
  if (line == ClockLine::Inhibited) {
    AbortFrame();
  } else {
    released_since_us_ = clock_.Now();
    StartNextByte();
  }
}

bool Keyboard::ReceiveFromHost(uint8_t byte) {
  if (!config_.present) return false;
  ReceiveByte(byte);
  return true;
}

void Keyboard::Press(Key key) {
  const auto index = static_cast<size_t>(key);
  // A key already down cannot go down again.
  if (!config_.present || index >= down_.size() || down_.test(index)) return;
  down_.set(index);
  if (!scanning_) return;
  QueueKeystroke(Codes(key, KeyTransition::Make).View());
  // The last key pressed takes over the repeat, even if it does not repeat.
  StartTypematic(key);
}

void Keyboard::Release(Key key) {
  const auto index = static_cast<size_t>(key);
  if (!config_.present || index >= down_.size() || !down_.test(index)) return;
  down_.reset(index);
  // Repeat stops with the repeating key's release, whatever else is held.
  if (typematic_key_ == key) StopTypematic();
  if (!scanning_) return;
  QueueKeystroke(Codes(key, KeyTransition::Break).View());
}

bool Keyboard::IsDown(Key key) const { return down_.test(static_cast<size_t>(key)); }

ShiftState Keyboard::CurrentShiftState() const {
  ShiftState state;
  state.left_shift = IsDown(Key::LShift);
  state.right_shift = IsDown(Key::RShift);
  state.ctrl = IsDown(Key::LCtrl) || IsDown(Key::RCtrl);
  state.alt = IsDown(Key::LAlt) || IsDown(Key::RAlt);
  state.num_lock = (leds_ & LedByte::NumLock) != 0;
  return state;
}

// From the keys held and the Num Lock mode at this moment: each make,
// repeat and break is worked out when the key moves (as QEMU's
// ps2_keyboard_event and 86Box's add_data_kbd do).
ScanSequence Keyboard::Codes(Key key, KeyTransition transition) const {
  return KeyCodes(key, transition, scan_code_set_, CurrentShiftState());
}

void Keyboard::SendRaw(const std::vector<uint8_t>& bytes) {
  if (!config_.present || bytes.empty()) return;
  // Injected bytes queue behind the keystrokes, past the 16-byte limit.
  scan_buffer_.insert(scan_buffer_.end(), bytes.begin(), bytes.end());
  overrun_at_tail_ = false;
  StartNextByte();
}

int Keyboard::ScanCodeSet() const { return scan_code_set_; }

bool Keyboard::Present() const { return config_.present; }

// In the order they would go out: replies first, then the scan buffer; a
// byte in flight is still first in its queue.
std::vector<uint8_t> Keyboard::PendingBytes() const {
  std::vector<uint8_t> bytes(replies_.begin(), replies_.end());
  bytes.insert(bytes.end(), scan_buffer_.begin(), scan_buffer_.end());
  return bytes;
}

uint8_t Keyboard::LedState() const { return leds_; }

bool Keyboard::ScanningEnabled() const { return scanning_; }

}  // namespace pcat
