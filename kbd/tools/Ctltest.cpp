// Ctltest: runs the controller self-test and the keyboard interface test,
// prints both answers as they come, enables the keyboard interface, sets the
// command byte 0x45 and shows it.
//
// Interrupts stay disabled from the first controller command to the end, so
// each answer waits in the controller until ReadAnswer takes it. An answer
// that does not come within 500 ms gets a line that names it in place of its
// own, and the sequence goes on: its end enables the keyboard interface and
// writes the command byte, which a self-test leaves at 10h (interface
// disabled), so a keyboard that still works is usable again afterwards.

#include "../common/ByteText.h"
#include "../common/ControllerAccess.h"
#include "../common/Hardware.h"
#include "../common/KeyboardPorts.h"
#include "../common/LineText.h"
#include "Programs.h"

namespace kbd {

namespace {

constexpr uint16_t CommandByteSettle_ms = 10;  // after the new command byte

// Sends a controller command, reads its one answer and writes it after the
// label as one line ("controller reset $55"), or the line that names the
// missing answer ("controller reset: no answer to $AA within 500 ms"). The
// answer is not judged.
void ShowTestAnswer(uint8_t command, const char* name) {
  uint8_t answer = 0;
  if (!AskController(command, name, answer)) {
    return;
  }
  LineText<20> line;
  line.Append(name);
  line.Append(" $");
  line.Append(HexByte(answer).text);
  ConsoleWriteLine(line.Text());
}

}  // namespace

int CtltestMain() {
  ShowTestAnswer(ControllerCommand::SelfTest, "controller reset");
  ShowTestAnswer(ControllerCommand::InterfaceTest, "interface check");

  SendControllerCommand(ControllerCommand::EnableKeyboard);
  ConsoleWriteLine("enable keyboard interface");

  // The self-test leaves the controller's own reset value in the command
  // byte; the fixed value replaces it, nothing earlier is restored.
  SendControllerCommand(ControllerCommand::WriteCommandByte);
  outb(Port::Data, CommandByteValue::TranslationOn);
  WaitMilliseconds(CommandByteSettle_ms);
  ShowCommandByte();

  EnableInterrupts();
  return 0;
}

}  // namespace kbd
