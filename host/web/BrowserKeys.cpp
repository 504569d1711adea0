/*
 * Translates between browser key codes and the simulated keyboard's keys through one constant
 * table of string pairs. Neither direction stores a key value: a code leads to a script name that
 * pcat turns into a key, and a key is first turned into its name, which is then looked up. Both
 * lookups scan the rows in order and take the first match, so a code or a name entered twice would
 * hide its later row. Nothing here changes at run time, so calls may come in any order.
 */
#include "BrowserKeys.h"

namespace host {

namespace {

// clang-format off
constexpr BrowserKeyCode Codes[] = {
    // Main block, top row (functional and control-pad sections).
    {"Escape", "Esc"}, {"F1", "F1"}, {"F2", "F2"}, {"F3", "F3"}, {"F4", "F4"},
    {"F5", "F5"}, {"F6", "F6"}, {"F7", "F7"}, {"F8", "F8"}, {"F9", "F9"},
    {"F10", "F10"}, {"F11", "F11"}, {"F12", "F12"},
    {"PrintScreen", "PrintScreen"}, {"ScrollLock", "ScrollLock"}, {"Pause", "Pause"},
    // Number row (writing-system section).
    {"Backquote", "Backquote"}, {"Digit1", "1"}, {"Digit2", "2"}, {"Digit3", "3"},
    {"Digit4", "4"}, {"Digit5", "5"}, {"Digit6", "6"}, {"Digit7", "7"},
    {"Digit8", "8"}, {"Digit9", "9"}, {"Digit0", "0"}, {"Minus", "Minus"},
    {"Equal", "Equals"}, {"Backspace", "Backspace"},
    // Letter rows.
    {"Tab", "Tab"}, {"KeyQ", "Q"}, {"KeyW", "W"}, {"KeyE", "E"}, {"KeyR", "R"},
    {"KeyT", "T"}, {"KeyY", "Y"}, {"KeyU", "U"}, {"KeyI", "I"}, {"KeyO", "O"},
    {"KeyP", "P"}, {"BracketLeft", "LeftBracket"}, {"BracketRight", "RightBracket"},
    {"Backslash", "Backslash"},
    {"CapsLock", "CapsLock"}, {"KeyA", "A"}, {"KeyS", "S"}, {"KeyD", "D"},
    {"KeyF", "F"}, {"KeyG", "G"}, {"KeyH", "H"}, {"KeyJ", "J"}, {"KeyK", "K"},
    {"KeyL", "L"}, {"Semicolon", "Semicolon"}, {"Quote", "Quote"}, {"Enter", "Enter"},
    {"ShiftLeft", "LShift"}, {"IntlBackslash", "IntlBackslash"}, {"KeyZ", "Z"},
    {"KeyX", "X"}, {"KeyC", "C"}, {"KeyV", "V"}, {"KeyB", "B"}, {"KeyN", "N"},
    {"KeyM", "M"}, {"Comma", "Comma"}, {"Period", "Period"}, {"Slash", "Slash"},
    {"ShiftRight", "RShift"},
    {"ControlLeft", "LCtrl"}, {"AltLeft", "LAlt"}, {"Space", "Space"},
    {"AltRight", "RAlt"}, {"ControlRight", "RCtrl"},
    // Editing and cursor block (control-pad and arrow-pad sections).
    {"Insert", "Insert"}, {"Delete", "Delete"}, {"Home", "Home"}, {"End", "End"},
    {"PageUp", "PageUp"}, {"PageDown", "PageDown"},
    {"ArrowUp", "Up"}, {"ArrowDown", "Down"}, {"ArrowLeft", "Left"}, {"ArrowRight", "Right"},
    // Numeric keypad (numpad section).
    {"NumLock", "NumLock"}, {"NumpadDivide", "KeypadDivide"},
    {"NumpadMultiply", "KeypadMultiply"}, {"NumpadSubtract", "KeypadMinus"},
    {"NumpadAdd", "KeypadPlus"}, {"NumpadEnter", "KeypadEnter"},
    {"NumpadDecimal", "KeypadPeriod"}, {"Numpad0", "Keypad0"}, {"Numpad1", "Keypad1"},
    {"Numpad2", "Keypad2"}, {"Numpad3", "Keypad3"}, {"Numpad4", "Keypad4"},
    {"Numpad5", "Keypad5"}, {"Numpad6", "Keypad6"}, {"Numpad7", "Keypad7"},
    {"Numpad8", "Keypad8"}, {"Numpad9", "Keypad9"},
};
// clang-format on

}  // namespace

// The span views the static table itself, so it stays valid for the whole run and nothing is
// copied.
std::span<const BrowserKeyCode> BrowserKeyCodes() { return Codes; }

// The comparison is exact, including case: "NumpadAdd" finds the row naming "KeypadPlus", while
// "numpadadd" finds none.
std::optional<pcat::Key> KeyForCode(std::string_view code) {
  for (const BrowserKeyCode& row : Codes) {
    // A matching code ends the search here, whatever KeyFromName gives for the row's name, so the
    // name must be spelled as pcat spells it.
    if (row.code == code) return pcat::KeyFromName(row.key_name);
  }
  // WebInput::TakeKeys skips an event that ends here, but has by then already extended its quick
  // turns.
  return std::nullopt;
}

// Key A, for example, has the name "A", which stands beside "KeyA". The view returned points at a
// string literal and does not expire.
std::string_view CodeForKey(pcat::Key key) {
  const std::string_view name = pcat::KeyName(key);
  for (const BrowserKeyCode& row : Codes) {
    if (row.key_name == name) return row.code;
  }
  // This view's data pointer is null, so test for empty before using it as a C string.
  return {};
}

}  // namespace host
