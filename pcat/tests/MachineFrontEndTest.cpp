// The faces a front end uses besides the scenario: how often the input
// source is asked, the traffic observer's record of the cable and IRQ 1,
// and a machine that keeps no port log or transcript.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../kbd/common/Hardware.h"
#include "../Machine.h"
#include "pcat/testing/Machines.h"

namespace pcat {
namespace {

// Records the virtual time of every Poll.
class RecordingSource final : public InputSource {
 public:
  void Poll(Machine& machine) override { polls.push_back(machine.Now()); }
  bool MayProduceInput() const override { return false; }
  std::vector<Microseconds> polls;
};

// Reads the status port 5000 times: 5 ms of virtual time.
int StatusReadsProgram() {
  for (int read = 0; read < 5000; ++read) kbd::inb(0x64);
  return 0;
}

TEST(MachineInputPoll, AskedAtEveryHardwareCallByDefault) {
  Machine machine;
  RecordingSource source;
  machine.SetInputSource(&source);
  machine.Run(StatusReadsProgram);
  EXPECT_EQ(source.polls.size(), 5000u);
}

TEST(MachineInputPoll, AskedOncePerIntervalOfVirtualTime) {
  MachineConfig config;
  config.input_poll_interval_us = 1000;
  Machine machine(config);
  RecordingSource source;
  machine.SetInputSource(&source);
  machine.Run(StatusReadsProgram);
  EXPECT_EQ(source.polls, (std::vector<Microseconds>{0, 1000, 2000, 3000, 4000}));
}

// The traffic as lines: "12.000 kbd> FA", "12.000 >kbd F2", "irq1 up",
// "clock inhibited".
class TrafficRecorder final : public TrafficObserver {
 public:
  void ByteFromKeyboard(Microseconds at_us, uint8_t byte) override { Add(at_us, "kbd> ", byte); }
  void ByteToKeyboard(Microseconds at_us, uint8_t byte, bool taken) override {
    Add(at_us, taken ? ">kbd " : ">nobody ", byte);
  }
  void ClockLineChanged(Microseconds at_us, ClockLine line) override {
    Add(at_us, line == ClockLine::Inhibited ? "clock inhibited" : "clock released");
  }
  void Irq1Changed(Microseconds at_us, bool raised) override {
    Add(at_us, raised ? "irq1 up" : "irq1 down");
  }
  std::vector<std::string> lines;

 private:
  void Add(Microseconds at_us, const char* what, int byte = -1) {
    char text[48];
    if (byte < 0) {
      std::snprintf(text, sizeof text, "%lld %s", static_cast<long long>(at_us), what);
    } else {
      std::snprintf(text, sizeof text, "%lld %s%02X", static_cast<long long>(at_us), what, byte);
    }
    lines.push_back(text);
  }
};

uint8_t PollAndRead() {
  while ((kbd::inb(0x64) & 0x01) == 0) {
  }
  return kbd::inb(0x60);
}

// With interrupts disabled: F2 (read identification), its three replies read.
int IdentifyProgram() {
  kbd::DisableInterrupts();
  kbd::outb(0x60, 0xF2);
  for (int reply = 0; reply < 3; ++reply) PollAndRead();
  kbd::EnableInterrupts();
  return 0;
}

TEST(MachineTraffic, ObserverSeesTheCableAndIrq1AsTheyHappen) {
  Machine machine(test::TranslationOff());
  TrafficRecorder recorder;
  machine.SetTrafficObserver(&recorder);
  machine.Run(IdentifyProgram);
  // The controller holds the clock while the host byte goes out and while
  // each reply waits in its output buffer; IRQ 1 follows the output buffer.
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{
                                "0 clock inhibited", "1000 >kbd F2", "1000 clock released",  //
                                "2050 kbd> FA", "2050 irq1 up", "2050 clock inhibited",      //
                                "2051 irq1 down", "2051 clock released",                     //
                                "3101 kbd> AB", "3101 irq1 up", "3101 clock inhibited",      //
                                "3102 irq1 down", "3102 clock released",                     //
                                "4152 kbd> 83", "4152 irq1 up", "4152 clock inhibited",      //
                                "4153 irq1 down", "4153 clock released"}));
}

TEST(MachineTraffic, HostByteNobodyTakesWithNoKeyboard) {
  Machine machine(test::NoKeyboard());
  TrafficRecorder recorder;
  machine.SetTrafficObserver(&recorder);
  machine.Run(IdentifyProgram);
  // Nothing clocks F2 in; the controller's FE (timeout) raises IRQ 1 and
  // the program waits in vain for two more replies.
  EXPECT_EQ(recorder.lines,
            (std::vector<std::string>{"0 clock inhibited", "1000 >nobody F2", "20000 irq1 up",
                                      "20001 irq1 down", "20001 clock released"}));
}

int WriteProgram() {
  kbd::ConsoleWrite("ready\r\n");
  kbd::inb(0x64);
  return 0;
}

TEST(MachineRecords, CapacityZeroKeepsNoPortLogAndNoTranscript) {
  MachineConfig config;
  config.port_log_capacity = 0;
  config.transcript_capacity = 0;
  Machine machine(config);
  machine.Run(WriteProgram);
  EXPECT_TRUE(machine.Log().Entries().empty());
  EXPECT_EQ(machine.Screen().Transcript(), "");
  EXPECT_EQ(machine.Screen().TranscriptBytesDropped(), 7u);
  EXPECT_EQ(machine.Screen().Row(0), "ready");
}

}  // namespace
}  // namespace pcat
