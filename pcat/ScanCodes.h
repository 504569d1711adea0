// Scan codes of the MF2 (101/102-key) keyboard in scan-code sets 1, 2 and 3:
// the bytes the keyboard itself puts on the wire when a key goes down or up,
// before any translation in the keyboard controller.
//
//   set 1  make = code, break = code | 0x80; grey keys prefixed E0 (XT codes)
//   set 2  make = code, break = F0 code;     grey keys prefixed E0 (AT codes)
//   set 3  make = code, break = F0 code;     one byte per key, no prefixes
//
// Pause is make-only in sets 1 and 2; PrintScreen sends fake shifts around
// its code in sets 1 and 2.
//
// Leaves out: the shift-state variants of the grey keys in sets 1 and 2
// (fake E0 2A / E0 AA around Insert..PageDown, Up..Right and KeypadDivide when
// NumLock or Shift is active, PrintScreen as E0 37 alone under Ctrl or Shift,
// SysRq 54 / 84 under Alt, Ctrl+Pause as Break E0 46 / E0 7E), and the set-3
// per-key types (F7-FD): every set-3 key here is make/break. Each is a
// simplification; the codes are those of a key pressed on its own.
//
// References: IBM Technical Reference, 101/102-Key Keyboard (scan-code tables
// of sets 1, 2 and 3); IBM PC AT Technical Reference, keyboard (set 2 break
// prefix F0); QEMU hw/input/ps2.c and its qcode-to-atset1/2/3 keymaps; Linux
// drivers/input/keyboard/atkbd.c (set-2 and set-3 keycode tables).
#pragma once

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

// Longest sequence of any key in any set (Pause in set 2).
constexpr int MaxScanSequenceLength = 8;

bool IsScanCodeSet(int set);

// The bytes sent when key goes down, in order. Empty for a set outside 1..3.
std::span<const uint8_t> MakeCode(Key key, int set);
// The bytes sent when key goes up; empty for a make-only key (Pause in sets
// 1 and 2) and for a set outside 1..3.
std::span<const uint8_t> BreakCode(Key key, int set);

// Whether holding the key repeats its make code. Every key but Pause.
bool IsTypematic(Key key);

// The byte the keyboard sends in place of keystrokes its buffer had no room
// for: 00 in sets 2 and 3, FF in set 1.
uint8_t OverrunCode(int set);

}  // namespace pcat
