/*
 * Formats what is left of a machine after its run, reading it without changing it: one function
 * lists registers, vector, buffer and clock as labelled lines, the other prints the screen's rows.
 */
#include "EndState.h"

#include <cstdio>
#include <utility>

#include "../common/ConsoleText.h"

namespace host {

namespace {

std::string HexWord(uint16_t word) {
  // Four digits and the terminating null; a 16-bit value never needs more. Shorter values are
  // padded, so 45h gives "0045".
  char text[5];
  std::snprintf(text, sizeof text, "%04X", word);
  return text;
}

std::string HexByte(uint8_t byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

const char* EnabledText(bool enabled) { return enabled ? "enabled" : "disabled"; }

}  // namespace

std::string StateText(const pcat::Machine& machine) {
  const kbd::FarAddress vector = machine.Vector(9);
  std::string waiting_keys;
  // Each word brings its own leading blank, which is why the "bios buffer:" label below has none.
  // With no keys waiting the line ends at the colon.
  for (const uint16_t word : machine.BiosBuffer()) waiting_keys.append(" ").append(HexWord(word));
  const std::pair<const char*, std::string> lines[] = {
      {"command byte: ", HexByte(machine.CommandByte())},
      {"vector 9: ", HexWord(vector.segment).append(":").append(HexWord(vector.offset))},
      {"scan-code set: ", std::to_string(machine.ScanCodeSet())},
      {"interrupts: ", EnabledText(machine.InterruptsEnabled())},
      {"keyboard interface: ", EnabledText(machine.KeyboardInterfaceEnabled())},
      {"bios buffer:", waiting_keys},
      {"virtual time: ",
       std::to_string(machine.Now() / pcat::MicrosecondsPerMillisecond).append(" ms")},
  };
  std::string text;
  for (const auto& [name, value] : lines) text.append(name).append(value).append("\n");
  return text;
}

std::string ScreenText(const pcat::Console& screen) {
  std::string rows[pcat::Console::Rows];
  int used_rows = 0;
  for (int row = 0; row < pcat::Console::Rows; ++row) {
    // Row gives a cell never written as a blank and drops trailing blanks.
    std::string cells = screen.Row(row);
    // Remembers the last row with text, so empty rows above it survive. With text in rows 0 and 3
    // only, used_rows ends at 4 and rows 1 and 2 print as bare line feeds; a blank screen gives an
    // empty string.
    if (!cells.empty()) used_rows = row + 1;
    rows[row] = std::move(cells);
  }
  std::string text;
  for (int row = 0; row < used_rows; ++row) {
    text += ConsoleBytesToUtf8(rows[row]);
    text += '\n';
  }
  return text;
}

}  // namespace host
