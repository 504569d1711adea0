// BIOS keyboard services of the simulated PC/AT: the INT 9 keyboard
// interrupt handler (F000:E987) and INT 16h (F000:E82E), over the BIOS data
// area in simulated memory (keyboard buffer 40:1E-40:3D, head 40:1A,
// tail 40:1C, shift flags 40:17/40:18, keyboard flags 40:96).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "../kbd/common/HardwareTypes.h"
#include "Bus.h"
#include "Key.h"

namespace pcat {

enum class BiosKeyboardServices { Enhanced, Basic };  // Basic: no 05h, 10h, 11h

// The key word (scan code high, character low) the INT 9 handler stores for
// a key pressed on its own, with no Shift, Ctrl, Alt or lock in effect (Num
// Lock off): what keys typed ahead before a program starts leave in the
// buffer. Nothing for the keys that store no word of their own: Shift,
// Ctrl, Alt, the three locks, Print Screen and Pause.
std::optional<uint16_t> UnshiftedKeyWord(Key key);

class Bios {
 public:
  Bios(SystemBus& bus, BiosKeyboardServices services = BiosKeyboardServices::Enhanced);

  // Sets up the BIOS data area as POST leaves it (empty buffer, shift keys
  // clear, 101-key flag), with the locks that POST set the keyboard's
  // indicators to with ED (bit 0 Scroll Lock, 1 Num Lock, 2 Caps Lock; 0: all
  // off, as on the IBM AT). Writes no vector; the machine does that.
  void InitialiseDataArea(uint8_t indicators = 0);

  // The INT 9 handler: reads port 0x60, keeps the shift state, stores the key
  // word, sends the end of interrupt. Runs with interrupts disabled.
  void KeyboardInterrupt();
  // INT 16h with the caller's register record.
  void KeyboardService(kbd::Registers& registers);

  // ---- Scenario and inspection ----
  // Stores a key word (scan code high, character low) as INT 16h 05h does;
  // false when the buffer is full.
  bool StoreKey(uint16_t key_word);
  std::vector<uint16_t> WaitingKeys() const;  // oldest first

  static constexpr uint16_t RomSegment = 0xF000;
  static constexpr uint16_t KeyboardInterruptOffset = 0xE987;
  static constexpr uint16_t KeyboardServiceOffset = 0xE82E;

 private:
  // Which INT 16h interface hands a stored key word out: 00h/01h (keys only
  // the enhanced keyboard has are translated or dropped) or 10h/11h.
  enum class KeyInterface { Compatible, Extended };
  // Whether taking the key removes it from the buffer (00h/10h) or not (01h/11h).
  enum class Removal { Remove, Keep };

  uint8_t ReadDataByte(uint16_t offset) const;  // 40:offset
  void WriteDataByte(uint16_t offset, uint8_t value);
  uint16_t ReadDataWord(uint16_t offset) const;
  void WriteDataWord(uint16_t offset, uint16_t value);
  // The buffer offset after this one: past the end (40:82) comes the start (40:80).
  uint16_t NextBufferOffset(uint16_t offset) const;

  void HandleScanCode(uint8_t code);  // one byte from port 0x60
  // Updates the shift and lock state; false when the code is no such key.
  bool HandleShiftKey(uint8_t make_code, bool released, bool extended);
  // The next key the interface can hand out, dropping those it cannot.
  std::optional<uint16_t> TakeKey(KeyInterface interface, Removal removal);
  void ReadKey(kbd::Registers& registers, KeyInterface interface);
  void KeyStatus(kbd::Registers& registers, KeyInterface interface);

  SystemBus& bus_;
  BiosKeyboardServices services_;
  // All other state (buffer, shift flags, E0/E1 prefix flags) lives in the
  // data area in simulated memory, where programs can see it.
};

}  // namespace pcat
