// Port 0x61 on the AT: bits 0-3 stored, bit 4 the refresh toggle, the rest
// read-only.
#include "../SystemControlPort.h"

#include <gtest/gtest.h>

namespace pcat {
namespace {

TEST(SystemControlPort, KeepsOnlyTheLowNibbleOfAWrite) {
  struct Case {
    uint8_t written;
    uint8_t read_at_time_0;
  } const cases[] = {{0x00, 0x00}, {0x03, 0x03}, {0x8C, 0x0C}, {0xFF, 0x0F}, {0x70, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.written));
    SystemControlPort port;
    port.Write(c.written);
    EXPECT_EQ(port.Read(0), c.read_at_time_0);
  }
}

TEST(SystemControlPort, RefreshBitTogglesEveryPeriod) {
  SystemControlPort port;
  const Microseconds period_us = SystemControlPort::RefreshPeriod_us;
  EXPECT_EQ(port.Read(0), 0x00);
  EXPECT_EQ(port.Read(period_us - 1), 0x00);
  EXPECT_EQ(port.Read(period_us), 0x10);
  EXPECT_EQ(port.Read(2 * period_us), 0x00);
}

}  // namespace
}  // namespace pcat
