// Tastkenn: asks the keyboard for its identification (keyboard command 0xF2)
// with the controller's translation switched off, and prints the two
// identification bytes as the keyboard sends them, or "invalid." when fewer
// than two replies came. Translation is switched on again at the end.

#include "../common/ByteText.h"
#include "../common/Hardware.h"
#include "../common/KeyboardCapture.h"
#include "../common/KeyboardPorts.h"
#include "../common/LineText.h"
#include "Programs.h"

namespace kbd {

namespace {

constexpr int16_t ReplyWaits = 30;              // one-millisecond waits for the third reply
constexpr uint16_t CommandByteDelay_ms = 10;    // between command 0x60 and its data byte
constexpr uint16_t CaptureSettleDelay_ms = 20;  // after installing the capture, before the query

// One-millisecond waits left for the third reply.
int16_t ReplyCountdown = 0;

// Clears the reply slots, then sends the keyboard command 0xF2 (read ID)
// straight to port 0x60, so that every reply lands in a cleared slot.
void SendReadId() {
  ReplySlots[0] = 0;
  ReplySlots[1] = 0;
  ReplySlots[2] = 0;
  outb(Port::Data, KeyboardCommand::ReadId);
}

void WriteCommandByte(uint8_t value) {
  outb(Port::Command, ControllerCommand::WriteCommandByte);
  WaitMilliseconds(CommandByteDelay_ms);
  outb(Port::Data, value);
}

}  // namespace

int TastkennMain() {
  ConsoleClearScreen();
  ConsoleWriteLine(" *** Tastkenn, Ver 1.1 09-apr-88 -olv *** ");
  ConsoleWriteLine("");

  // Translation off at once, without a status check; the command byte in
  // force before is neither read nor kept.
  WriteCommandByte(CommandByteValue::TranslationOff);

  RingHead = 0;
  RingTail = 0;
  InstallCapture(InterruptVector::Keyboard);
  // Bytes that come meanwhile (the release of the key that started the
  // program) land in the slots and are cleared by SendReadId.
  WaitMilliseconds(CaptureSettleDelay_ms);

  SendReadId();
  ReplyCountdown = ReplyWaits;
  do {
    WaitMilliseconds(1);
    ReplyCountdown = static_cast<int16_t>(ReplyCountdown - 1);
  } while (ReplySlots[2] == 0 && ReplyCountdown > 0);

  // The acknowledge in slot 1 is not examined; slot 3 is shown as it is
  // now, 00 when the wait ran out after two replies. No line end follows.
  ConsoleWrite(" Keyboard ID is ");
  const uint8_t first_id = ReplySlots[1];
  if (first_id == 0) {
    ConsoleWrite("invalid.");
  } else {
    const uint8_t second_id = ReplySlots[2];
    LineText<5> id_text;
    id_text.Append(HexByte(first_id).text);
    id_text.Append(" ");
    id_text.Append(HexByte(second_id).text);
    ConsoleWrite(id_text.Text());
  }

  // Translation on again while the capture is still installed; a fixed
  // value, whatever the command byte was before the program.
  while ((inb(Port::Status) & (Status::OutputBufferFull | Status::InputBufferFull)) != 0) {
  }
  WriteCommandByte(CommandByteValue::TranslationOn);
  RestoreCapture();
  return 0;
}

}  // namespace kbd
