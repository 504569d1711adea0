// Setprobe: selects scan-code set 1 and then set 2 on the keyboard, asks
// after each which set is in force, and prints every reply byte, one a line.
//
// Interrupts stay disabled from the start to the end, so each reply waits in
// the controller until ReadKeyboardData takes it. Each byte is sent only
// after the reply to the byte before has been read; nothing is judged.

#include "../common/ByteText.h"
#include "../common/ControllerAccess.h"
#include "../common/Hardware.h"
#include "../common/KeyboardPorts.h"
#include "Programs.h"

namespace kbd {

namespace {

// A byte for the keyboard, straight to port 0x60: no status check, no
// controller command; the controller passes it on.
void SendToKeyboard(uint8_t value) { outb(Port::Data, value); }

// Reads one byte, then writes it as a line of its own.
void ShowReply() { ConsoleWriteLine(HexByte(ReadKeyboardData()).text); }

void SelectSet(uint8_t set) {
  SendToKeyboard(KeyboardCommand::SelectScanCodeSet);
  ShowReply();
  SendToKeyboard(set);
  ShowReply();
  ConsoleWriteLine("");
}

// Argument 0 is answered by one byte more, the number of the set in force,
// which is read with nothing sent before it.
void ReportSet() {
  SendToKeyboard(KeyboardCommand::SelectScanCodeSet);
  ShowReply();
  SendToKeyboard(ScanCodeSetArgument::ReportCurrent);
  ShowReply();
  ShowReply();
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
