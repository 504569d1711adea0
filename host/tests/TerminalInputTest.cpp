#include "../terminal/TerminalInput.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "HostTestSupport.h"

namespace host {
namespace {

// The key words that keys typed before the start leave in the BIOS buffer,
// as "1E61 1C0D".
std::string TypeaheadText(const std::string& typed) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "no pipe";
  if (write(pipe_fds[1], typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
    return "not written";
  }
  TerminalInput input(pipe_fds[0], InputKind::Terminal);
  std::string text;
  for (const uint16_t word : input.TakeTypeahead()) {
    if (!text.empty()) text += ' ';
    text += test::Hex(word, 4);
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  return text;
}

TEST(TerminalTypeahead, KeysTypedBeforeTheStartAreTheWordsTheBiosStores) {
  struct Case {
    const char* typed;
    const char* words;
  };
  const Case cases[] = {
      {"", ""},
      {"a1 ", "1E61 0231 3920"},
      {"A!", "1E41 0221"},             // Shift: the key's scan code, the shifted character
      {"\x03\x1a", "2E03 2C1A"},       // Ctrl-C, Ctrl-Z
      {"\r\t\x7f", "1C0D 0F09 0E08"},  // Enter, Tab, Backspace
      {"\x1b[A\x1b[6~", "48E0 51E0"},  // Up and Page Down, the enhanced keys' words
      {"x\x1b", "2D78 011B"},          // a lone ESC at the end is the Esc key
      {"\x1b"
       "x\x1b[1;2A",
       ""},  // Alt+X and Shift+Up are dropped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TypeaheadText(c.typed), c.words) << "case " << &c - cases;
  }
}

}  // namespace
}  // namespace host
