// A compact record of what crossed the processor's side of the machine:
// every port access (by a program or a BIOS handler), CLI/STI, each hardware
// interrupt taken and its return, and each software interrupt. Tests compare
// it with a literal; the scripted runner writes it as its trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Clock.h"

namespace pcat {

enum class LogKind : uint8_t {
  In,                 // "in 64 -> 1C"
  Out,                // "out 64 20"; "eoi" for 0x20 written to port 0x20
  DisableInterrupts,  // "cli"
  EnableInterrupts,   // "sti"
  Interrupt,          // "int 09": a hardware interrupt taken through vector 9
  InterruptReturn,    // "iret", the end of a hardware interrupt
  SoftwareInterrupt,  // "int 16 ax=0500" (one line; its return is not logged)
};

struct LogEntry {
  LogKind kind;
  uint16_t port = 0;       // In, Out; vector number for the interrupt kinds
  uint16_t value = 0;      // the byte moved; AX for SoftwareInterrupt
  Microseconds at_us = 0;  // virtual time of the first of the run
  // Consecutive identical entries folded into one: 64 bits, as a status
  // poll of a run under the longest time limit makes far more than 2^32
  // reads (one a microsecond: 2^32 of them in 72 minutes).
  uint64_t repeat = 1;
};

class PortLog {
 public:
  // How many entries are kept at least: a long run (a monitor left running
  // under a held key) would otherwise fill the host's memory.
  static constexpr size_t DefaultCapacity = size_t{1} << 18;

  // A capacity of 0 keeps nothing: Record does nothing at all.
  explicit PortLog(size_t capacity = DefaultCapacity) : capacity_(capacity) {}

  // count identical accesses, the first at at_us, one after the other.
  void Record(LogKind kind, uint16_t port, uint16_t value, Microseconds at_us, uint64_t count = 1);
  // The entries kept: all of them, or once more than twice the capacity
  // have been recorded, the most recent ones (at least the capacity).
  const std::vector<LogEntry>& Entries() const { return entries_; }
  // How many of the earliest entries are no longer kept.
  uint64_t EntriesDropped() const { return dropped_; }
  // One line per entry, "\n" after each; a folded run ends in " xN". When
  // early entries were dropped, a first line says how many.
  std::string Text() const;
  // With the virtual time in ms before each line, for traces: "12.345 in 64 -> 1C".
  std::string TimedText() const;
  // How many reads of this port among the entries kept (counting folded
  // repeats).
  uint64_t ReadCount(uint16_t port) const;
  // How many writes of this port.
  uint64_t WriteCount(uint16_t port) const;
  // The bytes written to a port, in order.
  std::vector<uint8_t> BytesWritten(uint16_t port) const;
  void Clear() {
    entries_.clear();
    dropped_ = 0;
  }

 private:
  std::string DroppedLine() const;
  size_t capacity_;
  std::vector<LogEntry> entries_;
  uint64_t dropped_ = 0;
};

// One entry as its text line, without the repeat count.
std::string EntryText(const LogEntry& entry);

}  // namespace pcat
