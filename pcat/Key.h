// The keys of the 101/102-key MF2 keyboard (US layout names), as the
// simulation's users (scripts, the terminal front end, tests) name them.
// Their scan codes in sets 1, 2 and 3 live with the keyboard (ScanCodes.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pcat {

// Laid out in the rows of the keyboard, by hand.
// clang-format off
enum class Key : uint8_t {
  // Main block, top row.
  Esc, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  PrintScreen, ScrollLock, Pause,
  // Number row.
  Backquote, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8,
  Digit9, Digit0, Minus, Equals, Backspace,
  // Letter rows.
  Tab, Q, W, E, R, T, Y, U, I, O, P, LeftBracket, RightBracket, Backslash,
  CapsLock, A, S, D, F, G, H, J, K, L, Semicolon, Quote, Enter,
  LShift, IntlBackslash, Z, X, C, V, B, N, M, Comma, Period, Slash, RShift,
  LCtrl, LAlt, Space, RAlt, RCtrl,
  // Editing and cursor block.
  Insert, Delete, Home, End, PageUp, PageDown, Up, Down, Left, Right,
  // Numeric keypad.
  NumLock, KeypadDivide, KeypadMultiply, KeypadMinus, KeypadPlus, KeypadEnter,
  KeypadPeriod, Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6,
  Keypad7, Keypad8, Keypad9,
  Count  // number of keys; not a key
};
// clang-format on

constexpr int KeyCount = static_cast<int>(Key::Count);

// Script names: "Esc", "Enter", "A", "0", "F12", "LeftBracket", "Up", ...
// Digits are named "0" to "9"; letters "A" to "Z". Matching is exact.
std::optional<Key> KeyFromName(std::string_view name);
std::string_view KeyName(Key key);

}  // namespace pcat
