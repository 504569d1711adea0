/*
 * Runs small programs on a simulated machine and compares the texts that describe it afterwards.
 * The programs take no machine argument; their kbd calls act on the machine whose Run called them.
 * StateText reports settings, waiting keys and virtual time, and ScreenText what is left on the
 * screen.
 */
#include "../pcsim/EndState.h"

#include "../../kbd/common/Hardware.h"

#include <gtest/gtest.h>

namespace host {
namespace {

int DoNothing() { return 0; }

int DisableInterruptsAndWait() {
  kbd::DisableInterrupts();
  kbd::WaitMilliseconds(1234);
  return 0;
}

int WriteLinesWithTrailingBlanks() {
  kbd::ConsoleWriteLine("");
  kbd::ConsoleWriteLine("first   ");
  // Split into two literals because b and e are hex digits and would otherwise extend the \x9A
  // escape.
  kbd::ConsoleWriteLine(
      "\x9A"
      "bersetzung");
  kbd::ConsoleWrite("open line  ");
  return 0;
}

TEST(StateText, DefaultMachineAtItsStart) {
  pcat::Machine machine;
  machine.Run(DoNothing);
  EXPECT_EQ(StateText(machine),
            "command byte: 45\n"
            "vector 9: F000:E987\n"
            "scan-code set: 2\n"
            "interrupts: enabled\n"
            "keyboard interface: enabled\n"
            "bios buffer:\n"
            "virtual time: 0 ms\n");
}

TEST(StateText, ShowsWaitingKeysInterruptFlagAndTime) {
  pcat::MachineConfig config;
  // Bit 4 of the command byte disables the keyboard interface: it is set in 15 and clear in the
  // default 45.
  config.controller.command_byte = 0x15;
  config.keyboard.scan_code_set = 1;
  config.typeahead = {0x1E61, 0x48E0};
  pcat::Machine machine(config);
  machine.Run(DisableInterruptsAndWait);
  EXPECT_EQ(StateText(machine),
            "command byte: 15\n"
            "vector 9: F000:E987\n"
            "scan-code set: 1\n"
            "interrupts: disabled\n"
            "keyboard interface: disabled\n"
            "bios buffer: 1E61 48E0\n"
            "virtual time: 1234 ms\n");
}

TEST(ScreenText, TrimsBlanksAndEmptyRowsAndConvertsCodePage437) {
  pcat::Machine machine;
  machine.Run(WriteLinesWithTrailingBlanks);
  // The blank first row stays because text follows it; blank rows after the last text go, and the
  // open line gains a line feed.
  EXPECT_EQ(ScreenText(machine.Screen()),
            "\n"
            "first\n"
            "\xC3\x9C"
            "bersetzung\n"
            "open line\n");
}

TEST(ScreenText, EmptyScreenIsNoText) {
  pcat::Machine machine;
  machine.Run(DoNothing);
  EXPECT_EQ(ScreenText(machine.Screen()), "");
}

}  // namespace
}  // namespace host
