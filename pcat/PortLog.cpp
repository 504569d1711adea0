// The port log: entries are kept as numbers and folded at record time, so a
// poll of 65536 status reads costs one entry and no text; text is made only
// when asked for. A long run keeps only its most recent entries, so the log
// stays bounded however long the run lasts.
#include "PortLog.h"

#include "IoMap.h"

#include <cinttypes>
#include <cstdio>

namespace pcat {

namespace {

bool SameAccess(const LogEntry& entry, LogKind kind, uint16_t port, uint16_t value) {
  return entry.kind == kind && entry.port == port && entry.value == value;
}

}  // namespace

void PortLog::Record(LogKind kind, uint16_t port, uint16_t value, Microseconds at_us,
                     uint64_t count) {
  if (capacity_ == 0) return;  // a log that keeps nothing
  if (!entries_.empty() && SameAccess(entries_.back(), kind, port, value)) {
    entries_.back().repeat += count;
    return;
  }
  if (entries_.size() == 2 * capacity_) {
    // One erase per capacity's worth of entries keeps recording cheap.
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(capacity_));
    dropped_ += capacity_;
  }
  entries_.push_back(LogEntry{kind, port, value, at_us, count});
}

std::string PortLog::DroppedLine() const {
  if (dropped_ == 0) return {};
  std::string line = "(";
  line += std::to_string(dropped_);
  line += " earlier entries not kept)\n";
  return line;
}

std::string EntryText(const LogEntry& entry) {
  char text[32];
  switch (entry.kind) {
    case LogKind::In:
      std::snprintf(text, sizeof text, "in %02X -> %02X", entry.port, entry.value);
      break;
    case LogKind::Out:
      if (entry.port == Port::InterruptCommand && entry.value == InterruptCommand::EndOfInterrupt)
        return "eoi";
      std::snprintf(text, sizeof text, "out %02X %02X", entry.port, entry.value);
      break;
    case LogKind::DisableInterrupts:
      return "cli";
    case LogKind::EnableInterrupts:
      return "sti";
    case LogKind::Interrupt:
      std::snprintf(text, sizeof text, "int %02X", entry.port);
      break;
    case LogKind::InterruptReturn:
      return "iret";
    case LogKind::SoftwareInterrupt:
      std::snprintf(text, sizeof text, "int %02X ax=%04X", entry.port, entry.value);
      break;
  }
  return text;
}

namespace {

std::string LineText(const LogEntry& entry) {
  std::string line = EntryText(entry);
  if (entry.repeat > 1) line += " x" + std::to_string(entry.repeat);
  return line;
}

}  // namespace

std::string PortLog::Text() const {
  std::string text = DroppedLine();
  for (const LogEntry& entry : entries_) {
    text += LineText(entry);
    text += '\n';
  }
  return text;
}

std::string PortLog::TimedText() const {
  std::string text = DroppedLine();
  for (const LogEntry& entry : entries_) {
    char time[32];
    std::snprintf(time, sizeof time, "%" PRId64 ".%03" PRId64 " ",
                  entry.at_us / MicrosecondsPerMillisecond,
                  entry.at_us % MicrosecondsPerMillisecond);
    text += time;
    text += LineText(entry);
    text += '\n';
  }
  return text;
}

uint64_t PortLog::ReadCount(uint16_t port) const {
  uint64_t count = 0;
  for (const LogEntry& entry : entries_) {
    if (entry.kind == LogKind::In && entry.port == port) count += entry.repeat;
  }
  return count;
}

uint64_t PortLog::WriteCount(uint16_t port) const {
  uint64_t count = 0;
  for (const LogEntry& entry : entries_) {
    if (entry.kind == LogKind::Out && entry.port == port) count += entry.repeat;
  }
  return count;
}

std::vector<uint8_t> PortLog::BytesWritten(uint16_t port) const {
  std::vector<uint8_t> bytes;
  for (const LogEntry& entry : entries_) {
    if (entry.kind != LogKind::Out || entry.port != port) continue;
    bytes.insert(bytes.end(), entry.repeat, static_cast<uint8_t>(entry.value));
  }
  return bytes;
}

}  // namespace pcat
