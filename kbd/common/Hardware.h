// The hardware-access interface of the keyboard kit.
//
// Everything a keyboard program does to the machine goes through these plain
// functions, so that the programs read like port code: byte in and out on an
// I/O port, the processor's interrupt flag, words of real-mode memory (the
// interrupt vector table), a software interrupt with a register record, the
// text console, a millisecond busy wait and the words of the command line.
//
// Two implementations stand behind it, and a program links one:
//   - the simulated PC/AT, for Linux and the tests: pcat/HardwareBinding.cpp,
//     the target pcat_hardware;
//   - DOS in real mode, for the .COM programs: kbd/common/HardwareDos.cpp,
//     HardwareDosEntry.cpp and HardwareDos.S, the target dos_hardware of
//     the DOS build tree, with IN/OUT, CLI/STI, far pointers, the screen
//     memory itself, INT 16h and the PSP.
//
// Interrupts are taken only inside these calls, at the points where a real
// processor could take them: interrupts enabled, IRQ 1 raised, not masked
// and not already in service.
#pragma once

#include <cstdint>

#include "HardwareTypes.h"

namespace kbd {

// ---- I/O ports -----------------------------------------------------------

uint8_t inb(uint16_t port);
void outb(uint16_t port, uint8_t value);

// ---- Processor interrupt flag --------------------------------------------

void DisableInterrupts();  // CLI
void EnableInterrupts();   // STI

// ---- Real-mode memory ------------------------------------------------------

uint16_t ReadMemoryWord(uint16_t segment, uint16_t offset);
void WriteMemoryWord(uint16_t segment, uint16_t offset, uint16_t value);

// The segment:offset at which a handler of the program can stand in the
// interrupt vector table.
FarAddress HandlerAddress(InterruptHandler handler);

// ---- Software interrupts ---------------------------------------------------

// A software interrupt with the register record (HardwareTypes.h).
void CallInterrupt(uint8_t number, Registers& registers);

// ---- Console -----------------------------------------------------------------
//
// Output goes to the screen itself, not to the operating system's output
// handle. One call is one write statement: its characters reach the screen
// together when the call returns. Long lines wrap and the screen scrolls at
// the bottom. The console works with interrupts disabled and never changes
// the interrupt flag. Texts are code-page-437 bytes ending in a zero byte.

void ConsoleWrite(const char* text);
// The text followed by carriage return and line feed, as one write statement.
void ConsoleWriteLine(const char* text);
void ConsoleClearScreen();
// Key test and key read take keystrokes from the BIOS keyboard buffer, as
// DOS does. ConsoleReadKey waits for a key with interrupts enabled; an
// extended key comes as 0 followed by its scan code on the next call.
bool ConsoleKeyWaiting();
uint8_t ConsoleReadKey();

// ---- Time ------------------------------------------------------------------

// A busy wait of the given number of milliseconds. It needs no interrupt while
// it runs and leaves the interrupt flag as it finds it; keyboard interrupts
// may be taken during it when they are enabled.
void WaitMilliseconds(uint16_t duration_ms);

// ---- Program start -----------------------------------------------------------

// The n-th word of the command line (n counts from 1), words separated by
// characters up to 0x20; an empty text when there are fewer words.
const char* CommandLineWord(int n);

}  // namespace kbd
