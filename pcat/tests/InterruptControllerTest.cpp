// The 8259 master's IRQ1 part: edge-triggered requests, in service until
// the end of interrupt, the mask, and the registers read through OCW3.
#include "../InterruptController.h"

#include <gtest/gtest.h>

namespace pcat {
namespace {

TEST(InterruptController, RisingLineRequestsAndAcknowledgeMovesItInService) {
  InterruptController pic;
  pic.WriteMaskPort(0x00);
  EXPECT_FALSE(pic.InterruptPending());
  pic.SetIrq1Level(true);
  EXPECT_TRUE(pic.InterruptPending());
  EXPECT_EQ(pic.Acknowledge(), 0x09);
  EXPECT_FALSE(pic.InterruptPending());
  EXPECT_TRUE(pic.Irq1InService());
}

TEST(InterruptController, NextInterruptNeedsEndOfInterruptAndANewEdge) {
  // Each row: what happens after IRQ1 was taken once, and whether IRQ1 is
  // pending afterwards.
  struct Case {
    const char* name;
    bool line_falls_and_rises;  // the host read 0x60 and the next byte came
    uint8_t command;            // written to port 0x20; 0 for none
    bool pending;
  } const cases[] = {
      {"next byte, no EOI", true, 0x00, false},
      {"next byte, non-specific EOI", true, 0x20, true},
      {"next byte, specific EOI for IRQ1", true, 0x61, true},
      {"next byte, specific EOI for IRQ0", true, 0x60, false},
      {"EOI, line still high from the first byte", false, 0x20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InterruptController pic;
    pic.SetIrq1Level(true);
    pic.Acknowledge();
    if (c.line_falls_and_rises) {
      pic.SetIrq1Level(false);
      pic.SetIrq1Level(true);
    }
    if (c.command != 0) {
      EXPECT_TRUE(pic.WriteCommandPort(c.command));
    }
    EXPECT_EQ(pic.InterruptPending(), c.pending);
  }
}

TEST(InterruptController, LineFallingBeforeAcknowledgeWithdrawsTheRequest) {
  InterruptController pic;
  pic.SetIrq1Level(true);
  pic.SetIrq1Level(false);
  EXPECT_FALSE(pic.InterruptPending());
  EXPECT_FALSE(pic.Irq1Requested());
}

TEST(InterruptController, MaskHoldsTheRequestBack) {
  InterruptController pic;
  EXPECT_EQ(pic.ReadMaskPort(), InterruptController::InitialMask);
  pic.WriteMaskPort(0x02);
  pic.SetIrq1Level(true);
  EXPECT_FALSE(pic.InterruptPending());
  EXPECT_TRUE(pic.Irq1Requested());
  pic.WriteMaskPort(0xFD);
  EXPECT_TRUE(pic.InterruptPending());
}

TEST(InterruptController, Ocw3SelectsRequestOrInServiceRegister) {
  InterruptController pic;
  pic.SetIrq1Level(true);
  EXPECT_EQ(pic.ReadCommandPort(), 0x02) << "request register after reset";
  pic.Acknowledge();
  EXPECT_EQ(pic.ReadCommandPort(), 0x00);
  EXPECT_TRUE(pic.WriteCommandPort(0x0B));
  EXPECT_EQ(pic.ReadCommandPort(), 0x02) << "in-service register";
  EXPECT_TRUE(pic.WriteCommandPort(0x0A));
  EXPECT_EQ(pic.ReadCommandPort(), 0x00);
}

TEST(InterruptController, CommandsNotModelledAreRefused) {
  for (uint8_t command : {0x11, 0x0C, 0x68, 0xA0, 0xC7}) {
    SCOPED_TRACE(static_cast<int>(command));
    InterruptController pic;
    EXPECT_FALSE(pic.WriteCommandPort(command));
  }
}

}  // namespace
}  // namespace pcat
