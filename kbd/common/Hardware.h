// The hardware-access interface of the keyboard kit.
//
// Everything a keyboard program does to the machine goes through these plain
// functions, so that the programs read like port code: byte in and out on an
// I/O port, the processor's interrupt flag, words of real-mode memory (the
// interrupt vector table), a software interrupt with a register record, the
// text console, a millisecond busy wait and the words of the command line.
//
// Two implementations stand behind it. On Linux the simulated PC/AT in pcat/
// provides them (pcat/HardwareBinding.cpp); a real-mode DOS build provides
// them with IN/OUT, CLI/STI, far pointers, INT 10h/16h and the PSP.
//
// Interrupts are taken only inside these calls, at the points where a real
// processor could take them: interrupts enabled, IRQ 1 raised, not masked
// and not already in service.
#pragma once

#include <cstdint>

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

// An interrupt handler of the program. It runs with interrupts disabled and
// returns as with IRET; the platform saves and restores the interrupted
// code's registers around it and makes the program's data reachable.
using InterruptHandler = void (*)();

// The segment:offset at which a handler of the program can stand in the
// interrupt vector table.
struct FarAddress {
  uint16_t segment;
  uint16_t offset;
};
FarAddress HandlerAddress(InterruptHandler handler);

// ---- Software interrupts ---------------------------------------------------

// The register record handed to a software interrupt. Before the interrupt
// every field but flags is loaded into its register; afterwards all ten
// fields receive the registers, flags the processor flags as returned.
struct Registers {
  uint16_t ax;
  uint16_t bx;
  uint16_t cx;
  uint16_t dx;
  uint16_t bp;
  uint16_t si;
  uint16_t di;
  uint16_t ds;
  uint16_t es;
  uint16_t flags;
};

namespace CpuFlags {
constexpr uint16_t Carry = 0x0001;      // CF
constexpr uint16_t Zero = 0x0040;       // ZF
constexpr uint16_t Interrupt = 0x0200;  // IF
}  // namespace CpuFlags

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
