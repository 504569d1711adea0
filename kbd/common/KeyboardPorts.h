// The PC/AT keyboard hardware as the kit's programs drive it: the ports and
// status bits of the 8042 keyboard controller, its commands and the two
// command-byte values the programs write, the keyboard's own commands, the
// system control port, the command port of the 8259 interrupt controller and
// the real-mode interrupt vector table.
//
// Only what the programs use is named here; the remaining status bits,
// commands and command-byte bits are left out.
//
// References: IBM PC AT Technical Reference (keyboard, system board);
// IBM AT 8042 firmware (ROM 1503033) disassembly; IBM 101/102-Key Keyboard
// Technical Reference; Intel 8259A datasheet.
#pragma once

#include <cstdint>

namespace kbd {

namespace Port {
constexpr uint16_t Data =
    0x60;  // controller data: keyboard bytes and answers in, command data and keyboard bytes out
constexpr uint16_t Status = 0x64;            // read: controller status register
constexpr uint16_t Command = 0x64;           // write: controller command
constexpr uint16_t SystemControl = 0x61;     // system control port (port B)
constexpr uint16_t InterruptCommand = 0x20;  // command port of the master 8259
}  // namespace Port

// Bits of the controller status register (port 0x64, read).
namespace Status {
constexpr uint8_t OutputBufferFull = 0x01;  // a byte waits at port 0x60 for the processor
constexpr uint8_t InputBufferFull = 0x02;   // the last byte written to 0x60 or 0x64 not yet taken
}  // namespace Status

// Commands written to the controller's command port 0x64.
namespace ControllerCommand {
constexpr uint8_t ReadCommandByte = 0x20;  // answers the command byte at port 0x60
constexpr uint8_t WriteCommandByte =
    0x60;                           // the next byte written to port 0x60 becomes the command byte
constexpr uint8_t SelfTest = 0xAA;  // controller self-test; answers one result byte
constexpr uint8_t InterfaceTest = 0xAB;    // keyboard interface test; answers one result byte
constexpr uint8_t DisableKeyboard = 0xAD;  // sets command-byte bit 4: keyboard interface disabled
constexpr uint8_t EnableKeyboard = 0xAE;   // clears command-byte bit 4: keyboard interface enabled
}  // namespace ControllerCommand

// Command-byte values the programs write: both keep the keyboard interrupt
// enabled (bit 0), the system flag set (bit 2) and the keyboard interface
// enabled (bit 4 clear); they differ only in bit 6.
namespace CommandByteValue {
constexpr uint8_t TranslationOff =
    0x05;  // keyboard bytes reach the processor as the keyboard sends them
constexpr uint8_t TranslationOn = 0x45;  // the controller translates set-2 codes into PC codes
}  // namespace CommandByteValue

// Commands written to port 0x60 for the keyboard itself.
namespace KeyboardCommand {
constexpr uint8_t SelectScanCodeSet = 0xF0;  // takes one argument byte (ScanCodeSetArgument)
constexpr uint8_t ReadId = 0xF2;             // answers FA, then the identification bytes
}  // namespace KeyboardCommand

// Arguments of the keyboard command 0xF0.
namespace ScanCodeSetArgument {
constexpr uint8_t ReportCurrent = 0x00;  // answers FA, then the number of the set in force
constexpr uint8_t Set1 = 0x01;           // select scan-code set 1
constexpr uint8_t Set2 = 0x02;           // select scan-code set 2
}  // namespace ScanCodeSetArgument

// Codes of the Escape key as they reach port 0x60.
namespace EscapeCode {
constexpr uint8_t Untranslated = 0x76;  // scan-code set 2, translation off
constexpr uint8_t Translated = 0x01;    // PC code, translation on
// The release of Escape in PC codes (set 1): what a controller that kept
// translating, or a keyboard in set 1, sends when Escape is let go. A set-2
// keyboard never sends 81h: its codes end at 83h (F7) and 84h (SysRq), its
// releases are F0h and the code, and its replies are AAh, EEh, FAh, FCh,
// FEh, 00h and the identification AB 83 (IBM 101/102-Key Keyboard Technical
// Reference, scan-code set 2 and commands).
constexpr uint8_t TranslatedRelease = 0x81;
}  // namespace EscapeCode

// Bits of the system control port 0x61.
namespace SystemControl {
// Pulsed high and low again to acknowledge a keyboard byte. The PC and XT
// need the pulse to clear the keyboard logic; on the AT the bit is not
// writable and the read of port 0x60 is the acknowledge, so the pulse is
// harmless there.
constexpr uint8_t KeyboardAcknowledge = 0x80;
}  // namespace SystemControl

// Commands written to the interrupt controller's command port 0x20.
namespace InterruptCommand {
constexpr uint8_t EndOfInterrupt = 0x20;  // non-specific end of interrupt
}  // namespace InterruptCommand

namespace InterruptVector {
constexpr uint16_t Keyboard = 9;  // IRQ 1 on the master 8259
}  // namespace InterruptVector

// The real-mode interrupt vector table: entry n at 0000:(4 * n), the
// handler's offset word first, then its segment word.
namespace VectorTable {
constexpr uint16_t Segment = 0x0000;  // the table's segment
constexpr uint16_t EntrySize = 4;     // bytes per vector
constexpr uint16_t OffsetWord = 0;    // byte position of the offset word in an entry
constexpr uint16_t SegmentWord = 2;   // byte position of the segment word in an entry
}  // namespace VectorTable

}  // namespace kbd
