// A byte as console text: two upper-case hexadecimal digits or eight binary
// digits, most significant first. Every byte the keyboard programs show goes
// through one of these two forms.
//
// The texts are small fixed-capacity values returned by copy, so nothing is
// allocated and no buffer is shared between calls.
#pragma once

#include <cstdint>

namespace kbd {

// The digit of each nibble value 0 to 15.
inline constexpr char HexDigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                       '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

// Room for 4 characters and the terminating zero; HexByte fills 2.
struct HexByteText {
  char text[5];
};

// Room for 8 characters and the terminating zero; BinByte fills all 8.
struct BinByteText {
  char text[9];
};

// The value as two hexadecimal digits, the leading zero always written.
HexByteText HexByte(uint8_t value);

// The value as eight binary digits, bit 7 first.
BinByteText BinByte(uint8_t value);

}  // namespace kbd
