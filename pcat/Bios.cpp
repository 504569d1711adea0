// BIOS keyboard services of the simulated PC/AT: the INT 9 keyboard
// interrupt handler and INT 16h functions 00h, 01h, 02h, 05h, 10h and 11h,
// working on the BIOS data area in simulated memory.
//
// Models: the 16-word type-ahead buffer with its head and tail pointers
// (15 keys at most), the shift and lock state in 40:17/40:18/40:96, the E0
// and E1 prefix flags, US-layout key words for the 101/102-key keyboard
// (set-1 codes, as the controller delivers them with translation on), the
// grey keys stored with character E0h, and the two INT 16h interfaces: 00h/01h
// translate grey keys and drop keys that only the enhanced keyboard has,
// 10h/11h hand them out as stored. A BIOS without the enhanced services
// (BiosKeyboardServices::Basic) ignores 05h, 10h and 11h.
//
// Leaves out: the keyboard LEDs (no ED command is sent when a lock changes),
// INT 15h AH=4Fh and AH=91h, Print Screen (INT 5), Ctrl-Break (INT 1Bh),
// SysRq, the Pause hold loop, Alt + keypad digit entry, Ctrl-Alt-Del, the
// speaker beep on a full buffer, INT 16h functions other than those above.
// Every access goes through the SystemBus, so the handler's port I/O is
// logged and timed like a program's.
//
// References: IBM BIOS listings for the 101-key keyboard (PC AT BIOS of
// 11/15/85, PC XT Model 286 Technical Reference; keyboard module KB_INT_1,
// K10_S_XLAT, K10_E_XLAT) and their character-code tables; Ralf
// Brown's Interrupt List, INT 16h AH=00h/01h/05h/10h/11h and MEM 0040h:001Eh;
// SeaBIOS src/kbd.c and src/std/bda.h; Bochs bios/rombios.c (int09_handler,
// int16_function).

#include "Bios.h"

#include <array>

#include "IoMap.h"
#include "ScanCodes.h"

