// The key word (scan code in the high byte, character in the low byte) that
// the BIOS keyboard interrupt stores for a key pressed on its own, with no
// Shift, Ctrl, Alt or lock in effect: what a script's typed-ahead keys put
// into the BIOS keyboard buffer before the program starts.
#pragma once

#include <cstdint>
#include <optional>

#include "../../pcat/Key.h"

namespace host {

// Nothing for the keys that store no word of their own: Shift, Ctrl, Alt,
// the three locks, Print Screen and Pause.
std::optional<uint16_t> BiosKeyWord(pcat::Key key);

}  // namespace host
