// Polled access to the 8042 keyboard controller.
//
// References: IBM PC AT Technical Reference (keyboard controller); IBM AT
// 8042 firmware (ROM 1503033) disassembly.

#include "ControllerAccess.h"

#include "ByteText.h"
#include "Hardware.h"
#include "KeyboardPorts.h"
#include "LineText.h"

namespace kbd {

void SendControllerCommand(uint8_t command) {
  DisableInterrupts();
  // The command goes out at once: a controller still busy with an earlier
  // byte gets it all the same.
  outb(Port::Command, command);
  for (uint32_t reads = 0; reads < ControllerStatusReadLimit; ++reads) {
    if ((inb(Port::Status) & Status::InputBufferFull) == 0) {
      return;
    }
  }
  // The controller never took the command; the caller cannot tell.
}

uint8_t ReadKeyboardData() {
  while ((inb(Port::Status) & Status::OutputBufferFull) == 0) {
  }
  return inb(Port::Data);
}

void ShowCommandByte() {
  SendControllerCommand(ControllerCommand::ReadCommandByte);
  // The label reaches the screen together with the digits, once the answer
  // has been read.
  LineText<25> line;
  line.Append("command byte is %");
  line.Append(BinByte(ReadKeyboardData()).text);
  ConsoleWriteLine(line.Text());
}

}  // namespace kbd
