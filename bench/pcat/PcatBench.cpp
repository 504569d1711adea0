// pcat_bench: how much faster than real time the simulated PC/AT runs a
// keyboard-capture workload.
//
// The program on the machine installs a handler of its own on vector 9 (it
// reads port 0x60, acknowledges on port 0x61 and sends the EOI, as an
// XT-style capture handler does) and then waits in steps of one millisecond
// for ten minutes of virtual time. The scenario presses one of four keys
// every 50 ms and releases it 100 ms later, so every step of the main loop
// is a hardware call and about 24000 bytes arrive by interrupt. Prints the
// virtual time, the real time, their ratio (goal: at least 1000) and what
// the handler saw.
//
// A second run measures the hottest path on its own: a program with
// interrupts disabled polls the status port for ten seconds of virtual time
// (ten million reads, one per microsecond) until a key's byte arrives.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "kbd/common/Hardware.h"
#include "kbd/common/KeyboardPorts.h"
#include "pcat/Machine.h"

namespace {

constexpr int RunTime_ms = 10 * 60 * 1000;
constexpr pcat::Microseconds KeyInterval_us = 50 * pcat::MicrosecondsPerMillisecond;
// Keys pressed in turn; each is down for 100 ms, so four of them keep every
// press a new keystroke.
constexpr std::array<pcat::Key, 4> Keys = {pcat::Key::A, pcat::Key::S, pcat::Key::D, pcat::Key::F};
constexpr double RatioGoal = 1000.0;
// When the key ends the status poll.
constexpr pcat::Microseconds PollKeyAt_us = 10 * pcat::MicrosecondsPerSecond;

using kbd::InterruptCommand::EndOfInterrupt;
using kbd::Status::OutputBufferFull;
using kbd::SystemControl::KeyboardAcknowledge;
namespace Port = kbd::Port;
namespace VectorTable = kbd::VectorTable;

// Vector 9's entry in the vector table.
constexpr uint16_t Vector9Offset =
    kbd::InterruptVector::Keyboard * VectorTable::EntrySize + VectorTable::OffsetWord;
constexpr uint16_t Vector9Segment =
    kbd::InterruptVector::Keyboard * VectorTable::EntrySize + VectorTable::SegmentWord;

uint32_t bytes_captured = 0;  // bytes the handler read
uint8_t last_byte = 0;        // the most recent of them

void CaptureHandler() {
  last_byte = kbd::inb(Port::Data);
  ++bytes_captured;
  const uint8_t port_b = kbd::inb(Port::SystemControl);
  kbd::outb(Port::SystemControl, static_cast<uint8_t>(port_b | KeyboardAcknowledge));
  kbd::outb(Port::SystemControl, static_cast<uint8_t>(port_b & ~KeyboardAcknowledge));
  kbd::outb(Port::InterruptCommand, EndOfInterrupt);
}

int CaptureProgram() {
  const uint16_t old_offset = kbd::ReadMemoryWord(VectorTable::Segment, Vector9Offset);
  const uint16_t old_segment = kbd::ReadMemoryWord(VectorTable::Segment, Vector9Segment);
  const kbd::FarAddress handler = kbd::HandlerAddress(CaptureHandler);
  kbd::DisableInterrupts();
  kbd::WriteMemoryWord(VectorTable::Segment, Vector9Offset, handler.offset);
  kbd::WriteMemoryWord(VectorTable::Segment, Vector9Segment, handler.segment);
  kbd::EnableInterrupts();
  for (int elapsed_ms = 0; elapsed_ms < RunTime_ms; ++elapsed_ms) kbd::WaitMilliseconds(1);
  kbd::DisableInterrupts();
  kbd::WriteMemoryWord(VectorTable::Segment, Vector9Offset, old_offset);
  kbd::WriteMemoryWord(VectorTable::Segment, Vector9Segment, old_segment);
  kbd::EnableInterrupts();
  return 0;
}

int StatusPollProgram() {
  kbd::DisableInterrupts();
  while ((kbd::inb(Port::Status) & OutputBufferFull) == 0) {
  }
  last_byte = kbd::inb(Port::Data);
  return 0;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ten million status reads; returns nonzero when the run did not exit.
int MeasureStatusPoll() {
  pcat::Machine machine;
  machine.TapAt(PollKeyAt_us, pcat::Key::A);
  const auto start = std::chrono::steady_clock::now();
  const pcat::RunResult result = machine.Run(StatusPollProgram);
  const double real_s = SecondsSince(start);
  const uint64_t reads = machine.Log().ReadCount(Port::Status);
  std::printf("status poll:      %llu reads of port 64 in %.3f s real, %.1f million per second\n",
              static_cast<unsigned long long>(reads), real_s, reads / real_s / 1e6);
  return result.reason == pcat::StopReason::Exited ? 0 : 1;
}

}  // namespace

int main() {
  pcat::Machine machine;
  const pcat::Microseconds run_time_us = RunTime_ms * pcat::MicrosecondsPerMillisecond;
  int keystrokes = 0;
  for (pcat::Microseconds at_us = 0; at_us < run_time_us; at_us += KeyInterval_us) {
    machine.TapAt(at_us, Keys[static_cast<size_t>(keystrokes) % Keys.size()]);
    ++keystrokes;
  }

  const auto start = std::chrono::steady_clock::now();
  const pcat::RunResult result = machine.Run(CaptureProgram);
  const double real_s = SecondsSince(start);

  const double virtual_s = static_cast<double>(machine.Now()) / pcat::MicrosecondsPerSecond;
  std::printf("virtual time:     %.3f s\n", virtual_s);
  std::printf("real time:        %.3f s\n", real_s);
  std::printf("ratio:            %.0fx  (goal: at least %.0fx)\n", virtual_s / real_s, RatioGoal);
  std::printf("keystrokes:       %d, bytes captured %u (last %02X)\n", keystrokes, bytes_captured,
              last_byte);
  std::printf("port log entries: %zu\n", machine.Log().Entries().size());
  if (result.reason != pcat::StopReason::Exited) {
    std::printf("run did not exit: %s\n", result.message.c_str());
    return 1;
  }
  return MeasureStatusPoll();
}
