// Byte formatting for the console: hexadecimal and binary digits.

#include "ByteText.h"

namespace kbd {

HexByteText HexByte(uint8_t value) {
  HexByteText result = {};
  result.text[0] = HexDigits[value >> 4];
  result.text[1] = HexDigits[value & 0x0F];
  result.text[2] = '\0';
  return result;
}

BinByteText BinByte(uint8_t value) {
  BinByteText result = {};
  for (int bit = 7; bit >= 0; --bit) {
    result.text[7 - bit] = ((value >> bit) & 0x01) != 0 ? '1' : '0';
  }
  result.text[8] = '\0';
  return result;
}

}  // namespace kbd
