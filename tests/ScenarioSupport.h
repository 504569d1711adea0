// Helpers shared by the tests that run the keyboard kit on the simulated
// PC/AT: machines that each set up one situation or fault, transcript
// builders, and readers of the port log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "pcat/Machine.h"

namespace scenario {

using pcat::Microseconds;

constexpr Microseconds Milliseconds(int64_t count_ms) {
  return count_ms * pcat::MicrosecondsPerMillisecond;
}

// ---- Machines ----------------------------------------------------------------

// The default PC/AT: MF2 keyboard in set 2 with ID AB 83, command byte 0x45,
// enhanced BIOS, empty keyboard buffer.
inline pcat::MachineConfig StandardMachine() { return {}; }

inline pcat::MachineConfig WithCommandByte(uint8_t command_byte) {
  pcat::MachineConfig config;
  config.controller.command_byte = command_byte;
  return config;
}

// Command byte 0x05: keyboard bytes reach port 0x60 exactly as sent.
inline pcat::MachineConfig TranslationOff() { return WithCommandByte(0x05); }

// A controller whose input buffer never empties: it never takes a byte.
inline pcat::MachineConfig ControllerNeverTakesBytes() {
  pcat::MachineConfig config;
  config.controller.busy = true;
  return config;
}

// A controller that takes every command and never answers one.
inline pcat::MachineConfig ControllerNeverAnswers() {
  pcat::MachineConfig config;
  config.controller.silent = true;
  return config;
}

inline pcat::MachineConfig SelfTestWithoutAnswer() {
  pcat::MachineConfig config;
  config.controller.self_test_answer = std::nullopt;
  return config;
}

inline pcat::MachineConfig KeyboardAbsent() {
  pcat::MachineConfig config;
  config.keyboard.present = false;
  return config;
}

// A keyboard that answers read-ID with FA and then these bytes.
inline pcat::MachineConfig KeyboardWithId(std::vector<uint8_t> identification) {
  pcat::MachineConfig config;
  config.keyboard.identification = std::move(identification);
  return config;
}

// A BIOS without the enhanced keyboard functions 05h, 10h and 11h.
inline pcat::MachineConfig BasicBios() {
  pcat::MachineConfig config;
  config.bios = pcat::BiosKeyboardServices::Basic;
  return config;
}

inline pcat::MachineConfig WithTypeahead(std::vector<uint16_t> key_words,
                                         pcat::BiosKeyboardServices bios = pcat::BiosKeyboardServices::Enhanced) {
  pcat::MachineConfig config;
  config.bios = bios;
  config.typeahead = std::move(key_words);
  return config;
}

// The same machine, declaring a hang after 0.5 s without any change instead
// of 5 s: still far above the 65.5 ms of a bounded status poll, and ten
// times fewer simulated status reads in a test that expects the hang.
inline pcat::MachineConfig WithQuickHangDetection(pcat::MachineConfig config) {
  config.quiet_time_before_hang_us = Milliseconds(500);
  return config;
}

// ---- Texts -------------------------------------------------------------------

// Each line followed by CR LF, as the console receives ended lines.
inline std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

inline std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// "FA AB 83" for a message naming a table row.
inline std::string HexBytes(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += Hex(byte);
  }
  return text;
}

// ---- Console -------------------------------------------------------------------

// Records each write statement of the console as its bytes (CR LF included
// where it ended a line), and each clearing of the screen as "<clear>".
class ConsoleRecorder : public pcat::ConsoleObserver {
 public:
  void Written(std::string_view text) override { events.emplace_back(text); }
  void Cleared() override { events.emplace_back("<clear>"); }
  std::vector<std::string> events;
};

// ---- Runs --------------------------------------------------------------------

inline ::testing::AssertionResult ExitedWithZero(const pcat::RunResult& result) {
  if (result.reason == pcat::StopReason::Exited && result.exit_status == 0) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "run stopped with reason " << static_cast<int>(result.reason) << ", status "
         << result.exit_status << ": " << result.message;
}

// ---- Port log ----------------------------------------------------------------

