// The key words that typed-ahead keys leave in the BIOS buffer.
#include <gtest/gtest.h>

#include "../../kbd/common/Hardware.h"
#include "../Bios.h"
#include "../Machine.h"

namespace pcat {
namespace {

TEST(UnshiftedKeyWord, UnshiftedWordsOfNamedKeys) {
  struct Case {
    Key key;
    uint16_t word;
  };
  const Case cases[] = {
      {Key::A, 0x1E61},        {Key::Z, 0x2C7A},           {Key::Q, 0x1071},
      {Key::Enter, 0x1C0D},    {Key::Esc, 0x011B},         {Key::Space, 0x3920},
      {Key::Tab, 0x0F09},      {Key::Backspace, 0x0E08},   {Key::Digit1, 0x0231},
      {Key::Digit0, 0x0B30},   {Key::Minus, 0x0C2D},       {Key::Equals, 0x0D3D},
      {Key::F1, 0x3B00},       {Key::F10, 0x4400},         {Key::F11, 0x8500},
      {Key::F12, 0x8600},      {Key::Up, 0x48E0},          {Key::Delete, 0x53E0},
      {Key::PageDown, 0x51E0}, {Key::Backquote, 0x2960},   {Key::Backslash, 0x2B5C},
      {Key::Slash, 0x352F},    {Key::KeypadEnter, 0xE00D}, {Key::KeypadDivide, 0xE02F},
      {Key::Keypad8, 0x4800},  {Key::KeypadPlus, 0x4E2B},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnshiftedKeyWord(c.key), c.word) << "key " << KeyName(c.key);
  }
}

TEST(UnshiftedKeyWord, ShiftAndLockKeysStoreNothing) {
  for (const Key key :
       {Key::LShift, Key::RShift, Key::LCtrl, Key::RCtrl, Key::LAlt, Key::RAlt, Key::CapsLock,
        Key::NumLock, Key::ScrollLock, Key::PrintScreen, Key::Pause}) {
    EXPECT_EQ(UnshiftedKeyWord(key), std::nullopt) << "key " << KeyName(key);
  }
}

TEST(UnshiftedKeyWord, EveryOtherKeyHasAWord) {
  int keys_with_words = 0;
  for (int index = 0; index < KeyCount; ++index) {
    if (UnshiftedKeyWord(static_cast<Key>(index))) ++keys_with_words;
  }
  EXPECT_EQ(keys_with_words, KeyCount - 11);
}

int WaitForTheKeyboard() {
  kbd::WaitMilliseconds(300);
  return 0;
}

// The words are those the INT 9 handler stores when the key is typed on
// the machine.
TEST(UnshiftedKeyWord, MatchesTheSimulatedBios) {
  for (int index = 0; index < KeyCount; ++index) {
    const auto key = static_cast<Key>(index);
    const std::optional<uint16_t> word = UnshiftedKeyWord(key);
    if (!word) continue;
    Machine machine;
    machine.TapAt(10 * MicrosecondsPerMillisecond, key);
    machine.Run(WaitForTheKeyboard);
    EXPECT_EQ(machine.BiosBuffer(), std::vector<uint16_t>{*word}) << "key " << KeyName(key);
  }
}

}  // namespace
}  // namespace pcat
