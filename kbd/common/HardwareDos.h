// What the DOS hardware layer (HardwareDos.cpp) offers beyond Hardware.h:
// the check that the DOS entry of each keyboard program
// (dos/ProgramEntry.cpp.in) makes before the program touches the machine.
#pragma once

namespace kbd {

// True when the screen is in a text mode, whose rows and columns the
// console takes from the BIOS data area. In a graphics mode, where text
// written into screen memory would land as pixels, it writes one line that
// names the video mode through DOS and gives false.
bool ConsoleScreenIsText();

}  // namespace kbd
