#include "WebSession.h"

#include <cstdio>

#include "../common/ConsoleText.h"
#include "../common/ProgramTable.h"
#include "../common/RunOutcome.h"
#include "../pcsim/Script.h"
#include "WebInput.h"

namespace host {

namespace {

// The input source is asked once a millisecond of virtual time: keys reach
// the keyboard at most that late, and a program polling the status port
// pays one poll for a thousand reads.
constexpr pcat::Microseconds InputPollInterval_us = 1000;
// Port-log entries kept for the traffic picture, which takes them as they
// come; none when the picture is off.
constexpr size_t TrafficLogCapacity = 4096;

void AppendLine(std::string& update, const char* format, long long time_us, unsigned first,
                unsigned second = 0) {
  char line[64];
  std::snprintf(line, sizeof line, format, time_us, first, second);
  update += line;
}

}  // namespace

void ScreenChanges::Collect(const pcat::Console& screen, std::string& update) {
  for (int row = 0; row < pcat::Console::Rows; ++row) {
    // Code page 437 to UTF-8 is one to one: the bytes tell whether the text
    // changed, and only a changed row is converted.
    std::string cells = screen.Row(row);
    if (sent_ && cells == rows_[row]) continue;
    update += "R " + std::to_string(row) + " " + ConsoleBytesToUtf8(cells) + "\n";
    rows_[row] = std::move(cells);
  }
  sent_ = true;
  if (screen.CursorRow() != cursor_row_ || screen.CursorColumn() != cursor_column_) {
    cursor_row_ = screen.CursorRow();
    cursor_column_ = screen.CursorColumn();
    update += "C " + std::to_string(cursor_row_) + " " + std::to_string(cursor_column_) + "\n";
  }
}

void TrafficChanges::ByteFromKeyboard(pcat::Microseconds at_us, uint8_t byte) {
  AppendLine(wires_, "K %lld %02X\n", at_us, byte);
}

void TrafficChanges::ByteToKeyboard(pcat::Microseconds at_us, uint8_t byte, bool taken) {
  AppendLine(wires_, "H %lld %02X %u\n", at_us, byte, taken ? 1 : 0);
}

void TrafficChanges::ClockLineChanged(pcat::Microseconds at_us, pcat::ClockLine line) {
  AppendLine(wires_, "L %lld %u\n", at_us, line == pcat::ClockLine::Inhibited ? 1 : 0);
}

void TrafficChanges::Irq1Changed(pcat::Microseconds at_us, bool raised) {
  AppendLine(wires_, "I %lld %u\n", at_us, raised ? 1 : 0);
}

bool TrafficChanges::Collect(const pcat::PortLog& log, std::string& update) {
  bool news = !wires_.empty();
  update += wires_;
  wires_.clear();
  const std::vector<pcat::LogEntry>& entries = log.Entries();
  const uint64_t first_kept = log.EntriesDropped();
  const uint64_t end = first_kept + entries.size();
  // The last entry sent may have folded more repeats since: it goes again.
  uint64_t index = next_entry_;
  if (index > first_kept && index <= end &&
      entries[index - 1 - first_kept].repeat != last_repeat_) {
    --index;
  }
  if (index < first_kept) index = first_kept;
  if (end - index > MaxEntriesPerUpdate) index = end - MaxEntriesPerUpdate;
  if (end > next_entry_) news = true;
  for (; index < end; ++index) {
    const pcat::LogEntry& entry = entries[index - first_kept];
    update += "P " + std::to_string(index) + " " + std::to_string(entry.at_us) + " " +
              std::to_string(entry.repeat) + " " + pcat::EntryText(entry) + "\n";
    last_repeat_ = entry.repeat;
  }
  next_entry_ = end;
  return news;
}

int RunOnPage(const WebRunRequest& request, Page& page) {
  const pcat::ProgramMain program = FindProgram(request.program);
  if (program == nullptr) {
    page.Show("E " + std::to_string(ExitStatus::BadUsage) + " " +
              UnknownProgramMessage(request.program) + "\n");
    return ExitStatus::BadUsage;
  }
  ScriptParse parse = ParseScript(request.setup, pcat::NoTimeLimit);
  if (!parse.script) {
    page.Show("E " + std::to_string(ExitStatus::BadUsage) + " setup line " +
              std::to_string(parse.error.line) + ": " + parse.error.message + "\n");
    return ExitStatus::BadUsage;
  }
  Script& script = *parse.script;
  script.machine.time_limit_us = pcat::NoTimeLimit;
  script.machine.input_poll_interval_us = InputPollInterval_us;
  script.machine.port_log_capacity = request.traffic ? TrafficLogCapacity : 0;
  script.machine.transcript_capacity = 0;  // the page shows the screen only

  pcat::Machine machine(script.machine);
  ScheduleEvents(script, machine);
  ScreenChanges screen;
  TrafficChanges traffic;
  WebInput* input_source = nullptr;
  auto send_changes = [&] {
    std::string update;
    screen.Collect(machine.Screen(), update);
    if (input_source != nullptr) input_source->TakeKeyLines(update);
    // A poll's folded count that only grew is no change worth frame turns.
    bool changed = !update.empty();
    if (request.traffic && traffic.Collect(machine.Log(), update)) changed = true;
    update += "T " + std::to_string(machine.Now()) + "\n";
    page.Show(update);
    return changed;
  };
  WebInput input(page, send_changes);
  input_source = &input;
  machine.SetInputSource(&input);
  if (request.traffic) machine.SetTrafficObserver(&traffic);
  int status = 0;
  std::string message;
  try {
    const pcat::RunResult result = machine.Run(program, request.arguments);
    status = ExitStatusOf(result);
    message = OutcomeMessage(result, request.program.c_str());
  } catch (const RunStopped&) {
    status = StoppedStatus;
    message = "stopped";
  }
  machine.SetInputSource(nullptr);
  machine.SetTrafficObserver(nullptr);
  send_changes();
  while (!message.empty() && message.back() == '\n') message.pop_back();
  page.Show("E " + std::to_string(status) + (message.empty() ? "" : " " + message) + "\n");
  return status;
}

}  // namespace host
