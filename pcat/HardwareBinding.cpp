// The keyboard kit's hardware-access interface (kbd/common/Hardware.h)
// implemented on the simulated PC/AT whose program is running.
//
// Every function is one hardware call: it begins and ends at a point where
// the processor could take a pending IRQ1, and the machine polls its input
// source at the start. Between the two the operation itself runs on the
// machine. A hung or crashed run unwinds out of here to Machine::Run.
#include <stdexcept>
#include <string>
#include <type_traits>

#include "../kbd/common/Hardware.h"
#include "../kbd/common/KeyboardPorts.h"
#include "Machine.h"

namespace kbd {

namespace {

pcat::Machine& RunningMachine() {
  pcat::Machine* machine = pcat::Machine::Current();
  if (machine == nullptr) {
    throw std::logic_error("kbd:: hardware call with no program running on a simulated PC/AT");
  }
  return *machine;
}

// Runs one operation as a hardware call of the program.
template <typename Operation>
auto HardwareCall(Operation operation, pcat::ProgramCall call = pcat::ProgramCall::Other) {
  pcat::Machine& machine = RunningMachine();
  machine.BeginHardwareCall(call);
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

uint8_t inb(uint16_t port) {
  return HardwareCall([port](pcat::Machine& machine) { return machine.In(port); },
                      port == Port::Status ? pcat::ProgramCall::StatusRead
                                           : pcat::ProgramCall::Other);
}

void outb(uint16_t port, uint8_t value) {
  HardwareCall([port, value](pcat::Machine& machine) { machine.Out(port, value); });
}

void DisableInterrupts() {
  HardwareCall([](pcat::Machine& machine) { machine.DisableInterrupts(); });
}

void EnableInterrupts() {
  HardwareCall([](pcat::Machine& machine) { machine.EnableInterrupts(); });
}

uint16_t ReadMemoryWord(uint16_t segment, uint16_t offset) {
  return HardwareCall(
      [segment, offset](pcat::Machine& machine) { return machine.ReadMemoryWord(segment, offset); });
}

void WriteMemoryWord(uint16_t segment, uint16_t offset, uint16_t value) {
  HardwareCall([segment, offset, value](pcat::Machine& machine) {
    machine.WriteMemoryWord(segment, offset, value);
  });
}

FarAddress HandlerAddress(InterruptHandler handler) {
  return HardwareCall([handler](pcat::Machine& machine) { return machine.RegisterHandler(handler); });
}

void CallInterrupt(uint8_t number, Registers& registers) {
  HardwareCall([number, &registers](pcat::Machine& machine) {
    machine.SoftwareInterrupt(number, registers);
  });
}

void ConsoleWrite(const char* text) {
  HardwareCall([text](pcat::Machine& machine) { machine.ConsoleWrite(text); });
}

void ConsoleWriteLine(const char* text) {
  HardwareCall([text](pcat::Machine& machine) { machine.ConsoleWrite(std::string(text) + "\r\n"); });
}

void ConsoleClearScreen() {
  HardwareCall([](pcat::Machine& machine) { machine.ConsoleClear(); });
}

bool ConsoleKeyWaiting() {
  return HardwareCall([](pcat::Machine& machine) { return machine.ConsoleKeyWaiting(); });
}

uint8_t ConsoleReadKey() {
  return HardwareCall([](pcat::Machine& machine) { return machine.ConsoleReadKey(); });
}

void WaitMilliseconds(uint16_t duration_ms) {
  HardwareCall([duration_ms](pcat::Machine& machine) {
    machine.WaitMicroseconds(duration_ms * pcat::MicrosecondsPerMillisecond);
  });
}

const char* CommandLineWord(int n) {
  return HardwareCall([n](pcat::Machine& machine) { return machine.CommandLineWord(n); });
}

}  // namespace kbd
