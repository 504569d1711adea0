// Helpers for the tests that run programs on the simulated PC/AT: transcript
// builders, a console recorder, the verdict on a run, readers of the port
// log and a watch on one interrupt vector.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "pcat/Machine.h"

namespace pcat::test {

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

// ---- Console -------------------------------------------------------------------

// Records each write statement of the console as its bytes (CR LF included
// where it ended a line), and each clearing of the screen as "<clear>".
class ConsoleRecorder : public ConsoleObserver {
 public:
  void Written(std::string_view text) override { events.emplace_back(text); }
  void Cleared() override { events.emplace_back("<clear>"); }
  std::vector<std::string> events;
};

// ---- Runs --------------------------------------------------------------------

inline ::testing::AssertionResult ExitedWithZero(const RunResult& result) {
  if (result.reason == StopReason::Exited && result.exit_status == 0) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "run stopped with reason " << static_cast<int>(result.reason) << ", status "
         << result.exit_status << ": " << result.message;
}

// ---- Port log ----------------------------------------------------------------

// The log's text lines, one entry each.
inline std::vector<std::string> LogLines(const PortLog& log) {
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
inline std::vector<LogEntry> ProgramEntries(const PortLog& log) {
  std::vector<LogEntry> entries;
  int handler_depth = 0;
  for (const LogEntry& entry : log.Entries()) {
    if (entry.kind == LogKind::Interrupt) {
      ++handler_depth;
    } else if (entry.kind == LogKind::InterruptReturn) {
      --handler_depth;
    } else if (handler_depth == 0) {
      entries.push_back(entry);
    }
  }
  return entries;
}

// Entries as text lines, repeats folded as in PortLog::Text().
inline std::string EntriesText(const std::vector<LogEntry>& entries) {
  std::string text;
  for (const LogEntry& entry : entries) {
    text += EntryText(entry);
    if (entry.repeat > 1) text += " x" + std::to_string(entry.repeat);
    text += '\n';
  }
  return text;
}

// Accesses to the controller's ports 0x60 and 0x64 only, in order.
inline std::vector<LogEntry> ControllerAccesses(const std::vector<LogEntry>& entries) {
  std::vector<LogEntry> accesses;
  for (const LogEntry& entry : entries) {
    const bool port_access = entry.kind == LogKind::In || entry.kind == LogKind::Out;
    if (port_access && (entry.port == 0x60 || entry.port == 0x64)) accesses.push_back(entry);
  }
  return accesses;
}

// Virtual time from the first entry whose text is `from` to the next entry
// after it whose text begins with `to`; -1 when there is no such pair.
inline Microseconds TimeBetween(const std::vector<LogEntry>& entries, std::string_view from,
                                std::string_view to) {
  Microseconds from_us = -1;
  for (const LogEntry& entry : entries) {
    const std::string text = EntryText(entry);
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
inline std::string ControllerOutline(const std::vector<LogEntry>& entries) {
  std::string text;
  std::string previous;
  for (const LogEntry& entry : entries) {
    const bool port_access = entry.kind == LogKind::In || entry.kind == LogKind::Out;
    const bool flag =
        entry.kind == LogKind::DisableInterrupts || entry.kind == LogKind::EnableInterrupts;
    if (!flag && !(port_access && (entry.port == 0x60 || entry.port == 0x64))) continue;
    const bool status_read = entry.kind == LogKind::In && entry.port == 0x64;
    const std::string line = status_read ? "in 64" : EntryText(entry);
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
  VectorWatch(Machine& machine, uint8_t number) : machine_(machine), number_(number) { Sample(); }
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
      if (it->address.segment == address.segment && it->address.offset == address.offset)
        return it->at_us;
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

  Machine& machine_;
  uint8_t number_;
};

// Virtual time of the first entry at or after `from_us` whose text is `text`;
// -1 when there is none.
inline Microseconds FirstAt(const std::vector<LogEntry>& entries, std::string_view text,
                            Microseconds from_us = 0) {
  for (const LogEntry& entry : entries) {
    if (entry.at_us >= from_us && EntryText(entry) == text) return entry.at_us;
  }
  return -1;
}

}  // namespace pcat::test
