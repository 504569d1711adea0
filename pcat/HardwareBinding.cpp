// The keyboard kit's hardware-access interface (kbd/common/Hardware.h)
// implemented on the simulated PC/AT whose program is running.
//
// Every function is one hardware call: it begins and ends at a point where
// the processor could take a pending IRQ1, and the machine polls its input
// source at the start. Between the two the operation itself runs on the
// machine. A status poll is one such call per read, which the machine makes
// itself. A hung or crashed run unwinds out of here to Machine::Run.
#include <stdexcept>
#include <string>
#include <type_traits>

#include "../kbd/common/Hardware.h"
#include "../kbd/common/KeyboardPorts.h"
#include "ProcessorSide.h"

namespace kbd {

namespace {

pcat::ProcessorSide& RunningMachine() {
  pcat::ProcessorSide* machine = pcat::ProcessorSide::Current();
  if (machine == nullptr) {
    throw std::logic_error("kbd:: hardware call with no program running on a simulated PC/AT");
  }
  return *machine;
}

// Runs one operation as a hardware call of the program.
template <typename Operation>
auto HardwareCall(Operation operation) {
  pcat::ProcessorSide& machine = RunningMachine();
  machine.BeginHardwareCall(pcat::ProgramCall::Other);
  if constexpr (std::is_void_v<decltype(operation(machine))>) {
    operation(machine);
    machine.EndHardwareCall();
  } else {
    auto result = operation(machine);
    machine.EndHardwareCall();
    return result;
  }
}

}  // namespace

// A status read is a poll of one read, which takes the machine's quick way
// when nothing but the clock can change.
uint8_t inb(uint16_t port) {
  if (port == Port::Status) return RunningMachine().PollStatus(0, 0, 1, 0).status;
  return HardwareCall([port](pcat::ProcessorSide& machine) { return machine.In(port); });
}

// Each read of a poll is a hardware call of its own, made by the machine.
StatusPoll PollStatus(uint8_t mask, uint8_t match, uint32_t max_reads) {
  return RunningMachine().PollStatus(mask, match, max_reads, 0);
}

StatusPoll PollStatusWithin(uint8_t mask, uint8_t match, uint16_t bound_ms) {
  const pcat::Microseconds within_us = bound_ms * pcat::MicrosecondsPerMillisecond;
  // A bound of 0 ms is one read, as the loop it stands for makes at least one.
  return RunningMachine().PollStatus(mask, match, within_us == 0 ? 1 : 0, within_us);
}

void outb(uint16_t port, uint8_t value) {
  HardwareCall([port, value](pcat::ProcessorSide& machine) { machine.Out(port, value); });
}

void DisableInterrupts() {
  HardwareCall([](pcat::ProcessorSide& machine) { machine.DisableInterrupts(); });
}

void EnableInterrupts() {
  HardwareCall([](pcat::ProcessorSide& machine) { machine.EnableInterrupts(); });
}

uint16_t ReadMemoryWord(uint16_t segment, uint16_t offset) {
  return HardwareCall([segment, offset](pcat::ProcessorSide& machine) {
    return machine.ReadMemoryWord(segment, offset);
  });
}

void WriteMemoryWord(uint16_t segment, uint16_t offset, uint16_t value) {
  HardwareCall([segment, offset, value](pcat::ProcessorSide& machine) {
    machine.WriteMemoryWord(segment, offset, value);
  });
}

FarAddress HandlerAddress(InterruptHandler handler) {
  return HardwareCall(
      [handler](pcat::ProcessorSide& machine) { return machine.RegisterHandler(handler); });
}

void CallInterrupt(uint8_t number, Registers& registers) {
  HardwareCall([number, &registers](pcat::ProcessorSide& machine) {
    machine.SoftwareInterrupt(number, registers);
  });
}

void ConsoleWrite(const char* text) {
  HardwareCall([text](pcat::ProcessorSide& machine) { machine.ConsoleWrite(text); });
}

void ConsoleWriteLine(const char* text) {
  HardwareCall(
      [text](pcat::ProcessorSide& machine) { machine.ConsoleWrite(std::string(text) + "\r\n"); });
}

void ConsoleClearScreen() {
  HardwareCall([](pcat::ProcessorSide& machine) { machine.ConsoleClear(); });
}

bool ConsoleKeyWaiting() {
  return HardwareCall([](pcat::ProcessorSide& machine) { return machine.ConsoleKeyWaiting(); });
}

uint8_t ConsoleReadKey() {
  return HardwareCall([](pcat::ProcessorSide& machine) { return machine.ConsoleReadKey(); });
}

void WaitMilliseconds(uint16_t duration_ms) {
  HardwareCall([duration_ms](pcat::ProcessorSide& machine) {
    machine.WaitMicroseconds(duration_ms * pcat::MicrosecondsPerMillisecond);
  });
}

const char* CommandLineWord(int n) {
  return HardwareCall([n](pcat::ProcessorSide& machine) { return machine.CommandLineWord(n); });
}

}  // namespace kbd
