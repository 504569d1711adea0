// Helpers shared by the host front ends' tests: compact texts of what the
// code under test decided, so a test compares one whole record.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "../pcsim/Script.h"
#include "../terminal/HeldKeys.h"
#include "../terminal/TerminalKeys.h"

namespace host::test {

inline std::string Hex(unsigned value, int digits) {
  char text[9];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// "Shift+A, press Up, attributes"
inline std::string EventsText(const std::vector<TerminalEvent>& events) {
  std::string text;
  for (const TerminalEvent& event : events) {
    if (!text.empty()) text += ", ";
    text += EventName(event);
  }
  return text;
}

// "press LShift, press A"
inline std::string ActionsText(const std::vector<KeyAction>& actions) {
  std::string text;
  for (const KeyAction& action : actions) {
    if (!text.empty()) text += ", ";
    text += KeyActionText(action);
  }
  return text;
}

// Everything a script set up, one line per part, defaults included:
//   keyboard present id=AB 83 set=2 leds=00
//   controller command-byte=45 silent=no busy=no self-test=55 interface-test=00 last-write=command
//   bios enhanced typeahead=1E61
//   at 250000 press A
inline std::string ScriptText(const Script& script) {
  const pcat::MachineConfig& machine = script.machine;
  std::string text = "keyboard ";
  text += machine.keyboard.present ? "present" : "absent";
  text += " id=";
  for (size_t index = 0; index < machine.keyboard.identification.size(); ++index) {
    if (index > 0) text += ' ';
    text += Hex(machine.keyboard.identification[index], 2);
  }
  text += " set=" + std::to_string(machine.keyboard.scan_code_set);
  text += " leds=" + Hex(machine.keyboard.leds, 2) + "\n";
  const pcat::ControllerConfig& controller = machine.controller;
  text += "controller command-byte=" + Hex(controller.command_byte, 2);
  text += std::string(" silent=") + (controller.silent ? "yes" : "no");
  text += std::string(" busy=") + (controller.busy ? "yes" : "no");
  const std::optional<uint8_t>& self_test = controller.self_test_answer;
  text += " self-test=" + (self_test ? Hex(*self_test, 2) : std::string("none"));
  text += " interface-test=" + Hex(controller.interface_test_answer, 2);
  text += std::string(" last-write=") +
          (controller.last_write == pcat::LastWrite::Data ? "data" : "command") + "\n";
  text += std::string("bios ") +
          (machine.bios == pcat::BiosKeyboardServices::Enhanced ? "enhanced" : "basic");
  text += " typeahead=";
  for (size_t index = 0; index < machine.typeahead.size(); ++index) {
    if (index > 0) text += ' ';
    text += Hex(machine.typeahead[index], 4);
  }
  text += "\n";
  for (const ScriptEvent& event : script.events) {
    text += "at " + std::to_string(event.at_us) + " ";
    switch (event.action) {
      case ScriptAction::Press:
        text += "press " + std::string(pcat::KeyName(event.key));
        break;
      case ScriptAction::Release:
        text += "release " + std::string(pcat::KeyName(event.key));
        break;
      case ScriptAction::Tap:
        text += "tap " + std::string(pcat::KeyName(event.key));
        break;
      case ScriptAction::Hold:
        text += "hold " + std::string(pcat::KeyName(event.key)) + " for " +
                std::to_string(event.hold_us);
        break;
      case ScriptAction::Send:
        text += "send";
        for (const uint8_t byte : event.bytes) text.append(" ").append(Hex(byte, 2));
        break;
    }
    text += "\n";
  }
  return text;
}

// The default machine's lines of ScriptText, events none.
inline const char* DefaultMachineText() {
  return "keyboard present id=AB 83 set=2 leds=00\n"
         "controller command-byte=45 silent=no busy=no self-test=55 interface-test=00 "
         "last-write=command\n"
         "bios enhanced typeahead=\n";
}

}  // namespace host::test
