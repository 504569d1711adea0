// Names of the MF2 keyboard's keys, as scripts, the terminal front end and
// tests spell them. One table in the order of enum class Key, so KeyName is an
// index and KeyFromName a linear scan of 104 short strings.
#include "Key.h"

#include <array>
#include <string_view>

namespace pcat {

namespace {

using namespace std::string_view_literals;

// Indexed by Key; the static_asserts below pin a few rows to their keys so a
// reordering of the enum shows up at compile time.
// Laid out as enum class Key, by hand.
// clang-format off
constexpr std::array<std::string_view, KeyCount> KeyNames = {
    // Main block, top row.
    "Esc"sv, "F1"sv, "F2"sv, "F3"sv, "F4"sv, "F5"sv, "F6"sv, "F7"sv, "F8"sv,
    "F9"sv, "F10"sv, "F11"sv, "F12"sv, "PrintScreen"sv, "ScrollLock"sv,
    "Pause"sv,
    // Number row.
    "Backquote"sv, "1"sv, "2"sv, "3"sv, "4"sv, "5"sv, "6"sv, "7"sv, "8"sv,
    "9"sv, "0"sv, "Minus"sv, "Equals"sv, "Backspace"sv,
    // Letter rows.
    "Tab"sv, "Q"sv, "W"sv, "E"sv, "R"sv, "T"sv, "Y"sv, "U"sv, "I"sv, "O"sv,
    "P"sv, "LeftBracket"sv, "RightBracket"sv, "Backslash"sv,
    "CapsLock"sv, "A"sv, "S"sv, "D"sv, "F"sv, "G"sv, "H"sv, "J"sv, "K"sv,
    "L"sv, "Semicolon"sv, "Quote"sv, "Enter"sv,
    "LShift"sv, "IntlBackslash"sv, "Z"sv, "X"sv, "C"sv, "V"sv, "B"sv, "N"sv,
    "M"sv, "Comma"sv, "Period"sv, "Slash"sv, "RShift"sv,
    "LCtrl"sv, "LAlt"sv, "Space"sv, "RAlt"sv, "RCtrl"sv,
    // Editing and cursor block.
    "Insert"sv, "Delete"sv, "Home"sv, "End"sv, "PageUp"sv, "PageDown"sv,
    "Up"sv, "Down"sv, "Left"sv, "Right"sv,
    // Numeric keypad.
    "NumLock"sv, "KeypadDivide"sv, "KeypadMultiply"sv, "KeypadMinus"sv,
    "KeypadPlus"sv, "KeypadEnter"sv, "KeypadPeriod"sv, "Keypad0"sv,
    "Keypad1"sv, "Keypad2"sv, "Keypad3"sv, "Keypad4"sv, "Keypad5"sv,
    "Keypad6"sv, "Keypad7"sv, "Keypad8"sv, "Keypad9"sv,
};
// clang-format on

constexpr std::string_view NameAt(Key key) { return KeyNames[static_cast<size_t>(key)]; }
static_assert(NameAt(Key::Esc) == "Esc");
static_assert(NameAt(Key::Pause) == "Pause");
static_assert(NameAt(Key::Digit1) == "1" && NameAt(Key::Digit0) == "0");
static_assert(NameAt(Key::Backspace) == "Backspace");
static_assert(NameAt(Key::Backslash) == "Backslash");
static_assert(NameAt(Key::Enter) == "Enter");
static_assert(NameAt(Key::RShift) == "RShift");
static_assert(NameAt(Key::RCtrl) == "RCtrl");
static_assert(NameAt(Key::Right) == "Right");
static_assert(NameAt(Key::Keypad9) == "Keypad9");

}  // namespace

std::optional<Key> KeyFromName(std::string_view name) {
  for (size_t index = 0; index < KeyNames.size(); ++index) {
    if (KeyNames[index] == name) return static_cast<Key>(index);
  }
  return std::nullopt;
}

std::string_view KeyName(Key key) {
  const auto index = static_cast<size_t>(key);
  return index < KeyNames.size() ? KeyNames[index] : std::string_view{};
}

}  // namespace pcat
