// Scan codes of the MF2 (101/102-key) keyboard in scan-code sets 1, 2 and 3:
// the bytes the keyboard itself puts on the wire when a key goes down,
// repeats or goes up, before any translation in the keyboard controller.
//
//   set 1  make = code, break = code | 0x80; grey keys prefixed E0 (XT codes)
//   set 2  make = code, break = F0 code;     grey keys prefixed E0 (AT codes)
//   set 3  make = code, break = F0 code;     one byte per key, no prefixes
//
// In sets 1 and 2 a few keys send codes that depend on the keyboard's own
// shift state (ShiftState: the Shift, Ctrl and Alt keys it holds down, and
// its Num Lock mode), so that a system that knows only the 84-key keyboard
// still reads them right:
//
//   Pause          make-only E1 sequence; with Ctrl it is Break, E0 46 E0 C6
//                  (set 2 E0 7E E0 F0 7E), make-only too
//   PrintScreen    wrapped in a fake left Shift, E0 2A E0 37 / E0 B7 E0 AA;
//                  with Shift or Ctrl E0 37 / E0 B7 alone; with Alt it is
//                  SysRq, 54 / D4 (set 2 84 / F0 84)
//   Insert, Delete, Home, End, PageUp, PageDown and the four arrows (the
//   grey keys E0 xx): with Num Lock on and no Shift, wrapped in a fake left
//   Shift press before and its release after (E0 2A ... / ... E0 AA; set 2
//   E0 12 / E0 F0 12); with Num Lock off and a Shift held, wrapped in a
//   fake release of each Shift held before and its press after (left
//   E0 AA / E0 2A, right E0 B6 / E0 36; set 2 E0 F0 12 / E0 12, E0 F0 59 /
//   E0 59), left before right; with Num Lock on and a Shift held, bare.
//   KeypadDivide   with a Shift held, the fake Shift releases and presses as
//                  above, whatever Num Lock; otherwise bare E0 35 / E0 B5
//
// Each code follows the state at the moment the key goes down, repeats or
// goes up: a grey key pressed with Shift and released after Shift sends the
// fake release with its make and a bare break. A repeat of a held key sends its own code only (E0
// xx), never the fake shifts around it. Set 3 has none of this.
//
// The keyboard's Num Lock mode is the Num Lock bit of the last Set/Reset
// Indicators command (ED) from the host, cleared by Reset (FF); the Num Lock
// key itself only sends its code, and the system that reads it decides
// whether to light the indicator.
//
// Leaves out: the set-3 per-key types (F7-FD): every set-3 key here is
// make/break; a simplification.
//
// References: Microsoft's scan-code tables for PS/2 keyboards, Windows
// Platform Design Notes, Rev. 1.3a, 2000 (base, Shift and Num Lock cases of
// the grey keys, keypad /, Print Screen, Pause);
// IBM Technical Reference, 101/102-Key Keyboard (scan-code tables of sets 1,
// 2 and 3); IBM PC AT Technical Reference, keyboard (set 2 break prefix F0);
// QEMU hw/input/ps2.c ps2_keyboard_event (Pause with Ctrl, PrintScreen with
// Alt, Shift or Ctrl, each code from the modifiers held at that moment) and
// its qcode-to-atset1/2/3 keymaps; 86Box src/device/keyboard_at.c
// add_data_kbd (the fake shifts of the grey keys by Num Lock and each
// Shift held, none with Num Lock on and a Shift held) and keyboard_at_write
// (the Num Lock mode taken from the ED argument); Linux
// drivers/input/keyboard/atkbd.c (set-2 and set-3 keycode tables; E0 12 and
// E0 59 are ATKBD_KEY_NULL, fake shifts dropped); the Compaq 286 technical
// reference as quoted on comp.sys.ibm.pc (Insert with Shift and Num Lock off
// E0 F0 12 E0 70 / E0 F0 70 E0 12, with Num Lock on and no Shift E0 12 E0 70
// / E0 F0 70 E0 F0 12). Disagreement: a keyboard read for the Rust crate
// pc-keyboard (GitHub rust-embedded-community/pc-keyboard#26) agrees on Num
// Lock (wrapped, bare with Shift, wrapped with Ctrl) and on PrintScreen
// (E0 7C under Shift or Ctrl), but sent Insert bare with Shift and Num Lock
// off; this keyboard follows Microsoft's tables, Compaq and 86Box there.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "Key.h"

namespace pcat {

// The scan-code sets of an MF2 keyboard.
namespace ScanCodeSets {
constexpr int First = 1;    // XT codes
constexpr int Default = 2;  // AT codes: the set after power-on, FF, F5, F6
constexpr int Last = 3;     // PS/2 terminal codes
}  // namespace ScanCodeSets

// Prefix and marker bytes of the code sequences.
namespace ScanCodeByte {
constexpr uint8_t Extended = 0xE0;      // grey key prefix (sets 1 and 2)
constexpr uint8_t PausePrefix = 0xE1;   // starts each half of the Pause make
constexpr uint8_t Break = 0xF0;         // break prefix (sets 2 and 3)
constexpr uint8_t Set1BreakBit = 0x80;  // set-1 break = make with bit 7 set
constexpr uint8_t OverrunSet1 = 0xFF;   // buffer overrun / key error, set 1
constexpr uint8_t OverrunSet23 = 0x00;  // buffer overrun / key error, sets 2 and 3
}  // namespace ScanCodeByte

// Longest sequence of any key in any set: Pause in set 2, and a grey key's
// make in set 2 with both Shifts held (E0 F0 12 E0 F0 59 E0 yy).
constexpr int MaxScanSequenceLength = 8;

bool IsScanCodeSet(int set);

// The bytes sent when key goes down, in order, for a key pressed on its own
// (no Shift, Ctrl or Alt held, Num Lock off). Empty for a set outside 1..3.
std::span<const uint8_t> MakeCode(Key key, int set);
// The bytes sent when key goes up, pressed on its own; empty for a make-only
// key (Pause in sets 1 and 2) and for a set outside 1..3.
std::span<const uint8_t> BreakCode(Key key, int set);

// The keyboard's own state that the codes of a few keys depend on.
struct ShiftState {
  bool left_shift = false;
  bool right_shift = false;
  bool ctrl = false;      // either Ctrl key held
  bool alt = false;       // either Alt key held
  bool num_lock = false;  // Num Lock mode, as the host last set the indicators
};

// What the key does.
enum class KeyTransition : uint8_t { Make, Repeat, Break };

// A key's bytes for one transition, held by value.
struct ScanSequence {
  std::array<uint8_t, MaxScanSequenceLength> bytes{};
  uint8_t length = 0;

  std::span<const uint8_t> View() const { return {bytes.data(), length}; }
};

// The bytes the keyboard sends for key in the given set and shift state:
// its make, a typematic repeat (the key's own code, no fake shifts) or its
// break (nothing for a make-only key). Empty for a set outside 1..3.
ScanSequence KeyCodes(Key key, KeyTransition transition, int set, const ShiftState& state);

// Whether holding the key repeats its make code. Every key but Pause.
bool IsTypematic(Key key);

// The byte the keyboard sends in place of keystrokes its buffer had no room
// for: 00 in sets 2 and 3, FF in set 1.
uint8_t OverrunCode(int set);

}  // namespace pcat
