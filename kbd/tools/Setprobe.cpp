// Setprobe: selects scan-code set 1 and then set 2 on the keyboard, asks
// after each which set is in force, and prints every reply byte, one a line.
//
// Interrupts stay disabled from the start to the end, so each reply waits in
// the controller until ReadAnswer takes it. Each byte is sent only after the
// reply to the byte before has been read, or after 500 ms without one; a
// reply that did not come gets a line that names it in place of its own, and
// the sequence goes on, so that set 2 is selected at its end whatever
// happened before. Nothing is judged.

#include "../common/ByteText.h"
#include "../common/ControllerAccess.h"
#include "../common/Hardware.h"
#include "../common/KeyboardPorts.h"
#include "../common/LineText.h"
#include "Programs.h"

namespace kbd {

namespace {

// A byte for the keyboard, straight to port 0x60: no status check, no
// controller command; the controller passes it on.
void SendToKeyboard(uint8_t value) { outb(Port::Data, value); }

// Reads one byte, then writes it as a line of its own; without one within
// 500 ms, "no reply to $XX within 500 ms" or, for the set number that
// follows the reply to argument 00, "no set number after $00 within 500 ms".
void ShowReply(const char* missing, uint8_t sent) {
  uint8_t reply = 0;
  if (ReadAnswer(reply)) {
    ConsoleWriteLine(HexByte(reply).text);
    return;
  }
  LineText<44> line;
  line.Append(missing);
  line.Append(" $");
  line.Append(HexByte(sent).text);
  line.Append(" within 500 ms");
  ConsoleWriteLine(line.Text());
}

// Sends a byte and shows the reply to it.
void SendAndShowReply(uint8_t value) {
  SendToKeyboard(value);
  ShowReply("no reply to", value);
}

void SelectSet(uint8_t set) {
  SendAndShowReply(KeyboardCommand::SelectScanCodeSet);
  SendAndShowReply(set);
  ConsoleWriteLine("");
}

// Argument 0 is answered by one byte more, the number of the set in force,
// which is read with nothing sent before it.
void ReportSet() {
  SendAndShowReply(KeyboardCommand::SelectScanCodeSet);
  SendAndShowReply(ScanCodeSetArgument::ReportCurrent);
  ShowReply("no set number after", ScanCodeSetArgument::ReportCurrent);
  ConsoleWriteLine("");
}

}  // namespace

int SetprobeMain() {
  DisableInterrupts();
  SelectSet(ScanCodeSetArgument::Set1);
  ReportSet();
  SelectSet(ScanCodeSetArgument::Set2);
  ReportSet();
  EnableInterrupts();
  return 0;
}

}  // namespace kbd
