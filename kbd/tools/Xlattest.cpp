// Xlattest: shows the controller's command byte and the code of one held key
// with the controller's translation off and then on, waits for Escape and
// writes back the command byte it found.
//
// Interrupts stay disabled from the first controller command to the end, so
// the system's keyboard handler never runs and every byte waits in the
// controller until it is read. The controller's answers to 20h (read command
// byte) are awaited 500 ms at most, each missing one named by a line; the
// held key and Escape as long as the user takes.

#include "../common/ByteText.h"
#include "../common/ControllerAccess.h"
#include "../common/Hardware.h"
#include "../common/KeyboardPorts.h"
#include "../common/LineText.h"
#include "Programs.h"

namespace kbd {

namespace {

constexpr uint16_t CommandByteSettle_ms = 10;  // after a new command byte

// The command byte as the controller held it at the start; written back at the end.
uint8_t SavedCommandByte = 0;

// Writes a new command byte: command 0x60, then the value straight to port
// 0x60; the bounded wait of SendControllerCommand is the only wait between.
void WriteCommandByte(uint8_t value) {
  SendControllerCommand(ControllerCommand::WriteCommandByte);
  outb(Port::Data, value);
}

// Reads one byte and writes it after the label as one line.
void ShowScanCode(const char* label) {
  const uint8_t code = ReadKeyboardData();
  LineText<28> line;
  line.Append(label);
  line.Append(HexByte(code).text);
  ConsoleWriteLine(line.Text());
}

}  // namespace

int XlattestMain() {
  SendControllerCommand(ControllerCommand::ReadCommandByte);
  if (!ReadAnswer(SavedCommandByte)) {
    // Nothing to restore: the fixed value that Ctltest, Scanmon and
    // Tastkenn leave takes its place at the end.
    SavedCommandByte = CommandByteValue::TranslationOn;
    ConsoleWriteLine("command byte: no answer to $20 within 500 ms, $45 written at the end");
  }

  SendControllerCommand(ControllerCommand::DisableKeyboard);
  ShowCommandByte();

  // 0x05 also enables the keyboard interface again (bit 4 clear); no 0xAE.
  WriteCommandByte(CommandByteValue::TranslationOff);
  WaitMilliseconds(CommandByteSettle_ms);
  ShowCommandByte();

  // The user holds the key so that it repeats: the first byte comes without
  // translation, the next one after translation is switched on.
  ConsoleWriteLine("press key and hold it");
  ShowScanCode("scancode w/o translation:");
  WriteCommandByte(CommandByteValue::TranslationOn);
  WaitMilliseconds(CommandByteSettle_ms);
  ShowScanCode("scancode with translation:");

  ConsoleWriteLine("");
  ConsoleWriteLine("press <ESC>");
  // Repeats, releases and other keys are dropped unseen.
  while (ReadKeyboardData() != EscapeCode::Translated) {
  }

  WriteCommandByte(SavedCommandByte);
  EnableInterrupts();
  return 0;
}

}  // namespace kbd
