// Single bytes to and from the 8042 keyboard controller by polling its
// ports, and the command-byte line that two programs show.
//
// None of these routines keeps state between calls. The only machine state
// they change besides the controller's is the processor's interrupt flag:
// SendControllerCommand leaves interrupts disabled, so that the system's
// keyboard handler never runs and every byte waits in the controller until
// ReadKeyboardData or ReadAnswer takes it.
#pragma once

#include <cstdint>

namespace kbd {

// Status reads after which SendControllerCommand stops waiting for the
// controller to take a command. A count of reads, not a time.
constexpr uint32_t ControllerStatusReadLimit = 65536;

// How long ReadAnswer waits for the answer of the controller or the
// keyboard to a byte sent: the 500 ms that SeaBIOS gives the controller
// (src/hw/ps2port.c: i8042_wait_read, I8042_CTL_TIMEOUT 10000 reads with
// udelay(50) between them) and Linux gives the controller and the keyboard
// (drivers/input/serio/i8042.c: i8042_wait_read, the same 10000 times 50 us;
// drivers/input/serio/libps2.c: __ps2_command, 500 ms for every command but
// the reset). A real 8042 answers its own commands within microseconds and
// a keyboard its bytes within a few milliseconds. The "500 ms" of the
// program's lines is this value.
constexpr uint16_t AnswerTimeout_ms = 500;

// Disables interrupts, writes the command to port 0x64 without looking at
// the status first, then reads the status until the input buffer is empty,
// at most ControllerStatusReadLimit times. Gives up silently at the bound;
// returns with interrupts disabled.
void SendControllerCommand(uint8_t command);

// Waits, without a bound, until the controller holds a byte for the
// processor and returns it from port 0x60: whichever byte comes first, a
// controller answer or a keyboard byte. Leaves the interrupt flag alone.
// For the bytes of keys, which come when the user presses them.
uint8_t ReadKeyboardData();

// The same wait for the answer to a byte sent, at most AnswerTimeout_ms:
// true with the byte read from port 0x60, or false when none came, port
// 0x60 left unread. Leaves the interrupt flag alone.
bool ReadAnswer(uint8_t& answer);

// Sends a controller command as SendControllerCommand does and reads its
// answer as ReadAnswer does: true with the answer, or, when none comes, false
// after the line "NAME: no answer to $XX within 500 ms" for the command XX.
bool AskController(uint8_t command, const char* name, uint8_t& answer);

// Asks the controller for its command byte and writes one console line,
// "command byte is %" followed by the byte's eight binary digits, or, when
// no answer comes, "command byte: no answer to $20 within 500 ms".
void ShowCommandByte();

}  // namespace kbd
