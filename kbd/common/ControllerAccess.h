// Single bytes to and from the 8042 keyboard controller by polling its
// ports, and the command-byte line that two programs show.
//
// None of these routines keeps state between calls. The only machine state
// they change besides the controller's is the processor's interrupt flag:
// SendControllerCommand leaves interrupts disabled, so that the system's
// keyboard handler never runs and every byte waits in the controller until
// ReadKeyboardData takes it.
#pragma once

#include <cstdint>

namespace kbd {

// Status reads after which SendControllerCommand stops waiting for the
// controller to take a command. A count of reads, not a time.
constexpr uint32_t ControllerStatusReadLimit = 65536;

// Disables interrupts, writes the command to port 0x64 without looking at
// the status first, then reads the status until the input buffer is empty,
// at most ControllerStatusReadLimit times. Gives up silently at the bound;
// returns with interrupts disabled.
void SendControllerCommand(uint8_t command);

// Waits, without a bound, until the controller holds a byte for the
// processor and returns it from port 0x60: whichever byte comes first, a
// controller answer or a keyboard byte. Leaves the interrupt flag alone.
uint8_t ReadKeyboardData();

// Asks the controller for its command byte and writes one console line,
// "command byte is %" followed by the byte's eight binary digits.
void ShowCommandByte();

}  // namespace kbd
