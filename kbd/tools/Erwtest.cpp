// Erwtest: tells whether the BIOS offers the keyboard services of the
// enhanced keyboard (INT 16h functions 05h, 10h and 11h). It stores a test
// keystroke, looks for it with the enhanced check, reads it back with the
// enhanced read and prints the answer. It drives no port.
//
// References: IBM PC AT Technical Reference (BIOS keyboard services);
// Ralf Brown's Interrupt List, INT 16h.

#include <cstdint>

#include "../common/Hardware.h"
#include "Programs.h"

namespace kbd {

namespace {

// The BIOS keyboard interrupt and the functions used, selected by AH.
namespace BiosKeyboard {
constexpr uint8_t Interrupt = 0x16;         // BIOS keyboard services
constexpr uint8_t StoreKeystroke = 0x05;    // CX into the end of the buffer
constexpr uint8_t ReadEnhanced = 0x10;      // AX = next keystroke, removed
constexpr uint8_t CheckEnhanced = 0x11;     // ZF clear: a keystroke waits, left in place
constexpr uint16_t TestKeystroke = 0xFFFF;  // scan code FF, character FF
}  // namespace BiosKeyboard

// The register record of the BIOS calls; only AH, and CX for the first
// call, are set by the program.
Registers BiosRegisters = {};
// The key dropped by the last step of the probe; nothing reads it afterwards.
uint8_t DroppedKey = 0;

void CallBiosKeyboard(uint8_t function) {
  BiosRegisters.ax = static_cast<uint16_t>((BiosRegisters.ax & 0x00FF) | (function << 8));
  CallInterrupt(BiosKeyboard::Interrupt, BiosRegisters);
}

// True only when function 11h reports a keystroke waiting and function 10h
// then returns the one that 05h stored; any other behaviour, a missing
// function included, gives false.
bool EnhancedKeyboardPresent() {
  bool present = false;
  BiosRegisters.cx = BiosKeyboard::TestKeystroke;
  CallBiosKeyboard(BiosKeyboard::StoreKeystroke);  // outcome not looked at
  CallBiosKeyboard(BiosKeyboard::CheckEnhanced);
  if ((BiosRegisters.flags & CpuFlags::Zero) == 0) {
    CallBiosKeyboard(BiosKeyboard::ReadEnhanced);
    if (BiosRegisters.ax == BiosKeyboard::TestKeystroke) {
      present = true;
    }
  }
  // Takes out the first keystroke still waiting: the test keystroke when
  // it was left behind as the only one, so no later program finds it.
  if (ConsoleKeyWaiting()) {
    DroppedKey = ConsoleReadKey();
  }
  return present;
}

}  // namespace

int ErwtestMain() {
  ConsoleWriteLine("");
  ConsoleWriteLine("   *** Erwtest ***, 19-jun-88 -olv");
  ConsoleWriteLine("");
  // These words reach the screen before the probe runs.
  ConsoleWrite(" Enhanced keyboard functions ");
  if (!EnhancedKeyboardPresent()) {
    ConsoleWrite("NOT ");
  }
  ConsoleWriteLine("available.");
  return 0;
}

}  // namespace kbd
