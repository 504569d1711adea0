// What the scripted runner shows of a machine whose run has ended: the
// state lines of --state and the final screen of --screen.
#pragma once

#include <string>

#include "../../pcat/Machine.h"

namespace host {

// "name: value" lines, hex in upper case, two digits a byte:
//   command byte: 45
//   vector 9: F000:E987
//   scan-code set: 2
//   interrupts: enabled
//   keyboard interface: enabled
//   bios buffer: 1E61 1C0D
//   virtual time: 1234 ms
std::string StateText(const pcat::Machine& machine);

// The 80x25 screen in UTF-8: each row without its trailing blanks and ended
// by a line feed, the empty rows at the bottom left out.
std::string ScreenText(const pcat::Console& screen);

}  // namespace host
