// The hardware-access interface of the keyboard kit.
//
// Everything a keyboard program does to the machine goes through these plain
// functions, so that the programs read like port code: byte in and out on an
// I/O port, a poll of the controller's status port, the processor's interrupt
// flag, words of real-mode memory (the interrupt vector table), a software
// interrupt with a register record, the text console, a millisecond busy
// wait and the words of the command line.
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

// ---- Controller status polls -------------------------------------------------
//
// A poll of the 8042's status port 0x64 in one call: the loop
//   do { status = inb(0x64); } while ((status & mask) != match && reads < bound);
// with nothing between the reads that the machine could see. Each read is
// one status read as inb makes it, and a pending interrupt is taken between
// two reads as between two inb calls; only the call is one. The simulation
// computes a run of reads whose answer cannot change and jumps over it; the
// DOS build loops as written.

// Each gives a StatusPoll (HardwareTypes.h): the last value read and the
// number of reads.

// Stops after the first read that matches, or after max_reads reads; 0 for
// max_reads means no bound.
StatusPoll PollStatus(uint8_t mask, uint8_t match, uint32_t max_reads);

// Stops after the first read that matches, or once bound_ms milliseconds
// have passed since the call began, measured as WaitMilliseconds measures
// them, so that it needs no interrupt and leaves the flag alone. How often
// it reads within the time belongs to the platform: the simulation reads
// back to back, one bus cycle each; the DOS build reads once a millisecond
// of one stopwatch that runs through the whole call.
StatusPoll PollStatusWithin(uint8_t mask, uint8_t match, uint16_t bound_ms);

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