// The log's text lines, one entry each.
inline std::vector<std::string> LogLines(const pcat::PortLog& log) {
  std::vector<std::string> lines;
  std::string text = log.Text();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The log entries that the program made itself, outside hardware interrupt
// handlers: everything between an "int 09" and its "iret" is left out.
inline std::vector<pcat::LogEntry> ProgramEntries(const pcat::PortLog& log) {
  std::vector<pcat::LogEntry> entries;
  int handler_depth = 0;
  for (const pcat::LogEntry& entry : log.Entries()) {
    if (entry.kind == pcat::LogKind::Interrupt) {
      ++handler_depth;
    } else if (entry.kind == pcat::LogKind::InterruptReturn) {
      --handler_depth;
    } else if (handler_depth == 0) {
      entries.push_back(entry);
    }
  }
  return entries;
}

// Entries as text lines, repeats folded as in PortLog::Text().
inline std::string EntriesText(const std::vector<pcat::LogEntry>& entries) {
  std::string text;
  for (const pcat::LogEntry& entry : entries) {
    text += pcat::EntryText(entry);
    if (entry.repeat > 1) text += " x" + std::to_string(entry.repeat);
    text += '\n';
  }
  return text;
}

// Accesses to the controller's ports 0x60 and 0x64 only, in order.
inline std::vector<pcat::LogEntry> ControllerAccesses(const std::vector<pcat::LogEntry>& entries) {
  std::vector<pcat::LogEntry> accesses;
  for (const pcat::LogEntry& entry : entries) {
    const bool port_access = entry.kind == pcat::LogKind::In || entry.kind == pcat::LogKind::Out;
    if (port_access && (entry.port == 0x60 || entry.port == 0x64)) accesses.push_back(entry);
  }
  return accesses;
}

// Virtual time from the first entry whose text is `from` to the next entry
// after it whose text begins with `to`; -1 when there is no such pair.
inline Microseconds TimeBetween(const std::vector<pcat::LogEntry>& entries, std::string_view from,
                                std::string_view to) {
  Microseconds from_us = -1;
  for (const pcat::LogEntry& entry : entries) {
    const std::string text = pcat::EntryText(entry);
    if (from_us < 0) {
      if (text == from) from_us = entry.at_us;
    } else if (text.rfind(to, 0) == 0) {
      return entry.at_us - from_us;
    }
  }
  return -1;
}

// The program's accesses to ports 0x60 and 0x64 and its CLI/STI, one line
// each, with every run of status reads folded into one "in 64" line whatever
// values it read: the order of what the program sent and took, independent
// of how long each poll lasted.
inline std::string ControllerOutline(const std::vector<pcat::LogEntry>& entries) {
  std::string text;
  std::string previous;
  for (const pcat::LogEntry& entry : entries) {
    const bool port_access = entry.kind == pcat::LogKind::In || entry.kind == pcat::LogKind::Out;
    const bool flag = entry.kind == pcat::LogKind::DisableInterrupts || entry.kind == pcat::LogKind::EnableInterrupts;
    if (!flag && !(port_access && (entry.port == 0x60 || entry.port == 0x64))) continue;
    const bool status_read = entry.kind == pcat::LogKind::In && entry.port == 0x64;
    const std::string line = status_read ? "in 64" : pcat::EntryText(entry);
    if (status_read && previous == line) continue;
    text += line + '\n';
    previous = line;
  }
  return text;
}

// ---- Vector table ------------------------------------------------------------

// One state of an interrupt vector entry, as seen between two bus cycles.
struct VectorState {
  kbd::FarAddress address;
  bool interrupts_enabled;
  Microseconds at_us;
};

// "2000:0100 IF=0" for a message or a literal.
inline std::string StateText(const VectorState& state) {
  char text[24];
  std::snprintf(text, sizeof text, "%04X:%04X IF=%d", state.address.segment, state.address.offset,
                state.interrupts_enabled ? 1 : 0);
  return text;
}

// Samples one vector's entry after every microsecond of virtual time and
// keeps each state that differs from the one before, so that a test sees in
// which order the two words changed and whether interrupts were enabled
// while the entry held half an address. Its event never ends, so a machine
// watched this way is never declared hung: use it in runs that end.
class VectorWatch {
 public:
  VectorWatch(pcat::Machine& machine, uint8_t number) : machine_(machine), number_(number) { Sample(); }
  VectorWatch(const VectorWatch&) = delete;
  VectorWatch& operator=(const VectorWatch&) = delete;

  std::vector<VectorState> states;

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const VectorState& state : states) texts.push_back(StateText(state));
    return texts;
  }

  // When the entry last came to hold this address; -1 if it never did.
  Microseconds LastBecame(kbd::FarAddress address) const {
    for (auto it = states.rbegin(); it != states.rend(); ++it) {
      if (it->address.segment == address.segment && it->address.offset == address.offset) return it->at_us;
    }
    return -1;
  }

 private:
  void Sample() {
    const kbd::FarAddress address = machine_.Vector(number_);
    if (states.empty() || address.segment != states.back().address.segment ||
        address.offset != states.back().address.offset) {
      states.push_back({address, machine_.InterruptsEnabled(), machine_.Now()});
    }
    machine_.CallAt(machine_.Now() + 1, [this] { Sample(); });
  }

  pcat::Machine& machine_;
  uint8_t number_;
};

// Virtual time of the first entry at or after `from_us` whose text is `text`;
// -1 when there is none.
inline Microseconds FirstAt(const std::vector<pcat::LogEntry>& entries, std::string_view text,
                            Microseconds from_us = 0) {
  for (const pcat::LogEntry& entry : entries) {
    if (entry.at_us >= from_us && pcat::EntryText(entry) == text) return entry.at_us;
  }
  return -1;
}

}  // namespace scenario
