// A browser's physical keys, back to keys of the MF2 keyboard: the `code`
// of a KeyboardEvent names the key's place on the keyboard ("KeyA",
// "ShiftLeft", "NumpadEnter"), whatever the layout or the character it
// types, so a keydown is the key's press and a keyup its release.
//
// The table is kept by the keys' script names (pcat/Key.h), so a key the
// simulated keyboard gains shows up in the test that every one of its keys
// has a code.
//
// Reference: W3C UI Events KeyboardEvent code Values (the writing-system,
// functional, control-pad, arrow-pad and numpad sections).
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "../../pcat/Key.h"

namespace host {

// One row of the table: a KeyboardEvent code and the script name of its key.
struct BrowserKeyCode {
  std::string_view code;
  std::string_view key_name;
};

// Every row, in the rows of the keyboard.
std::span<const BrowserKeyCode> BrowserKeyCodes();

// The key with this code; nothing for keys the MF2 keyboard lacks (the
// Windows and menu keys, media keys, "Unidentified").
std::optional<pcat::Key> KeyForCode(std::string_view code);

// The code of a key; empty when the table has none.
std::string_view CodeForKey(pcat::Key key);

}  // namespace host
