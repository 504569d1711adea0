// Unshifted US-layout key words of the 101/102-key keyboard as an AT BIOS
// with the enhanced keyboard services stores them: set-1 scan code and
// character; the grey cursor and editing keys with character E0h, keypad
// Enter and keypad / with scan code E0h; F11 and F12 under 85h and 86h.
// The keypad keys are taken with Num Lock off (cursor functions).
//
// The simulated BIOS holds the same words in its own tables for its
// INT 9 handler; a script names keys, so the runner needs them per key.
//
// References: IBM PC AT Technical Reference, BIOS keyboard character-code
// tables; Ralf Brown's Interrupt List, INT 16h AH=10h scan-code table.
#include "BiosKeyWords.h"

#include <array>

namespace host {

namespace {

using pcat::Key;

constexpr uint16_t Word(uint8_t scan_code, uint8_t character) {
  return static_cast<uint16_t>(scan_code << 8 | character);
}

// 0: the key stores no word of its own.
constexpr uint16_t NoWord = 0;

// Indexed by Key.
constexpr std::array<uint16_t, pcat::KeyCount> KeyWords = [] {
  std::array<uint16_t, pcat::KeyCount> words{};
  auto set = [&words](Key key, uint16_t word) { words[static_cast<size_t>(key)] = word; };
  set(Key::Esc, Word(0x01, 0x1B));
  for (int number = 1; number <= 10; ++number) {
    set(static_cast<Key>(static_cast<int>(Key::F1) + number - 1),
        Word(static_cast<uint8_t>(0x3A + number), 0x00));
  }
  set(Key::F11, Word(0x85, 0x00));
  set(Key::F12, Word(0x86, 0x00));
  // Number row: scan codes 02 to 0D, 29 for the backquote.
  set(Key::Backquote, Word(0x29, '`'));
  constexpr char Digits[] = "1234567890";
  for (int index = 0; index < 10; ++index) {
    set(static_cast<Key>(static_cast<int>(Key::Digit1) + index),
        Word(static_cast<uint8_t>(0x02 + index), static_cast<uint8_t>(Digits[index])));
  }
  set(Key::Minus, Word(0x0C, '-'));
  set(Key::Equals, Word(0x0D, '='));
  set(Key::Backspace, Word(0x0E, 0x08));
  set(Key::Tab, Word(0x0F, 0x09));
  // Letter rows, in keyboard order.
  set(Key::Q, Word(0x10, 'q'));
  set(Key::W, Word(0x11, 'w'));
  set(Key::E, Word(0x12, 'e'));
  set(Key::R, Word(0x13, 'r'));
  set(Key::T, Word(0x14, 't'));
  set(Key::Y, Word(0x15, 'y'));
  set(Key::U, Word(0x16, 'u'));
  set(Key::I, Word(0x17, 'i'));
  set(Key::O, Word(0x18, 'o'));
  set(Key::P, Word(0x19, 'p'));
  set(Key::LeftBracket, Word(0x1A, '['));
  set(Key::RightBracket, Word(0x1B, ']'));
  set(Key::Backslash, Word(0x2B, '\\'));
  set(Key::A, Word(0x1E, 'a'));
  set(Key::S, Word(0x1F, 's'));
  set(Key::D, Word(0x20, 'd'));
  set(Key::F, Word(0x21, 'f'));
  set(Key::G, Word(0x22, 'g'));
  set(Key::H, Word(0x23, 'h'));
  set(Key::J, Word(0x24, 'j'));
  set(Key::K, Word(0x25, 'k'));
  set(Key::L, Word(0x26, 'l'));
  set(Key::Semicolon, Word(0x27, ';'));
  set(Key::Quote, Word(0x28, '\''));
  set(Key::Enter, Word(0x1C, 0x0D));
  set(Key::IntlBackslash, Word(0x56, '\\'));
  set(Key::Z, Word(0x2C, 'z'));
  set(Key::X, Word(0x2D, 'x'));
  set(Key::C, Word(0x2E, 'c'));
  set(Key::V, Word(0x2F, 'v'));
  set(Key::B, Word(0x30, 'b'));
  set(Key::N, Word(0x31, 'n'));
  set(Key::M, Word(0x32, 'm'));
  set(Key::Comma, Word(0x33, ','));
  set(Key::Period, Word(0x34, '.'));
  set(Key::Slash, Word(0x35, '/'));
  set(Key::Space, Word(0x39, ' '));
  // Grey cursor and editing keys.
  set(Key::Insert, Word(0x52, 0xE0));
  set(Key::Delete, Word(0x53, 0xE0));
  set(Key::Home, Word(0x47, 0xE0));
  set(Key::End, Word(0x4F, 0xE0));
  set(Key::PageUp, Word(0x49, 0xE0));
  set(Key::PageDown, Word(0x51, 0xE0));
  set(Key::Up, Word(0x48, 0xE0));
  set(Key::Down, Word(0x50, 0xE0));
  set(Key::Left, Word(0x4B, 0xE0));
  set(Key::Right, Word(0x4D, 0xE0));
  // Numeric keypad, Num Lock off.
  set(Key::KeypadDivide, Word(0xE0, '/'));
  set(Key::KeypadMultiply, Word(0x37, '*'));
  set(Key::KeypadMinus, Word(0x4A, '-'));
  set(Key::KeypadPlus, Word(0x4E, '+'));
  set(Key::KeypadEnter, Word(0xE0, 0x0D));
  set(Key::KeypadPeriod, Word(0x53, 0x00));
  set(Key::Keypad0, Word(0x52, 0x00));
  set(Key::Keypad1, Word(0x4F, 0x00));
  set(Key::Keypad2, Word(0x50, 0x00));
  set(Key::Keypad3, Word(0x51, 0x00));
  set(Key::Keypad4, Word(0x4B, 0x00));
  set(Key::Keypad5, Word(0x4C, 0x00));
  set(Key::Keypad6, Word(0x4D, 0x00));
  set(Key::Keypad7, Word(0x47, 0x00));
  set(Key::Keypad8, Word(0x48, 0x00));
  set(Key::Keypad9, Word(0x49, 0x00));
  return words;
}();

}  // namespace

std::optional<uint16_t> BiosKeyWord(pcat::Key key) {
  const auto index = static_cast<size_t>(key);
  if (index >= KeyWords.size() || KeyWords[index] == NoWord) return std::nullopt;
  return KeyWords[index];
}

}  // namespace host
