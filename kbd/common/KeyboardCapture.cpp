// KeyboardCapture: the program's own keyboard interrupt handler and the
// replacement and restore of its interrupt vector.
//
// Saving the interrupted code's registers and making the program's data
// reachable inside the handler belong to the platform: HandlerAddress gives
// the vector entry under which the platform does both around CaptureIsr.
//
// References: IBM PC AT Technical Reference (system board: keyboard
// interrupt, port 0x61, 8259 end of interrupt); Intel 8259A datasheet.

#include "KeyboardCapture.h"

#include "Hardware.h"
#include "KeyboardPorts.h"

namespace kbd {

namespace {
// Working value of CaptureIsr only: the byte read, then the value of port 0x61.
uint8_t HandlerScratch = 0;
}  // namespace

volatile uint8_t ReplySlots[3] = {0, 0, 0};
SavedVectorEntry SavedVector = {0, 0, 0};
volatile uint8_t CaptureRing[CaptureRingCells] = {};
volatile int16_t RingHead = 0;
volatile int16_t RingTail = 0;

namespace {

uint16_t VectorOffsetAddress(uint16_t vector) {
  return static_cast<uint16_t>(vector * VectorTable::EntrySize + VectorTable::OffsetWord);
}

uint16_t VectorSegmentAddress(uint16_t vector) {
  return static_cast<uint16_t>(vector * VectorTable::EntrySize + VectorTable::SegmentWord);
}

}  // namespace

void CaptureIsr() {
  // The interrupt itself says that a byte waits; the status is not read.
  HandlerScratch = inb(Port::Data);

  // Emptiness is the value 0, so a received 0x00 leaves slot 1 or slot 2
  // empty for the next byte; once both are filled, every further byte,
  // 0x00 included, replaces slot 3.
  if (ReplySlots[0] == 0) {
    ReplySlots[0] = HandlerScratch;
  } else if (ReplySlots[1] == 0) {
    ReplySlots[1] = HandlerScratch;
  } else {
    ReplySlots[2] = HandlerScratch;
  }

  // The cell is written before the index moves on, so the reader never
  // sees an index past a cell not yet filled.
  const int16_t tail = RingTail;
  CaptureRing[tail] = HandlerScratch;
  RingTail = static_cast<int16_t>((tail + 1) % RingIndexModulus);

  // Acknowledge on port 0x61: bit 7 high, then low, bits 0 to 6 as read.
  HandlerScratch = inb(Port::SystemControl);
  outb(Port::SystemControl,
       static_cast<uint8_t>(HandlerScratch | SystemControl::KeyboardAcknowledge));
  outb(Port::SystemControl,
       static_cast<uint8_t>(HandlerScratch & ~SystemControl::KeyboardAcknowledge));

  outb(Port::InterruptCommand, InterruptCommand::EndOfInterrupt);
}

void InstallCapture(uint16_t vector) {
  SavedVector.number = vector;
  SavedVector.offset = ReadMemoryWord(VectorTable::Segment, VectorOffsetAddress(vector));
  SavedVector.segment = ReadMemoryWord(VectorTable::Segment, VectorSegmentAddress(vector));

  const FarAddress handler = HandlerAddress(CaptureIsr);
  // No interrupt may find half an address in the entry.
  DisableInterrupts();
  WriteMemoryWord(VectorTable::Segment, VectorOffsetAddress(vector), handler.offset);
  WriteMemoryWord(VectorTable::Segment, VectorSegmentAddress(vector), handler.segment);
  EnableInterrupts();
}

void RestoreCapture() {
  DisableInterrupts();
  WriteMemoryWord(VectorTable::Segment, VectorOffsetAddress(SavedVector.number),
                  SavedVector.offset);
  WriteMemoryWord(VectorTable::Segment, VectorSegmentAddress(SavedVector.number),
                  SavedVector.segment);
  EnableInterrupts();
}

}  // namespace kbd
