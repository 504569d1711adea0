// Scanmon: shows the raw bytes that the keyboard sends, batch by batch, until
// the Escape key's code arrives. With "-T" or "-t" as the first parameter it
// switches the controller's translation into PC codes off for the run, so
// that the codes appear as the keyboard itself sends them. Texts in German,
// code page 437.
//
// With "-T" a second code ends the run too: 81h, Escape's release in PC
// codes, which no set-2 keyboard sends. It comes where the controller did
// not switch translation off: DOSBox's keyboard makes set-1 codes alone,
// whatever the command byte says (src/hardware/keyboard.cpp:
// KEYBOARD_AddKey, Escape 01, a release with bit 7 set), so there Escape
// arrives as 01 and 81 and never as 76. The run ends as with 76, and a last
// line says that translation stayed on.

#include "../common/ByteText.h"
#include "../common/Hardware.h"
#include "../common/KeyboardCapture.h"
#include "../common/KeyboardPorts.h"
#include "../common/LineText.h"
#include "Programs.h"

namespace kbd {

namespace {

// One-millisecond waits that make a pause in the stream: a batch first seen
// after this many waits starts a new line.
constexpr int16_t PauseWaits = 4;
constexpr uint16_t StatusShowDelay_ms = 200;  // after the status line, before the new command byte
constexpr uint16_t CommandByteDelay_ms = 10;  // between command 0x60 and its data byte
constexpr uint16_t CaptureSettleDelay_ms = 100;  // after installing the capture

// One-millisecond waits still to pass before the next batch starts a new line.
int16_t IdleCountdown = 0;
// 1: translation left on (no option); 0: switched off by the option.
int8_t TranslationOn = 1;
// The last byte taken from the ring; during start-up the status value shown.
uint8_t LastByte = 0;
// The byte that ends the monitor: Escape's code as it reaches port 0x60.
uint8_t StopCode = EscapeCode::Translated;

// True when the batch just written ends the monitor: its last byte is the
// stop code, or, with translation switched off, Escape's translated release.
bool BatchEndsMonitor() {
  return LastByte == StopCode || (TranslationOn == 0 && LastByte == EscapeCode::TranslatedRelease);
}

// Only an exact "-T" or "-t" counts: nothing before or after it.
bool IsTranslationOffOption(const char* word) {
  return word[0] == '-' && (word[1] == 'T' || word[1] == 't') && word[2] == '\0';
}

// Up to three decimal digits and the terminating zero.
struct DecimalText {
  char text[4];
};

// The value in decimal, without leading zeros or blanks.
DecimalText DecimalByte(uint8_t value) {
  DecimalText result = {};
  char digits[3];
  int count = 0;
  do {
    digits[count] = static_cast<char>('0' + value % 10);
    ++count;
    value = static_cast<uint8_t>(value / 10);
  } while (value != 0);
  for (int position = 0; position < count; ++position) {
    result.text[position] = digits[count - 1 - position];
  }
  result.text[count] = '\0';
  return result;
}

// Reads the status port until neither a byte waits for the processor nor a
// byte written waits for the controller; no bound. Gives the last value read.
uint8_t WaitControllerIdle() {
  uint8_t status = 0;
  do {
    status = inb(Port::Status);
  } while ((status & (Status::OutputBufferFull | Status::InputBufferFull)) != 0);
  return status;
}

void WriteCommandByte(uint8_t value) {
  outb(Port::Command, ControllerCommand::WriteCommandByte);
  WaitMilliseconds(CommandByteDelay_ms);
  outb(Port::Data, value);
}

void WriteStartupTexts() {
  ConsoleWriteLine("");
  ConsoleWriteLine("** Scanmon, Ver 1.2, 16-jun-88 -olv ** ");
  ConsoleWriteLine("");
  ConsoleWriteLine("Scanmon setzt den Tastatur-Interrupt 9 um.");
  ConsoleWriteLine("Es zeigt direkt die Tastatur-Codes.");
  ConsoleWriteLine("Aufruf mit \"-T\" schaltet bei ATs die AT/PC Umschaltung aus.");
  ConsoleWriteLine("");
  ConsoleWriteLine("Ende mit <ESC>.");
  ConsoleWriteLine("");
  ConsoleWriteLine("");
}

void SwitchTranslationOff() {
  LastByte = WaitControllerIdle();
  LineText<12> status_line;
  status_line.Append("Status : ");
  status_line.Append(DecimalByte(LastByte).text);
  ConsoleWriteLine(status_line.Text());
  WaitMilliseconds(StatusShowDelay_ms);
  // The command byte in force before is neither read nor kept.
  WriteCommandByte(CommandByteValue::TranslationOff);
}

// Waits in steps of one millisecond until the ring holds a byte; counts the
// steps down from PauseWaits to 0.
void WaitForBatch() {
  IdleCountdown = PauseWaits;
  do {
    WaitMilliseconds(1);
    if (IdleCountdown > 0) {
      IdleCountdown = static_cast<int16_t>(IdleCountdown - 1);
    }
  } while (RingHead == RingTail);
}

// Writes every unread byte, including those that arrive meanwhile; each
// byte's text reaches the screen the moment it is taken.
void WriteBatch() {
  do {
    const int16_t head = RingHead;
    LastByte = CaptureRing[head];
    RingHead = static_cast<int16_t>((head + 1) % RingIndexModulus);
    LineText<3> byte_text;
    byte_text.Append(HexByte(LastByte).text);
    byte_text.Append(" ");
    ConsoleWrite(byte_text.Text());
  } while (RingHead != RingTail);
}

}  // namespace

int ScanmonMain() {
  // Any other first word, or none, leaves translation on, without a message.
  TranslationOn = IsTranslationOffOption(CommandLineWord(1)) ? 0 : 1;

  WriteStartupTexts();
  if (TranslationOn != 0) {
    ConsoleWriteLine(
        "\x9A"
        "bersetzung in PC-Codes aktiv.");
    StopCode = EscapeCode::Translated;
  } else {
    ConsoleWriteLine(
        "\x9A"
        "bersetzung in PC-Codes abgeschaltet.");
    SwitchTranslationOff();
    StopCode = EscapeCode::Untranslated;
  }

  RingHead = 0;
  RingTail = 0;
  for (int16_t cell = 0; cell < CaptureRingCells; ++cell) {
    CaptureRing[cell] = 0;
  }
  InstallCapture(InterruptVector::Keyboard);
  WaitMilliseconds(CaptureSettleDelay_ms);

  // The first batch follows the line rule too, counted from the end of the
  // settle wait: bytes that came during it go on the line below the texts.
  do {
    WaitForBatch();
    if (IdleCountdown == 0) {
      ConsoleWriteLine("");
    }
    WriteBatch();
  } while (!BatchEndsMonitor());

  ConsoleWriteLine("");
  RestoreCapture();
  if (TranslationOn == 0) {
    // A fixed value, whatever the command byte was before the program.
    WaitControllerIdle();
    WriteCommandByte(CommandByteValue::TranslationOn);
    if (LastByte == EscapeCode::TranslatedRelease) {
      ConsoleWriteLine(
          "\x9A"
          "bersetzung in PC-Codes blieb eingeschaltet (Esc kam als 81).");
    }
  }
  return 0;
}

}  // namespace kbd
