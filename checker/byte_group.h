// Eight bytes of text tested at once in one 64-bit word, in plain C++
// arithmetic that needs no vector unit. Each test gives, for each byte of
// the group, the byte's high bit when the byte passes and 0 when not; the
// first byte that passes is found by counting bits. The checker uses this
// where a byte-by-byte loop would mispredict its branch at the end of a run
// of bytes (an identifier, an indentation, a listing line before its line
// feed); the byte found is the one that the byte-by-byte loop stops at.
//
// Left out: a group is only ever loaded whole, so the callers take the last
// bytes before the end of their text (fewer than eight) byte by byte.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace checker {

using ByteGroup = uint64_t;

// Bytes in one group.
constexpr int32_t group_size = 8;

// The group with `byte` in each of its bytes.
constexpr ByteGroup each_byte(unsigned char byte) { return ByteGroup{0x0101010101010101} * byte; }

constexpr ByteGroup high_bits = each_byte(0x80);       // the mark of every byte
constexpr ByteGroup low_seven_bits = each_byte(0x7F);  // every byte without its mark

// The eight bytes from `text` on, the first at the lowest address.
inline ByteGroup load_group(const char* text) {
  ByteGroup group = 0;
  std::memcpy(&group, text, sizeof group);
  return group;
}

// High bit of each byte of `seven_bit` (bytes below 0x80) that lies in
// [low, high]: adding 0x80 - low sets it from `low` on, adding 0x7F - high
// from past `high` on, and neither sum carries into the next byte.
constexpr ByteGroup bytes_between(ByteGroup seven_bit, unsigned char low, unsigned char high) {
  return (seven_bit + each_byte(static_cast<unsigned char>(0x80 - low))) &
         ~(seven_bit + each_byte(static_cast<unsigned char>(0x7F - high))) & high_bits;
}

// High bit of each byte of `seven_bit` (bytes below 0x80) that equals
// `byte` (below 0x80): only a zero byte stays below 0x80 when 0x7F is added.
constexpr ByteGroup bytes_equal(ByteGroup seven_bit, unsigned char byte) {
  return ~((seven_bit ^ each_byte(byte)) + low_seven_bits) & high_bits;
}

// High bit of each byte of `group`, any byte value, that equals `byte`
// (below 0x80).
constexpr ByteGroup bytes_matching(ByteGroup group, unsigned char byte) {
  return bytes_equal(group & low_seven_bits, byte) & ~group;
}

// True when `group_test` marks, for every byte value at every place in a
// group and with each of the four `neighbours` filling the other places,
// exactly the bytes for which `byte_test` holds: the check that a group test
// says the same as the byte-by-byte test it stands in for.
template <typename GroupTest, typename ByteTest>
constexpr bool group_test_agrees(GroupTest group_test, ByteTest byte_test,
                                 const unsigned char (&neighbours)[4]) {
  for (const unsigned char neighbour : neighbours) {
    for (int byte = 0; byte < 256; ++byte) {
      for (int place = 0; place < group_size; ++place) {
        const int shift = 8 * place;
        const ByteGroup group = (each_byte(neighbour) & ~(ByteGroup{0xFF} << shift)) |
                                (ByteGroup{static_cast<unsigned char>(byte)} << shift);
        const bool marked = (group_test(group) & (ByteGroup{0x80} << shift)) != 0;
        if (marked != byte_test(static_cast<unsigned char>(byte))) {
          return false;
        }
      }
    }
  }
  return true;
}

// bytes_matching marks exactly the equal bytes, whatever stands beside them.
constexpr bool matching_marks_equal_bytes(unsigned char wanted) {
  constexpr unsigned char neighbours[] = {0x00, 0x7F, 0x80, 0xFF};
  return group_test_agrees([wanted](ByteGroup group) { return bytes_matching(group, wanted); },
                           [wanted](unsigned char byte) { return byte == wanted; }, neighbours);
}
static_assert(matching_marks_equal_bytes(0x09) && matching_marks_equal_bytes(0x0A) &&
                  matching_marks_equal_bytes(0x20) && matching_marks_equal_bytes(0x00) &&
                  matching_marks_equal_bytes(0x7F),
              "bytes_matching misses or invents a byte");

// The marks of `marks` for the bytes from offset `from` (0 to 7) on in
// memory; those before it cleared.
inline ByteGroup marks_from(ByteGroup marks, int32_t from) {
  if constexpr (std::endian::native == std::endian::little) {
    return marks & (~ByteGroup{0} << (8 * from));
  } else {
    return marks & (~ByteGroup{0} >> (8 * from));
  }
}

// Offset in memory of the first byte whose high bit is set in `marks`
// (not 0).
inline int32_t first_marked(ByteGroup marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return std::countr_zero(marks) / 8;
  } else {
    return std::countl_zero(marks) / 8;
  }
}

// Offset in memory of the last byte whose high bit is set in `marks` (not
// 0).
inline int32_t last_marked(ByteGroup marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return (63 - std::countl_zero(marks)) / 8;
  } else {
    return 7 - std::countr_zero(marks) / 8;
  }
}

// The first byte from `text` on, before `end`, that `group_test` marks in
// its group and `byte_test` passes on its own (the two must agree), or
// `end`. Eight bytes at a time are tested as one group; where fewer than
// eight are left after them but the whole range holds eight, its last eight
// are tested again as one group, with the marks of the bytes already tested
// cleared. Only a range of fewer than eight bytes is walked byte by byte.
// Nothing outside the range is read.
template <typename GroupTest, typename ByteTest>
inline const char* find_first(const char* text, const char* end, GroupTest group_test,
                              ByteTest byte_test) {
  const char* const start = text;
  while (end - text >= group_size) {
    const ByteGroup marks = group_test(load_group(text));
    if (marks != 0) {
      return text + first_marked(marks);
    }
    text += group_size;
  }
  if (text == end) {
    return end;
  }
  if (end - start >= group_size) {
    const char* const last = end - group_size;
    const ByteGroup marks =
        marks_from(group_test(load_group(last)), static_cast<int32_t>(text - last));
    return marks != 0 ? last + first_marked(marks) : end;
  }
  while (text != end && !byte_test(static_cast<unsigned char>(*text))) {
    ++text;
  }
  return text;
}

}  // namespace checker
