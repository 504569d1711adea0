// KeyboardCapture: a keyboard interrupt handler of the program's own that
// sees every byte the keyboard controller delivers, before and instead of
// the system's keyboard handling.
//
// InstallCapture puts CaptureIsr into an interrupt vector (the programs pass
// 9, IRQ 1); RestoreCapture puts the previous handler back. While installed,
// CaptureIsr takes each byte from port 0x60, records it in ReplySlots and in
// CaptureRing, acknowledges it on port 0x61 and ends the interrupt. It never
// chains to the handler it replaced, so no key reaches the system's keyboard
// buffer or shift state and no key combination (break, restart) works.
//
// The state is used directly by the programs: Scanmon reads CaptureRing from
// RingHead up to RingTail and advances RingHead; Tastkenn clears and reads
// ReplySlots. The ring has one producer (CaptureIsr, which alone moves
// RingTail) and one consumer (the main line, which alone moves RingHead);
// each index is one 16-bit value written in a single store, so no lock is
// needed. The state is volatile because the handler changes it between two
// reads of the main line.
#pragma once

#include <cstdint>

namespace kbd {

// Cells of CaptureRing. The indices advance modulo RingIndexModulus, so the
// last cell is never written by the handler.
constexpr int16_t CaptureRingCells = 101;
constexpr int16_t RingIndexModulus = 100;

// Slot 1 and slot 2 hold the first and the second non-zero byte received
// since the slots were last cleared, slot 3 the latest byte after those;
// 0 means empty. Cleared by the program, never by this module.
extern volatile uint8_t ReplySlots[3];

// The vector number given to InstallCapture and the handler address that
// was in that vector.
struct SavedVectorEntry {
  uint16_t number;
  uint16_t offset;
  uint16_t segment;
};
extern SavedVectorEntry SavedVector;

// Received bytes in order of arrival, cells 0 to 99 in use. Empty when
// RingHead equals RingTail; at most 99 bytes are held unread, and the 100th
// unread byte makes the ring read empty again (no overflow test).
extern volatile uint8_t CaptureRing[CaptureRingCells];
// Index of the next unread byte; only the reader moves it.
extern volatile int16_t RingHead;
// Index of the cell the next received byte goes into; only CaptureIsr moves it.
extern volatile int16_t RingTail;

// The keyboard interrupt handler; the program never calls it.
void CaptureIsr();

// Keeps the vector's current handler address in SavedVector and writes the
// address of CaptureIsr into the vector, with interrupts disabled for the
// write. Returns with interrupts enabled.
void InstallCapture(uint16_t vector);

// Writes the address kept by InstallCapture back into its vector, with
// interrupts disabled for the write. Returns with interrupts enabled.
void RestoreCapture();

}  // namespace kbd
