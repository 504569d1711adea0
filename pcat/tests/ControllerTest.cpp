// The 8042 on its own, with a fake keyboard on its cable: the handshake of
// the two buffers, IRQ1, the commands, translation, holding the keyboard,
// and the fault modes.
#include "../Controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pcat/testing/ControllerRig.h"
#include "pcat/testing/HexText.h"
#include "pcat/testing/Machines.h"

namespace pcat {
namespace {

using test::ControllerRig;
using test::HexText;
using test::WithCommandByte;

// 1C is keylock open (10), command flag (08) and system flag (04), with both buffers empty. Most
// later status values are this one with single bits added or removed: 01 for output buffer full,
// 02 for input buffer full.
TEST(ControllerStatus, StartsWithKeylockOpenSystemFlagAndCommandFlag) {
  ControllerRig rig;
  EXPECT_EQ(rig.Status(), 0x1C);
}

TEST(ControllerStatus, OutputBufferFullFromKeyboardByteUntilHostReadsIt) {
  // Command byte 05 has the interrupt bit set and translation (bit 6) off, so 1C reaches the host
  // as 1C. Under 45 it would arrive as 1E.
  ControllerRig rig(WithCommandByte(0x05));
  rig.controller.ByteFromKeyboard(0x1C);
  EXPECT_EQ(rig.Status(), 0x1D);
  EXPECT_TRUE(rig.irq1);
  EXPECT_EQ(rig.ReadData(), 0x1C);
  EXPECT_EQ(rig.Status(), 0x1C);
  EXPECT_FALSE(rig.irq1);
  // An empty output buffer reads as the last byte again.
  EXPECT_EQ(rig.ReadData(), 0x1C);
  EXPECT_EQ(rig.Status(), 0x1C);
}

TEST(ControllerStatus, CommandIsTakenAtOnceAndAnsweredSoonAfter) {
  ControllerRig rig;
  rig.controller.WriteCommandPort(0x20);
  EXPECT_EQ(rig.Status(), 0x1C) << "input buffer already empty";
  // Stopping one microsecond short and then running the last one pins the delay exactly: an answer
  // that came early would fail the first check, a late one the second.
  rig.RunFor(Controller::AnswerDelay_us - 1);
  EXPECT_EQ(rig.Status(), 0x1C);
  rig.RunFor(1);
  EXPECT_EQ(rig.Status(), 0x1D);
  EXPECT_EQ(rig.ReadData(), 0x45);
}

TEST(ControllerStatus, StartsWithoutCommandFlagAfterABiosDataWrite) {
  MachineConfig config;
  // The command flag only records which port was written last, so the starting state has to be
  // told what came before: 14 is 1C without 08.
  config.controller.last_write = LastWrite::Data;
  ControllerRig rig(config);
  EXPECT_EQ(rig.Status(), 0x14);
  rig.controller.WriteCommandPort(0xAD);
  EXPECT_EQ(rig.Status() & 0x08, 0x08);
}

TEST(ControllerStatus, CommandFlagTellsWhichPortWasWrittenLast) {
  ControllerRig rig;
  rig.controller.WriteCommandPort(0xAD);
  EXPECT_EQ(rig.Status() & 0x08, 0x08);
  rig.controller.WriteDataPort(0xF4);
  EXPECT_EQ(rig.Status() & 0x08, 0x00);
  // Settling lets the byte go out and the reply come back; neither is a host write, so the flag
  // must not move.
  rig.Settle();
  EXPECT_EQ(rig.Status() & 0x08, 0x00) << "stays until the next write";
  rig.controller.WriteCommandPort(0xAE);
  EXPECT_EQ(rig.Status() & 0x08, 0x08);
}

// The cases vary bits 2 and 6 as well, to show that only bit 0 decides: 45, 05 and 01 raise the
// interrupt, 44 and 04 do not. With 45 the waiting byte is the translated one, which makes no
// difference to IRQ1.
TEST(ControllerInterrupt, Irq1IsOutputBufferFullAndCommandByteBit0) {
  struct Case {
    uint8_t command_byte;
    bool irq1_with_byte_waiting;
  } const cases[] = {{0x45, true}, {0x44, false}, {0x05, true}, {0x04, false}, {0x01, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(HexText({c.command_byte}));
    ControllerRig rig(WithCommandByte(c.command_byte));
    EXPECT_FALSE(rig.irq1);
    rig.controller.ByteFromKeyboard(0x1C);
    EXPECT_EQ(rig.irq1, c.irq1_with_byte_waiting);
    rig.ReadData();
    EXPECT_FALSE(rig.irq1);
  }
}

TEST(ControllerInterrupt, EnablingBit0WithAByteWaitingRaisesIrq1AtOnce) {
  ControllerRig rig(WithCommandByte(0x04));
  rig.controller.ByteFromKeyboard(0x1C);
  ASSERT_FALSE(rig.irq1);
  // IRQ1 follows the current state of buffer and command byte, not the moment a byte arrives, so
  // setting bit 0 later still raises it for the byte already waiting. The parameter of command 60
  // is consumed by the controller itself, so it need not wait for the output buffer as a byte for
  // the keyboard does.
  rig.controller.WriteCommandPort(0x60);
  rig.controller.WriteDataPort(0x05);  // taken even with the output buffer full
  EXPECT_EQ(rig.controller.CommandByte(), 0x05);
  EXPECT_TRUE(rig.irq1);
}

// Port and byte of one host write.
struct HostWrite {
  // 0x64 selects the command port; the loop below sends any other value to the data port.
  uint16_t port;
  uint8_t byte;
};

// The final status also shows which port came last: rows ending with a data write lack 08, so they
// read 14 where a command leaves 1C. The system flag changes only when 60 writes bit 2. That is
// why the self-test, which sets the command byte to 10 with bit 2 clear, still leaves 1C.
TEST(ControllerCommands, EffectsOnCommandByteStatusAndAnswers) {
  struct Case {
    const char* name;
    uint8_t command_byte_before;
    std::vector<HostWrite> writes;
    uint8_t command_byte_after;
    std::string answers;       // what the host reads after the writes
    uint8_t status_after;      // once everything is read
    std::string keyboard_got;  // host bytes clocked in to the keyboard
  } const cases[] = {
      {"20 answers the command byte", 0x45, {{0x64, 0x20}}, 0x45, "45", 0x1C, ""},
      {"60 writes it, SYS follows bit 2", 0x45, {{0x64, 0x60}, {0x60, 0x05}}, 0x05, "", 0x14, ""},
      {"60 with bit 2 clear clears SYS", 0x45, {{0x64, 0x60}, {0x60, 0x01}}, 0x01, "", 0x10, ""},
      {"AA answers 55 and leaves 10, SYS untouched", 0x45, {{0x64, 0xAA}}, 0x10, "55", 0x1C, ""},
      {"AA then AE leaves 00: no IRQ1, no translation",
       0x45,
       {{0x64, 0xAA}, {0x64, 0xAE}},
       0x00,
       "55",
       0x1C,
       ""},
      {"AA, then the saved byte written back",
       0x45,
       {{0x64, 0xAA}, {0x64, 0x60}, {0x60, 0x45}},
       0x45,
       "55",
       0x14,
       ""},
      {"AB answers 00 and leaves the command byte", 0x45, {{0x64, 0xAB}}, 0x45, "00", 0x1C, ""},
      {"AD sets only bit 4", 0x45, {{0x64, 0xAD}}, 0x55, "", 0x1C, ""},
      {"AE clears only bit 4", 0x55, {{0x64, 0xAE}}, 0x45, "", 0x1C, ""},
      {"a command aborts a 60 still waiting for its byte",
       0x45,
       {{0x64, 0x60}, {0x64, 0x20}, {0x60, 0xF4}},
       0x45,
       "45 FA",
       0x14,
       "F4"},
      {"a keyboard byte enables the interface", 0x55, {{0x60, 0xF4}}, 0x45, "FA", 0x14, "F4"},
      {"an unknown command is ignored", 0x45, {{0x64, 0xC0}}, 0x45, "", 0x1C, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerRig rig(WithCommandByte(c.command_byte_before));
    std::vector<uint8_t> answers;
    for (const HostWrite& write : c.writes) {
      if (write.port == 0x64) {
        rig.controller.WriteCommandPort(write.byte);
      } else {
        rig.controller.WriteDataPort(write.byte);
      }
      // Each write is settled and its answer read before the next one. Otherwise a waiting answer
      // would hold back a byte meant for the keyboard. In the aborted 60 case this yields 45
      // first, then F4 goes to the keyboard as ordinary data and FA comes back. At most one byte
      // is collected per write.
      rig.Settle();
      if (rig.controller.OutputBufferFull()) answers.push_back(rig.ReadData());
    }
    EXPECT_EQ(rig.controller.CommandByte(), c.command_byte_after);
    EXPECT_EQ(HexText(answers), c.answers);
    EXPECT_EQ(rig.Status(), c.status_after);
    EXPECT_EQ(HexText(rig.keyboard.received), c.keyboard_got);
  }
}

TEST(ControllerCommands, UnknownCommandIsReported) {
  ControllerRig rig;
  rig.controller.WriteCommandPort(0xC0);
  // The fault is there without any time passing. ASSERT stops the test here if the list is empty,
  // since the lines below index into it.
  ASSERT_EQ(rig.faults.size(), 1u);
  EXPECT_EQ(rig.faults[0].first, ControllerFault::UnknownCommand);
  EXPECT_EQ(rig.faults[0].second, 0xC0);
}

TEST(ControllerCommands, SelfTestAnswerRaisesNoInterruptAndHoldsTheKeyboard) {
  ControllerRig rig;
  // The default command byte 45 allows interrupts, but the self-test replaces it with 10. Bit 0 is
  // then clear, so 55 waits without IRQ1 and the host has to poll for it.
  rig.controller.WriteCommandPort(0xAA);
  rig.Settle();
  EXPECT_TRUE(rig.controller.OutputBufferFull());
  EXPECT_FALSE(rig.irq1);
  EXPECT_EQ(rig.ReadData(), 0x55);
  // The buffer was just emptied, so it is bit 4 alone that still holds the line; AE clears that
  // bit and frees the keyboard.
  EXPECT_EQ(rig.keyboard.Line(), ClockLine::Inhibited) << "command byte 10: interface disabled";
  rig.controller.WriteCommandPort(0xAE);
  EXPECT_EQ(rig.keyboard.Line(), ClockLine::Released);
}

// The waiting 1C is lost: the host reads 05, the command byte, in its place. A host that needs the
// key must read it before sending a command that answers.
TEST(ControllerCommands, CommandAnswerOverwritesAWaitingByte) {
  ControllerRig rig(WithCommandByte(0x05));
  rig.controller.ByteFromKeyboard(0x1C);
  rig.controller.WriteCommandPort(0x20);
  EXPECT_EQ(rig.Status() & 0x02, 0) << "commands are taken with the output buffer full";
  rig.Settle();
  EXPECT_EQ(rig.ReadData(), 0x05);
}

TEST(ControllerCommands, DataForTheKeyboardWaitsWhileTheOutputBufferIsFull) {
  ControllerRig rig(WithCommandByte(0x05));
  rig.controller.ByteFromKeyboard(0x1C);
  rig.controller.WriteDataPort(0xF4);
  // 17 is 10, 04, 02 and 01: both buffers full, and the command flag clear after the data write.
  EXPECT_EQ(rig.Status(), 0x17);
  rig.Settle();
  EXPECT_EQ(rig.Status(), 0x17) << "still waiting in the input buffer";
  EXPECT_TRUE(rig.keyboard.received.empty());
  // Reading is what starts the transmission. Status then goes from 17 to 16, as the input buffer
  // stays full until the byte is completely clocked out, and to 14 one byte time later.
  EXPECT_EQ(rig.ReadData(), 0x1C);
  EXPECT_EQ(rig.Status(), 0x16) << "now being clocked out";
  rig.RunFor(Keyboard::ByteTime_us);
  EXPECT_EQ(HexText(rig.keyboard.received), "F4");
  EXPECT_EQ(rig.Status(), 0x14);
}

TEST(ControllerCommands, NextDataByteWaitsUntilTheReplyHasBeenRead) {
  ControllerRig rig(WithCommandByte(0x04));
  // Command byte 04 turns off both interrupt and translation, leaving only the order of the bytes
  // to observe. Writing 01 must not disturb F0, which is already being sent.
  rig.controller.WriteDataPort(0xF0);
  rig.controller.WriteDataPort(0x01);  // written while F0 is still on its way
  rig.RunFor(Keyboard::ByteTime_us);
  EXPECT_EQ(HexText(rig.keyboard.received), "F0");
  rig.RunFor(Keyboard::ByteTime_us);  // the FA comes back
  EXPECT_EQ(rig.Status(), 0x17) << "reply waiting, 01 still in the input buffer";
  // However long the host waits, 01 stays put, because sending it would bring another reply while
  // FA still occupies the output buffer. Reading FA lets it go.
  rig.Settle();
  EXPECT_EQ(HexText(rig.keyboard.received), "F0") << "01 waits for the host to read FA";
  EXPECT_EQ(rig.ReadData(), 0xFA);
  rig.RunFor(Keyboard::ByteTime_us);
  EXPECT_EQ(HexText(rig.keyboard.received), "F0 01");
}

TEST(ControllerCommands, NoReplyGivesResendWithBothTimeouts) {
  ControllerRig rig;
  // The keyboard is present and takes the byte but stays silent, so the wait is one byte time for
  // sending plus the reply timeout.
  rig.keyboard_acknowledges = false;
  rig.controller.WriteDataPort(0xF4);
  rig.RunFor(Keyboard::ByteTime_us + Controller::ReplyTimeout_us - 1);
  EXPECT_EQ(rig.Status() & 0x01, 0);
  rig.RunFor(1);
  // 75 is both timeout bits (40 and 20), keylock open, system flag and output buffer full. The FE
  // is made by the controller, not sent by the keyboard.
  EXPECT_EQ(rig.Status(), 0x75);
  EXPECT_EQ(rig.ReadData(), 0xFE);
}

TEST(ControllerCommands, KeyboardAbsentGivesResendWithTransmitTimeout) {
  ControllerRig rig;
  // With nothing on the cable the byte can't be clocked out, so the input buffer stays full (16)
  // until the timeout. The result is 35: only the transmit timeout bit 20, where a silent but
  // present keyboard gives 75.
  rig.keyboard.present = false;
  rig.controller.WriteDataPort(0xF2);
  EXPECT_EQ(rig.Status(), 0x16);
  rig.RunFor(Controller::KeyboardTimeout_us - 1);
  EXPECT_EQ(rig.Status(), 0x16);
  rig.RunFor(1);
  EXPECT_EQ(rig.Status(), 0x35);
  EXPECT_TRUE(rig.irq1);
  EXPECT_EQ(rig.ReadData(), 0xFE);
  EXPECT_EQ(rig.Status(), 0x34) << "TxTO stays until the next byte";
}

// Calls the translation directly, without a controller. F0 gives no output but sets the pending
// flag, and the next translated code gets bit 7: for F0 1C, 1C becomes 1E and then 9E. In F0 E0 75
// the E0 passes through and the flag waits for 75, giving 48 with bit 7, C8.
TEST(ControllerTranslation, Set2BytesBecomeSet1Codes) {
  struct Case {
    std::vector<uint8_t> set2;
    std::string set1;
  } const cases[] = {
      {{0x1C}, "1E"},           // A make
      {{0xF0, 0x1C}, "9E"},     // A break: F0 folded into bit 7
      {{0x76}, "01"},           // Esc
      {{0x5A}, "1C"},           // Enter
      {{0x83}, "41"},           // F7: looked up as 02
      {{0x84}, "54"},           // SysRq: looked up as 7F
      {{0x00}, "FF"},           // error code
      {{0xE0, 0x75}, "E0 48"},  // Up
      {{0xE0, 0xF0, 0x75}, "E0 C8"},
      {{0xF0, 0xE0, 0x75}, "E0 C8"},  // a byte from 80 up passes and keeps the flag
      {{0xFA, 0xAB, 0xAA, 0xEE}, "FA AB AA EE"},
      {{0xF0, 0xF0, 0x1C}, "9E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(HexText(c.set2));
    // The caller owns this flag and it must live across all bytes of a sequence; a fresh one for
    // each case keeps a break prefix from leaking into the next.
    bool break_pending = false;
    std::vector<uint8_t> set1;
    for (uint8_t byte : c.set2) {
      if (std::optional<uint8_t> out = TranslateToSet1(byte, break_pending)) set1.push_back(*out);
    }
    EXPECT_EQ(HexText(set1), c.set1);
  }
}

// Most replies, such as FA and AB, would pass translation unchanged, so they can't show that the
// first byte is raw. The EE case can: its first 1C arrives as 1C, the second as 1E. In the F2 case
// the third byte 83 becomes 41 only when translating.
TEST(ControllerTranslation, FirstReplyToAHostByteIsRawTheRestTranslated) {
  // One host byte and the keyboard's answer to it.
  struct Exchange {
    uint8_t host_byte;
    std::vector<uint8_t> replies;
  };
  struct Case {
    const char* name;
    uint8_t command_byte;
    std::vector<Exchange> exchanges;
    std::string host_reads;
  } const cases[] = {
      {"F2 translated", 0x45, {{0xF2, {0xFA, 0xAB, 0x83}}}, "FA AB 41"},
      {"F2 untranslated", 0x05, {{0xF2, {0xFA, 0xAB, 0x83}}}, "FA AB 83"},
      {"F0 00 in set 2, translated", 0x45, {{0xF0, {0xFA}}, {0x00, {0xFA, 0x02}}}, "FA FA 41"},
      {"F0 00 in set 2, untranslated", 0x05, {{0xF0, {0xFA}}, {0x00, {0xFA, 0x02}}}, "FA FA 02"},
      {"a reply below 80 is raw too", 0x45, {{0xEE, {0x1C, 0x1C}}}, "1C 1E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerRig rig(WithCommandByte(c.command_byte));
    // The rig's own acknowledgement is switched off so that the listed replies are the only bytes
    // the keyboard sends.
    rig.keyboard_acknowledges = false;
    std::vector<uint8_t> read;
    for (const Exchange& exchange : c.exchanges) {
      rig.controller.WriteDataPort(exchange.host_byte);
      for (uint8_t reply : exchange.replies) {
        // Replies go one at a time, each read before the next, since an unread byte in the output
        // buffer holds the keyboard's clock.
        for (uint8_t byte : rig.KeyboardSendsAndHostReads({reply})) read.push_back(byte);
      }
    }
    EXPECT_EQ(HexText(read), c.host_reads);
  }
}

TEST(ControllerTranslation, ControllerAnswersAreNeverTranslated) {
  ControllerRig rig;  // 0x45: translating
  rig.controller.WriteCommandPort(0x20);
  rig.Settle();
  EXPECT_EQ(rig.ReadData(), 0x45);
  // AB's answer is the telling one: run through the table it would turn from 00, no error, into
  // FF.
  rig.controller.WriteCommandPort(0xAB);
  rig.Settle();
  EXPECT_EQ(rig.ReadData(), 0x00) << "00 would translate to FF";
}

// The line is sampled straight after the setup, without settling, to catch states that pass. A
// command's answer on its way holds the keyboard before the buffer is full, so a key can't slip in
// ahead of it. F0 leaves the buffer empty when translating, and the line must stay free for the
// code that follows it. After a host byte is sent it is released so the reply can come.
TEST(ControllerKeyboardLine, HeldWhileBufferFullDisabledOrBusy) {
  struct Case {
    const char* situation;
    uint8_t command_byte;
    std::function<void(ControllerRig&)> set_up;
    ClockLine line;
  } const cases[] = {
      {"idle", 0x45, [](ControllerRig&) {}, ClockLine::Released},
      {"byte waiting", 0x45, [](ControllerRig& rig) { rig.controller.ByteFromKeyboard(0x1C); },
       ClockLine::Inhibited},
      {"byte read", 0x45,
       [](ControllerRig& rig) {
         rig.controller.ByteFromKeyboard(0x1C);
         rig.ReadData();
       },
       ClockLine::Released},
      {"interface disabled", 0x55, [](ControllerRig&) {}, ClockLine::Inhibited},
      {"after AD", 0x45, [](ControllerRig& rig) { rig.controller.WriteCommandPort(0xAD); },
       ClockLine::Inhibited},
      {"F0 swallowed by translation", 0x45,
       [](ControllerRig& rig) { rig.controller.ByteFromKeyboard(0xF0); }, ClockLine::Released},
      {"answer on its way", 0x45, [](ControllerRig& rig) { rig.controller.WriteCommandPort(0x20); },
       ClockLine::Inhibited},
      {"60 awaiting its data byte", 0x45,
       [](ControllerRig& rig) { rig.controller.WriteCommandPort(0x60); }, ClockLine::Inhibited},
      {"60 with its data byte", 0x45,
       [](ControllerRig& rig) {
         rig.controller.WriteCommandPort(0x60);
         rig.controller.WriteDataPort(0x45);
       },
       ClockLine::Released},
      {"host byte being sent", 0x45, [](ControllerRig& rig) { rig.controller.WriteDataPort(0xF4); },
       ClockLine::Inhibited},
      {"host byte sent", 0x45,
       [](ControllerRig& rig) {
         rig.controller.WriteDataPort(0xF4);
         rig.RunFor(Keyboard::ByteTime_us);
       },
       ClockLine::Released},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.situation);
    ControllerRig rig(WithCommandByte(c.command_byte));
    c.set_up(rig);
    EXPECT_EQ(rig.keyboard.Line(), c.line);
  }
}

TEST(ControllerKeyboardLine, ByteWhileHeldIsReportedAndDropped) {
  // 55 is 45 with bit 4 set, so the interface is off and the line held from the start. The byte is
  // not queued for later: the output buffer stays empty.
  ControllerRig rig(WithCommandByte(0x55));
  rig.controller.ByteFromKeyboard(0x1C);
  EXPECT_FALSE(rig.controller.OutputBufferFull());
  ASSERT_EQ(rig.faults.size(), 1u);
  EXPECT_EQ(rig.faults[0].first, ControllerFault::ByteWhileInhibited);
}

TEST(ControllerFaults, SilentControllerTakesCommandsButNeverAnswers) {
  // The same controller serves all three commands, so silence after one must not end with the
  // next. Mask 03 covers both buffers: the command is taken, yet no answer appears.
  ControllerRig rig(test::ControllerNeverAnswers());
  for (uint8_t command : {0x20, 0xAB, 0xAA}) {
    SCOPED_TRACE(HexText({command}));
    rig.controller.WriteCommandPort(command);
    EXPECT_EQ(rig.Status() & 0x03, 0);
    rig.Settle();
    EXPECT_EQ(rig.Status() & 0x03, 0);
  }
}

TEST(ControllerFaults, BusyControllerNeverEmptiesItsInputBuffer) {
  ControllerRig rig(test::ControllerInputBufferStuck());
  // The input buffer reads full before anything was written: 1E is the usual 1C plus 02. A host
  // that waits for it to empty before writing would wait without end.
  EXPECT_EQ(rig.Status(), 0x1E);
  rig.controller.WriteDataPort(0xF4);
  rig.Settle();
  // 16 is 1E without the command flag 08. The flag still follows the port written, although the
  // byte itself goes nowhere and the keyboard stays held.
  EXPECT_EQ(rig.Status(), 0x16) << "C/D follows the write; IBF stays";
  rig.controller.WriteCommandPort(0x20);
  rig.Settle();
  EXPECT_EQ(rig.Status(), 0x1E);
  EXPECT_TRUE(rig.keyboard.received.empty());
  EXPECT_EQ(rig.keyboard.Line(), ClockLine::Inhibited);
}

TEST(ControllerFaults, FailedSelfTestAnswersNothingAndTakesOnlyAnotherSelfTest) {
  ControllerRig rig(test::ControllerSelfTestFails());
  rig.controller.WriteCommandPort(0xAA);
  rig.Settle();
  EXPECT_EQ(rig.Status() & 0x03, 0);
  // Unlike the silent controller, this one changes behaviour only through the failed test.
  // Afterwards 20 brings no answer and F4 does not reach the keyboard, though both leave the input
  // buffer empty, so the host sees nothing but missing replies.
  rig.controller.WriteCommandPort(0x20);
  rig.controller.WriteDataPort(0xF4);
  rig.Settle();
  EXPECT_EQ(rig.Status() & 0x03, 0) << "bytes are taken, nothing answered";
  EXPECT_TRUE(rig.keyboard.received.empty());
  EXPECT_EQ(rig.keyboard.Line(), ClockLine::Inhibited);
}

}  // namespace
}  // namespace pcat