namespace pcat {

namespace {

// Offsets in the BIOS data area, segment 0040h.
namespace DataArea {
constexpr uint32_t Base = 0x400;          // linear address of 0040:0000
constexpr uint16_t ShiftFlags = 0x17;     // shift keys held and locks on
constexpr uint16_t ShiftKeysDown = 0x18;  // left Ctrl/Alt and lock keys held
constexpr uint16_t BufferHead = 0x1A;     // offset of the oldest key
constexpr uint16_t BufferTail = 0x1C;     // offset where the next key goes
constexpr uint16_t BufferFirst = 0x1E;    // the buffer's first word
constexpr uint16_t BufferPastEnd = 0x3E;  // just past its sixteenth word
constexpr uint16_t BufferStart = 0x80;    // word holding the buffer's start offset
constexpr uint16_t BufferEnd = 0x82;      // word holding the offset past its end
constexpr uint16_t KeyboardMode = 0x96;   // prefix flags, right Ctrl/Alt, 101-key
constexpr uint16_t KeyboardLeds = 0x97;   // LED state and command reply flags
constexpr int BufferWords = 16;           // 16 words hold at most 15 keys
}  // namespace DataArea

// 40:17 bits.
namespace ShiftFlag {
constexpr uint8_t RightShift = 0x01;    // right Shift held
constexpr uint8_t LeftShift = 0x02;     // left Shift held
constexpr uint8_t Ctrl = 0x04;          // either Ctrl held
constexpr uint8_t Alt = 0x08;           // either Alt held
constexpr uint8_t ScrollLockOn = 0x10;  // Scroll Lock active
constexpr uint8_t NumLockOn = 0x20;     // Num Lock active
constexpr uint8_t CapsLockOn = 0x40;    // Caps Lock active
constexpr uint8_t InsertOn = 0x80;      // Insert mode active
}  // namespace ShiftFlag

// 40:18 bits.
namespace KeyDown {
constexpr uint8_t LeftCtrl = 0x01;    // left Ctrl held
constexpr uint8_t LeftAlt = 0x02;     // left Alt held
constexpr uint8_t ScrollLock = 0x10;  // Scroll Lock key held
constexpr uint8_t NumLock = 0x20;     // Num Lock key held
constexpr uint8_t CapsLock = 0x40;    // Caps Lock key held
constexpr uint8_t Insert = 0x80;      // Insert key held
}  // namespace KeyDown

// 40:96 bits.
namespace Mode {
constexpr uint8_t LastE1 = 0x01;            // the last code was the E1 prefix
constexpr uint8_t LastE0 = 0x02;            // the last code was the E0 prefix
constexpr uint8_t RightCtrl = 0x04;         // right Ctrl held
constexpr uint8_t RightAlt = 0x08;          // right Alt held
constexpr uint8_t EnhancedKeyboard = 0x10;  // a 101/102-key keyboard is attached
}  // namespace Mode

// 40:97 bits.
namespace Leds {
constexpr uint8_t ScrollLock = 0x01;      // Scroll Lock indicator on (as ED bit 0)
constexpr uint8_t NumLock = 0x02;         // Num Lock indicator on (ED bit 1)
constexpr uint8_t CapsLock = 0x04;        // Caps Lock indicator on (ED bit 2)
constexpr uint8_t AckReceived = 0x10;     // the keyboard answered FA
constexpr uint8_t ResendReceived = 0x20;  // the keyboard answered FE
}  // namespace Leds

// Set-1 codes as port 0x60 delivers them.
namespace Code {
constexpr uint8_t Extended = 0xE0;    // prefix of the grey keys
constexpr uint8_t Pause = 0xE1;       // prefix of the Pause sequence
constexpr uint8_t Ack = 0xFA;         // keyboard acknowledges a command
constexpr uint8_t Resend = 0xFE;      // keyboard asks for the byte again
constexpr uint8_t Overrun = 0xFF;     // keyboard buffer overrun (set 1)
constexpr uint8_t OverrunRaw = 0x00;  // overrun / key detection error (sets 2, 3)
constexpr uint8_t Released = 0x80;    // bit 7: break code
constexpr uint8_t Ctrl = 0x1D;        // left Ctrl; right Ctrl after E0
constexpr uint8_t LeftShift = 0x2A;   // also the grey keys' fake shift after E0
constexpr uint8_t RightShift = 0x36;  // also a fake shift after E0
constexpr uint8_t Alt = 0x38;         // left Alt; right Alt after E0
constexpr uint8_t CapsLock = 0x3A;    // toggles Caps Lock
constexpr uint8_t NumLock = 0x45;     // toggles Num Lock
constexpr uint8_t ScrollLock = 0x46;  // toggles Scroll Lock; Ctrl-Break after E0
constexpr uint8_t Insert = 0x52;      // keypad 0 / grey Insert, toggles Insert
}  // namespace Code

// INT 16h function numbers (AH).
namespace Function {
constexpr uint8_t ReadKey = 0x00;            // wait for a key and remove it
constexpr uint8_t KeyStatus = 0x01;          // look at the next key, ZF=1 if none
constexpr uint8_t ShiftStatus = 0x02;        // AL = 40:17
constexpr uint8_t StoreKey = 0x05;           // CX into the buffer, AL=01 if full
constexpr uint8_t ReadExtendedKey = 0x10;    // as 00h, extended keys kept
constexpr uint8_t ExtendedKeyStatus = 0x11;  // as 01h, extended keys kept
}  // namespace Function

// Character bytes that mark stored keys of the enhanced keyboard.
constexpr uint8_t GreyKeyCharacter = 0xE0;        // grey cursor and editing keys
constexpr uint8_t EnhancedOnlyCharacter = 0xF0;   // combinations older BIOSes lacked
constexpr uint8_t GreyKeyScanCode = 0xE0;         // keypad Enter and keypad / in the high byte
constexpr uint8_t LastCompatibleScanCode = 0x84;  // Ctrl-PgUp; above: enhanced only

constexpr uint16_t Word(uint8_t scan_code, uint8_t character) {
  return static_cast<uint16_t>(scan_code << 8 | character);
}

// How a key's word depends on the lock state.
enum class KeyKind : uint8_t {
  Plain,   // Shift only
  Letter,  // Caps Lock inverts Shift
  Keypad,  // Num Lock inverts Shift
};

// The key words of one key for each shift state; 0 means that combination
// stores nothing.
struct KeyWords {
  uint16_t normal;
  uint16_t shifted;
  uint16_t ctrl;
  uint16_t alt;
  KeyKind kind;
};

constexpr KeyWords None{0, 0, 0, 0, KeyKind::Plain};

constexpr KeyWords Letter(uint8_t scan_code, char lower_case) {
  const auto c = static_cast<uint8_t>(lower_case);
  return {Word(scan_code, c), Word(scan_code, c - 0x20), Word(scan_code, c - 0x60),
          Word(scan_code, 0), KeyKind::Letter};
}

constexpr KeyWords Plain(uint16_t normal, uint16_t shifted, uint16_t ctrl, uint16_t alt) {
  return {normal, shifted, ctrl, alt, KeyKind::Plain};
}

// F1 to F10: Shift, Ctrl and Alt move them to 54h, 5Eh and 68h onwards.
constexpr KeyWords FunctionKey(int number) {
  return Plain(
      Word(static_cast<uint8_t>(0x3A + number), 0), Word(static_cast<uint8_t>(0x53 + number), 0),
      Word(static_cast<uint8_t>(0x5D + number), 0), Word(static_cast<uint8_t>(0x67 + number), 0));
}

// A keypad key: the cursor function without Num Lock, the digit with it.
// Simplification: Alt with a keypad digit (decimal character entry) stores
// nothing.
constexpr KeyWords Keypad(uint16_t cursor, uint16_t digit, uint16_t ctrl) {
  return {cursor, digit, ctrl, 0, KeyKind::Keypad};
}

// US layout, indexed by set-1 make code. Shift, lock and prefix codes are
// handled before the lookup and have no words here.
constexpr std::array<KeyWords, 0x59> MainKeys = {
    None,                                   // 00
    Plain(0x011B, 0x011B, 0x011B, 0x0100),  // 01 Esc
    Plain(0x0231, 0x0221, 0, 0x7800),       // 02 1 !
    Plain(0x0332, 0x0340, 0x0300, 0x7900),  // 03 2 @
    Plain(0x0433, 0x0423, 0, 0x7A00),       // 04 3 #
    Plain(0x0534, 0x0524, 0, 0x7B00),       // 05 4 $
    Plain(0x0635, 0x0625, 0, 0x7C00),       // 06 5 %
    Plain(0x0736, 0x075E, 0x071E, 0x7D00),  // 07 6 ^
    Plain(0x0837, 0x0826, 0, 0x7E00),       // 08 7 &
    Plain(0x0938, 0x092A, 0, 0x7F00),       // 09 8 *
    Plain(0x0A39, 0x0A28, 0, 0x8000),       // 0A 9 (
    Plain(0x0B30, 0x0B29, 0, 0x8100),       // 0B 0 )
    Plain(0x0C2D, 0x0C5F, 0x0C1F, 0x8200),  // 0C - _
    Plain(0x0D3D, 0x0D2B, 0, 0x8300),       // 0D = +
    Plain(0x0E08, 0x0E08, 0x0E7F, 0x0E00),  // 0E Backspace
    Plain(0x0F09, 0x0F00, 0x9400, 0xA500),  // 0F Tab
    Letter(0x10, 'q'), Letter(0x11, 'w'), Letter(0x12, 'e'), Letter(0x13, 'r'), Letter(0x14, 't'),
    Letter(0x15, 'y'), Letter(0x16, 'u'), Letter(0x17, 'i'), Letter(0x18, 'o'),
    Letter(0x19, 'p'),                      // 10-19
    Plain(0x1A5B, 0x1A7B, 0x1A1B, 0x1A00),  // 1A [ {
    Plain(0x1B5D, 0x1B7D, 0x1B1D, 0x1B00),  // 1B ] }
    Plain(0x1C0D, 0x1C0D, 0x1C0A, 0x1C00),  // 1C Enter
    None,                                   // 1D Ctrl
    Letter(0x1E, 'a'), Letter(0x1F, 's'), Letter(0x20, 'd'), Letter(0x21, 'f'), Letter(0x22, 'g'),
    Letter(0x23, 'h'), Letter(0x24, 'j'), Letter(0x25, 'k'), Letter(0x26, 'l'),  // 1E-26
    Plain(0x273B, 0x273A, 0, 0x2700),                                            // 27 ; :
    Plain(0x2827, 0x2822, 0, 0x2800),                                            // 28 ' "
    Plain(0x2960, 0x297E, 0, 0x2900),                                            // 29 ` ~
    None,                                                                        // 2A left Shift
    Plain(0x2B5C, 0x2B7C, 0x2B1C, 0x2B00),                                       // 2B backslash |
    Letter(0x2C, 'z'), Letter(0x2D, 'x'), Letter(0x2E, 'c'), Letter(0x2F, 'v'), Letter(0x30, 'b'),
    Letter(0x31, 'n'), Letter(0x32, 'm'),   // 2C-32
    Plain(0x332C, 0x333C, 0, 0x3300),       // 33 , <
    Plain(0x342E, 0x343E, 0, 0x3400),       // 34 . >
    Plain(0x352F, 0x353F, 0, 0x3500),       // 35 / ?
    None,                                   // 36 right Shift
    Plain(0x372A, 0x372A, 0x9600, 0x3700),  // 37 keypad *
    None,                                   // 38 Alt
    Plain(0x3920, 0x3920, 0x3920, 0x3920),  // 39 Space
    None,                                   // 3A Caps Lock
    FunctionKey(1), FunctionKey(2), FunctionKey(3), FunctionKey(4), FunctionKey(5), FunctionKey(6),
    FunctionKey(7), FunctionKey(8), FunctionKey(9), FunctionKey(10),  // 3B-44
    None,                                                             // 45 Num Lock
    None,                                                             // 46 Scroll Lock
    Keypad(0x4700, 0x4737, 0x7700),                                   // 47 Home / 7
    Keypad(0x4800, 0x4838, 0x8D00),                                   // 48 Up / 8
    Keypad(0x4900, 0x4939, 0x8400),                                   // 49 PgUp / 9
    Plain(0x4A2D, 0x4A2D, 0x8E00, 0x4A00),                            // 4A keypad -
    Keypad(0x4B00, 0x4B34, 0x7300),                                   // 4B Left / 4
    Keypad(0x4C00, 0x4C35, 0x8F00),                                   // 4C keypad 5
    Keypad(0x4D00, 0x4D36, 0x7400),                                   // 4D Right / 6
    Plain(0x4E2B, 0x4E2B, 0x9000, 0x4E00),                            // 4E keypad +
    Keypad(0x4F00, 0x4F31, 0x7500),                                   // 4F End / 1
    Keypad(0x5000, 0x5032, 0x9100),                                   // 50 Down / 2
    Keypad(0x5100, 0x5133, 0x7600),                                   // 51 PgDn / 3
    Keypad(0x5200, 0x5230, 0x9200),                                   // 52 Ins / 0
    Keypad(0x5300, 0x532E, 0x9300),                                   // 53 Del / .
    None,  // 54 SysRq (Alt + Print Screen): not modelled
    None,  // 55
    // Simplification: the 102nd key (left of Z) gives backslash and bar
    // under its own scan code, as on a US BIOS that knows the key.
    Plain(0x565C, 0x567C, 0, 0),            // 56 102nd key
    Plain(0x8500, 0x8700, 0x8900, 0x8B00),  // 57 F11
    Plain(0x8600, 0x8800, 0x8A00, 0x8C00),  // 58 F12
};

// The grey keys (after E0): Shift does not change them; they are stored
// with character E0h, except keypad Enter and keypad / which carry E0h as
// their scan code; with Alt their scan code is moved up by 50h.
struct GreyKey {
  uint8_t make_code;
  uint16_t normal;
  uint16_t ctrl;
  uint16_t alt;
};

constexpr std::array<GreyKey, 12> GreyKeys = {{
    {0x1C, 0xE00D, 0xE00A, 0xA600},  // keypad Enter
    {0x35, 0xE02F, 0x9500, 0xA400},  // keypad /
    {0x47, 0x47E0, 0x77E0, 0x9700},  // Home
    {0x48, 0x48E0, 0x8DE0, 0x9800},  // Up
    {0x49, 0x49E0, 0x84E0, 0x9900},  // PgUp
    {0x4B, 0x4BE0, 0x73E0, 0x9B00},  // Left
    {0x4D, 0x4DE0, 0x74E0, 0x9D00},  // Right
    {0x4F, 0x4FE0, 0x75E0, 0x9F00},  // End
    {0x50, 0x50E0, 0x91E0, 0xA000},  // Down
    {0x51, 0x51E0, 0x76E0, 0xA100},  // PgDn
    {0x52, 0x52E0, 0x92E0, 0xA200},  // Insert
    {0x53, 0x53E0, 0x93E0, 0xA300},  // Delete
}};

// The key word a make code stores under the shift state in 40:17; 0 when
// the combination stores nothing. Alt takes precedence over Ctrl, Ctrl over
// Shift.
uint16_t KeyWordFor(uint8_t make_code, bool extended, uint8_t shift_flags) {
  const bool alt = (shift_flags & ShiftFlag::Alt) != 0;
  const bool ctrl = (shift_flags & ShiftFlag::Ctrl) != 0;
  if (extended) {
    // Print Screen (E0 37) and Ctrl-Break (E0 46) end here too: INT 5 and
    // INT 1Bh are not modelled, so they store nothing.
    for (const GreyKey& key : GreyKeys) {
      if (key.make_code == make_code) return alt ? key.alt : ctrl ? key.ctrl : key.normal;
    }
    return 0;
  }
  if (make_code >= MainKeys.size()) return 0;
  const KeyWords& key = MainKeys[make_code];
  if (alt) return key.alt;
  if (ctrl) return key.ctrl;
  bool shifted = (shift_flags & (ShiftFlag::LeftShift | ShiftFlag::RightShift)) != 0;
  if (key.kind == KeyKind::Letter && (shift_flags & ShiftFlag::CapsLockOn) != 0) shifted = !shifted;
  if (key.kind == KeyKind::Keypad && (shift_flags & ShiftFlag::NumLockOn) != 0) shifted = !shifted;
  return shifted ? key.shifted : key.normal;
}

// A stored key word as 00h/01h hand it out: keypad Enter and keypad / get
// their main-block scan codes, grey keys character 00h; keys that only the
// enhanced keyboard has (scan code above 84h, or character F0h) are dropped.
std::optional<uint16_t> CompatibleKeyWord(uint16_t stored) {
  const auto scan_code = static_cast<uint8_t>(stored >> 8);
  const auto character = static_cast<uint8_t>(stored & 0xFF);
  if (scan_code == GreyKeyScanCode) {
    const bool enter = character == '\r' || character == '\n';
    return Word(enter ? 0x1C : 0x35, character);
  }
  if (scan_code > LastCompatibleScanCode) return std::nullopt;
  if (character == EnhancedOnlyCharacter) {
    if (scan_code == 0) return stored;  // typed as Alt + 240 on the keypad
    return std::nullopt;
  }
  if (character == GreyKeyCharacter && scan_code != 0) return Word(scan_code, 0);
  return stored;
}

// A stored key word as 10h/11h hand it out: as stored, except the marker
// character F0h becomes 00h.
uint16_t ExtendedKeyWord(uint16_t stored) {
  const auto scan_code = static_cast<uint8_t>(stored >> 8);
  const auto character = static_cast<uint8_t>(stored & 0xFF);
  if (character == EnhancedOnlyCharacter && scan_code != 0) return Word(scan_code, 0);
  return stored;
}

void SetZeroFlag(kbd::Registers& registers, bool zero) {
  if (zero) {
    registers.flags |= kbd::CpuFlags::Zero;
  } else {
    registers.flags &= static_cast<uint16_t>(~kbd::CpuFlags::Zero);
  }
}

}  // namespace

std::optional<uint16_t> UnshiftedKeyWord(Key key) {
  // The key's set-1 make code, as the INT 9 handler receives it from a
  // translating controller: one code, or E0 and one code.
  const std::span<const uint8_t> make = MakeCode(key, 1);
  const bool extended = make.size() == 2 && make[0] == Code::Extended;
  if (make.size() != 1 && !extended) return std::nullopt;  // Print Screen, Pause
  const uint8_t make_code = make.back();
  switch (make_code) {
    case Code::LeftShift:
    case Code::RightShift:
    case Code::Ctrl:
    case Code::Alt:
    case Code::CapsLock:
    case Code::NumLock:
    case Code::ScrollLock:
      return std::nullopt;
    default:
      break;
  }
  const uint16_t key_word = KeyWordFor(make_code, extended, 0);
  if (key_word == 0) return std::nullopt;
  return key_word;
}

Bios::Bios(SystemBus& bus, BiosKeyboardServices services) : bus_(bus), services_(services) {}

void Bios::InitialiseDataArea(uint8_t indicators) {
  WriteDataWord(DataArea::BufferStart, DataArea::BufferFirst);
  WriteDataWord(DataArea::BufferEnd, DataArea::BufferPastEnd);
  WriteDataWord(DataArea::BufferHead, DataArea::BufferFirst);
  WriteDataWord(DataArea::BufferTail, DataArea::BufferFirst);
  for (uint16_t offset = DataArea::BufferFirst; offset < DataArea::BufferPastEnd; offset += 2) {
    WriteDataWord(offset, 0);
  }
  // The locks as POST set the indicators: by default all off, as on the IBM
  // AT, so the keypad gives cursor keys. 40:97 keeps the indicator bits in
  // the ED argument's order, 40:17 the locks from bit 4 on.
  const auto locks =
      static_cast<uint8_t>(indicators & (Leds::ScrollLock | Leds::NumLock | Leds::CapsLock));
  uint8_t lock_flags = 0;
  if (locks & Leds::ScrollLock) lock_flags |= ShiftFlag::ScrollLockOn;
  if (locks & Leds::NumLock) lock_flags |= ShiftFlag::NumLockOn;
  if (locks & Leds::CapsLock) lock_flags |= ShiftFlag::CapsLockOn;
  WriteDataByte(DataArea::ShiftFlags, lock_flags);
  WriteDataByte(DataArea::ShiftKeysDown, 0);
  WriteDataByte(DataArea::KeyboardMode, Mode::EnhancedKeyboard);
  WriteDataByte(DataArea::KeyboardLeds, locks);
}

void Bios::KeyboardInterrupt() {
  // Simplification: the IBM AT BIOS disables the keyboard interface (AD)
  // before reading and enables it again (AE) before returning, and SeaBIOS
  // sends AE at the end; this handler sends neither, so its port traffic is
  // one read of 0x60 and the EOI. The interface state is the program's.
  const uint8_t code = bus_.In(Port::Data);
  // Simplification: INT 15h AH=4Fh (keyboard intercept) is not called; every
  // code is processed.
  HandleScanCode(code);
  bus_.Out(Port::InterruptCommand, InterruptCommand::EndOfInterrupt);
}

void Bios::HandleScanCode(uint8_t code) {
  switch (code) {
    case Code::Ack:
      WriteDataByte(DataArea::KeyboardLeds,
                    ReadDataByte(DataArea::KeyboardLeds) | Leds::AckReceived);
      return;
    case Code::Resend:
      WriteDataByte(DataArea::KeyboardLeds,
                    ReadDataByte(DataArea::KeyboardLeds) | Leds::ResendReceived);
      return;
    case Code::Overrun:
    case Code::OverrunRaw:
      // A real BIOS beeps here; no speaker is modelled.
      return;
    default:
      break;
  }

  const uint8_t mode = ReadDataByte(DataArea::KeyboardMode);
  if (code == Code::Extended) {
    WriteDataByte(DataArea::KeyboardMode, mode | Mode::LastE0);
    return;
  }
  if (code == Code::Pause) {
    WriteDataByte(DataArea::KeyboardMode, mode | Mode::LastE1);
    return;
  }
  if ((mode & Mode::LastE1) != 0) {
    // Inside the Pause sequence E1 1D 45 (and its break E1 9D C5): the Ctrl
    // code keeps the flag, the next code ends the sequence. Simplification:
    // Pause does not hold the machine until the next key; it is ignored.
    if ((code & ~Code::Released) != Code::Ctrl) {
      WriteDataByte(DataArea::KeyboardMode, mode & ~(Mode::LastE1 | Mode::LastE0));
    }
    return;
  }
  const bool extended = (mode & Mode::LastE0) != 0;
  if (extended) WriteDataByte(DataArea::KeyboardMode, mode & ~Mode::LastE0);

  const bool released = (code & Code::Released) != 0;
  const auto make_code = static_cast<uint8_t>(code & ~Code::Released);
  // The keyboard wraps grey keys in E0 2A / E0 AA (and E0 36 / E0 B6) so
  // that software ignoring E0 sees the right shift state; they are not keys.
  if (extended && (make_code == Code::LeftShift || make_code == Code::RightShift)) return;
  if (HandleShiftKey(make_code, released, extended)) return;

  if (released) {
    if (make_code == Code::Insert) {
      WriteDataByte(DataArea::ShiftKeysDown,
                    ReadDataByte(DataArea::ShiftKeysDown) & ~KeyDown::Insert);
    }
    return;
  }

  const uint16_t key_word = KeyWordFor(make_code, extended, ReadDataByte(DataArea::ShiftFlags));
  if (key_word == 0) return;
  if (key_word == Word(Code::Insert, 0) || key_word == Word(Code::Insert, GreyKeyCharacter)) {
    // Insert toggles its mode once per press, not on typematic repeats.
    const uint8_t down = ReadDataByte(DataArea::ShiftKeysDown);
    if ((down & KeyDown::Insert) == 0) {
      WriteDataByte(DataArea::ShiftFlags, ReadDataByte(DataArea::ShiftFlags) ^ ShiftFlag::InsertOn);
      WriteDataByte(DataArea::ShiftKeysDown, down | KeyDown::Insert);
    }
  }
  // A full buffer drops the key. Simplification: a real BIOS also beeps.
  StoreKey(key_word);
}

bool Bios::HandleShiftKey(uint8_t make_code, bool released, bool extended) {
  uint8_t flags = ReadDataByte(DataArea::ShiftFlags);
  uint8_t down = ReadDataByte(DataArea::ShiftKeysDown);
  uint8_t mode = ReadDataByte(DataArea::KeyboardMode);
  auto hold = [released](uint8_t& byte, uint8_t bit) {
    byte = static_cast<uint8_t>(released ? byte & ~bit : byte | bit);
  };
  // A lock toggles on the first make only; typematic repeats leave it.
  auto toggle = [released, &flags, &down](uint8_t on_bit, uint8_t held_bit) {
    if (released) {
      down &= static_cast<uint8_t>(~held_bit);
    } else if ((down & held_bit) == 0) {
      flags ^= on_bit;
      down |= held_bit;
    }
  };
  switch (make_code) {
    case Code::LeftShift:
      hold(flags, ShiftFlag::LeftShift);
      break;
    case Code::RightShift:
      hold(flags, ShiftFlag::RightShift);
      break;
    case Code::Ctrl:
      if (extended)
        hold(mode, Mode::RightCtrl);
      else
        hold(down, KeyDown::LeftCtrl);
      break;
    case Code::Alt:
      if (extended)
        hold(mode, Mode::RightAlt);
      else
        hold(down, KeyDown::LeftAlt);
      break;
    case Code::CapsLock:
      toggle(ShiftFlag::CapsLockOn, KeyDown::CapsLock);
      break;
    case Code::NumLock:
      toggle(ShiftFlag::NumLockOn, KeyDown::NumLock);
      break;
    case Code::ScrollLock:
      // E0 46 is Ctrl-Break, which is not a lock key (and not modelled).
      if (extended) return false;
      toggle(ShiftFlag::ScrollLockOn, KeyDown::ScrollLock);
      break;
    default:
      return false;
  }
  // Simplification: the keyboard LEDs are not updated when a lock changes
  // (a real BIOS sends ED and the LED bits to the keyboard).
  flags &= static_cast<uint8_t>(~(ShiftFlag::Ctrl | ShiftFlag::Alt));
  if ((down & KeyDown::LeftCtrl) != 0 || (mode & Mode::RightCtrl) != 0) flags |= ShiftFlag::Ctrl;
  if ((down & KeyDown::LeftAlt) != 0 || (mode & Mode::RightAlt) != 0) flags |= ShiftFlag::Alt;
  WriteDataByte(DataArea::ShiftFlags, flags);
  WriteDataByte(DataArea::ShiftKeysDown, down);
  WriteDataByte(DataArea::KeyboardMode, mode);
  return true;
}

void Bios::KeyboardService(kbd::Registers& registers) {
  const auto function = static_cast<uint8_t>(registers.ax >> 8);
  const bool enhanced = services_ == BiosKeyboardServices::Enhanced;
  switch (function) {
    case Function::ReadKey:
      ReadKey(registers, KeyInterface::Compatible);
      return;
    case Function::KeyStatus:
      KeyStatus(registers, KeyInterface::Compatible);
      return;
    case Function::ShiftStatus:
      registers.ax =
          static_cast<uint16_t>((registers.ax & 0xFF00) | ReadDataByte(DataArea::ShiftFlags));
      return;
    case Function::StoreKey:
      if (!enhanced) return;
      // AH is left as the caller had it (many BIOSes destroy it).
      registers.ax =
          static_cast<uint16_t>((registers.ax & 0xFF00) | (StoreKey(registers.cx) ? 0x00 : 0x01));
      return;
    case Function::ReadExtendedKey:
      if (enhanced) ReadKey(registers, KeyInterface::Extended);
      return;
    case Function::ExtendedKeyStatus:
      if (enhanced) KeyStatus(registers, KeyInterface::Extended);
      return;
    default:
      // Functions not modelled return with every register and flag as the
      // caller had them, as SeaBIOS and the Bochs BIOS do for unknown AH.
      return;
  }
}

void Bios::ReadKey(kbd::Registers& registers, KeyInterface interface) {
  const char* waiting_for = interface == KeyInterface::Compatible
                                ? "INT 16h function 00h: a key in the BIOS buffer"
                                : "INT 16h function 10h: a key in the BIOS buffer";
  for (;;) {
    if (const std::optional<uint16_t> key = TakeKey(interface, Removal::Remove)) {
      registers.ax = *key;
      return;
    }
    bus_.IdleWithInterruptsEnabled(waiting_for);
  }
}

void Bios::KeyStatus(kbd::Registers& registers, KeyInterface interface) {
  const std::optional<uint16_t> key = TakeKey(interface, Removal::Keep);
  if (key) registers.ax = *key;  // AX is left alone when no key waits
  SetZeroFlag(registers, !key.has_value());
}

std::optional<uint16_t> Bios::TakeKey(KeyInterface interface, Removal removal) {
  // Each pass either hands a key out or drops one, so a buffer of 16 words
  // is done within 16 passes, even with pointers a program has spoilt.
  for (int pass = 0; pass < DataArea::BufferWords; ++pass) {
    const uint16_t head = ReadDataWord(DataArea::BufferHead);
    if (head == ReadDataWord(DataArea::BufferTail)) return std::nullopt;
    const uint16_t stored = ReadDataWord(head);
    const std::optional<uint16_t> key =
        interface == KeyInterface::Compatible ? CompatibleKeyWord(stored) : ExtendedKeyWord(stored);
    // 00h and 01h alike remove a key they cannot hand out, as the IBM BIOS
    // does, so that 01h never reports a key that 00h would not return.
    if (!key || removal == Removal::Remove)
      WriteDataWord(DataArea::BufferHead, NextBufferOffset(head));
    if (key) return key;
  }
  return std::nullopt;
}

bool Bios::StoreKey(uint16_t key_word) {
  const uint16_t tail = ReadDataWord(DataArea::BufferTail);
  const uint16_t next = NextBufferOffset(tail);
  if (next == ReadDataWord(DataArea::BufferHead)) return false;  // one word always stays free
  WriteDataWord(tail, key_word);
  WriteDataWord(DataArea::BufferTail, next);
  return true;
}

std::vector<uint16_t> Bios::WaitingKeys() const {
  std::vector<uint16_t> keys;
  uint16_t offset = ReadDataWord(DataArea::BufferHead);
  const uint16_t tail = ReadDataWord(DataArea::BufferTail);
  // Bounded like TakeKey, in case a program has spoilt the pointers.
  for (int word = 0; word < DataArea::BufferWords && offset != tail; ++word) {
    keys.push_back(ReadDataWord(offset));
    offset = NextBufferOffset(offset);
  }
  return keys;
}

uint16_t Bios::NextBufferOffset(uint16_t offset) const {
  const auto next = static_cast<uint16_t>(offset + 2);
  return next == ReadDataWord(DataArea::BufferEnd) ? ReadDataWord(DataArea::BufferStart) : next;
}

uint8_t Bios::ReadDataByte(uint16_t offset) const { return bus_.ReadByte(DataArea::Base + offset); }

void Bios::WriteDataByte(uint16_t offset, uint8_t value) {
  bus_.WriteByte(DataArea::Base + offset, value);
}

uint16_t Bios::ReadDataWord(uint16_t offset) const {
  return static_cast<uint16_t>(ReadDataByte(offset) |
                               ReadDataByte(static_cast<uint16_t>(offset + 1)) << 8);
}

void Bios::WriteDataWord(uint16_t offset, uint16_t value) {
  WriteDataByte(offset, static_cast<uint8_t>(value & 0xFF));
  WriteDataByte(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

}  // namespace pcat
