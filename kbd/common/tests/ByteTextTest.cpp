// HexByte and BinByte: every digit position and both nibble edges.

#include <gtest/gtest.h>

#include <cstdio>

#include "kbd/common/ByteText.h"
#include "kbd/common/LineText.h"

namespace {

TEST(HexByte, WritesTwoUpperCaseDigitsWithLeadingZero) {
  struct Case {
    uint8_t value;
    const char* text;
  };
  const Case cases[] = {
      {0x00, "00"}, {0x05, "05"}, {0x0A, "0A"}, {0xA0, "A0"},
      {0xAB, "AB"}, {0x7F, "7F"}, {0x80, "80"}, {0xFF, "FF"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(testing::Message() << "value " << int{row.value});
    EXPECT_STREQ(kbd::HexByte(row.value).text, row.text);
  }
}

TEST(HexByte, EveryValueGivesExactlyTwoDigits) {
  for (int value = 0; value <= 0xFF; ++value) {
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02X", value);
    ASSERT_STREQ(kbd::HexByte(static_cast<uint8_t>(value)).text, expected) << "value " << value;
  }
}

TEST(BinByte, WritesEightDigitsMostSignificantFirst) {
  struct Case {
    uint8_t value;
    const char* text;
  };
  const Case cases[] = {
      {0x00, "00000000"}, {0x01, "00000001"}, {0x80, "10000000"}, {0xFF, "11111111"},
      {0x45, "01000101"}, {0x05, "00000101"}, {0x10, "00010000"}, {0x5A, "01011010"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(testing::Message() << "value " << int{row.value});
    EXPECT_STREQ(kbd::BinByte(row.value).text, row.text);
  }
}

TEST(LineText, JoinsPiecesAndCutsAtCapacity) {
  kbd::LineText<5> text;
  text.Append("AB").Append(" ").Append("83");
  EXPECT_STREQ(text.Text(), "AB 83");
  text.Append("X");
  EXPECT_STREQ(text.Text(), "AB 83");
  EXPECT_EQ(text.Length(), 5u);
}

}  // namespace
