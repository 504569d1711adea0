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
  // byte gets it all the same. When the input buffer never empties, the
  // caller cannot tell.
  outb(Port::Command, command);
  PollStatus(Status::InputBufferFull, 0, ControllerStatusReadLimit);
}

uint8_t ReadKeyboardData() {
  PollStatus(Status::OutputBufferFull, Status::OutputBufferFull, 0);
  return inb(Port::Data);
}

bool ReadAnswer(uint8_t& answer) {
  const StatusPoll poll =
      PollStatusWithin(Status::OutputBufferFull, Status::OutputBufferFull, AnswerTimeout_ms);
  if ((poll.status & Status::OutputBufferFull) == 0) {
    return false;
  }
  answer = inb(Port::Data);
  return true;
}

bool AskController(uint8_t command, const char* name, uint8_t& answer) {
  SendControllerCommand(command);
  if (ReadAnswer(answer)) {
    return true;
  }
  LineText<48> line;
  line.Append(name);
  line.Append(": no answer to $");
  line.Append(HexByte(command).text);
  line.Append(" within 500 ms");
  ConsoleWriteLine(line.Text());
  return false;
}

void ShowCommandByte() {
  uint8_t command_byte = 0;
  if (!AskController(ControllerCommand::ReadCommandByte, "command byte", command_byte)) {
    return;
  }
  // The label reaches the screen together with the digits, once the answer
  // has been read.
  LineText<25> line;
  line.Append("command byte is %");
  line.Append(BinByte(command_byte).text);
  ConsoleWriteLine(line.Text());
}

}  // namespace kbd
