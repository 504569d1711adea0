// The one way tests write bytes and words as text: upper-case hexadecimal,
// two digits unless told otherwise ("1C"; a word with four, "1E61"), the
// values of a list separated by single spaces, each as wide as its type
// ("FA AB 83", "1E61 1C0D").
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <ranges>
#include <string>

namespace pcat::test {

inline std::string HexText(unsigned value, int digits = 2) {
  char text[40];  // room for any width asked
  std::snprintf(text, sizeof text, "%0*X", digits < 32 ? digits : 32, value);
  return text;
}

template <std::ranges::range Values>
std::string HexText(const Values& values) {
  std::string text;
  for (const auto value : values) {
    if (!text.empty()) text += ' ';
    text += HexText(static_cast<unsigned>(value), static_cast<int>(2 * sizeof value));
  }
  return text;
}

inline std::string HexText(std::initializer_list<uint8_t> bytes) {
  return HexText<std::initializer_list<uint8_t>>(bytes);
}

}  // namespace pcat::test
