/*
 * Checks the table of BIOS keyboard words for unshifted keys in two ways. Fixed expectations pin
 * chosen words, the keys that have none, and the number of keys that have one. The last test then
 * types each key that has a word on a simulated machine and compares the BIOS buffer with the
 * table, so table and simulation cannot drift apart unnoticed.
 */
#include "../pcsim/BiosKeyWords.h"

#include <gtest/gtest.h>

#include "../../pcat/Machine.h"
#include "HostTestSupport.h"

namespace host {
namespace {

using pcat::Key;

TEST(BiosKeyWord, UnshiftedWordsOfNamedKeys) {
  struct Case {
    Key key;
    uint16_t word;
  };
  // The high byte is normally the scan code and the low byte the character: A gives 1E and 61
  // ('a'). Function keys have low byte 00; E0 tells Up (48E0) from Keypad8 (4800).
  const Case cases[] = {
      {Key::A, 0x1E61},        {Key::Z, 0x2C7A},         {Key::Q, 0x1071},
      {Key::Enter, 0x1C0D},    {Key::Esc, 0x011B},       {Key::Space, 0x3920},
      {Key::Tab, 0x0F09},      {Key::Backspace, 0x0E08}, {Key::Digit1, 0x0231},
      {Key::Digit0, 0x0B30},   {Key::Minus, 0x0C2D},     {Key::Equals, 0x0D3D},
      {Key::F1, 0x3B00},       {Key::F10, 0x4400},       {Key::F11, 0x8500},
      {Key::F12, 0x8600},      {Key::Up, 0x48E0},        {Key::Delete, 0x53E0},
      {Key::PageDown, 0x51E0}, {Key::Backquote, 0x2960}, {Key::Backslash, 0x2B5C},
      {Key::Slash, 0x352F},    {Key::KeypadEnter, 0xE00D}, {Key::KeypadDivide, 0xE02F},
      {Key::Keypad8, 0x4800},  {Key::KeypadPlus, 0x4E2B},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BiosKeyWord(c.key), c.word) << "key " << pcat::KeyName(c.key);
  }
}

TEST(BiosKeyWord, ShiftAndLockKeysStoreNothing) {
  for (const Key key : {Key::LShift, Key::RShift, Key::LCtrl, Key::RCtrl, Key::LAlt, Key::RAlt,
                        Key::CapsLock, Key::NumLock, Key::ScrollLock, Key::PrintScreen,
                        Key::Pause}) {
    EXPECT_EQ(BiosKeyWord(key), std::nullopt) << "key " << pcat::KeyName(key);
  }
}

TEST(BiosKeyWord, EveryOtherKeyHasAWord) {
  int keys_with_words = 0;
  for (int index = 0; index < pcat::KeyCount; ++index) {
    if (BiosKeyWord(static_cast<Key>(index))) ++keys_with_words;
  }
  // The 11 are the keys listed in ShiftAndLockKeysStoreNothing; a key added without a word fails
  // here.
  EXPECT_EQ(keys_with_words, pcat::KeyCount - 11);
}

}  // namespace
}  // namespace host

namespace host {
namespace {

int WaitForTheKeyboard() {
  // Outlasts the tap at 10 ms and reads no key, so the word is still in the buffer after the run.
  kbd::WaitMilliseconds(300);
  return 0;
}

// The words typed-ahead keys get are those the simulated BIOS stores when
// the key is typed on the machine.
TEST(BiosKeyWord, MatchesTheSimulatedBios) {
  for (int index = 0; index < pcat::KeyCount; ++index) {
    const auto key = static_cast<pcat::Key>(index);
    const std::optional<uint16_t> word = BiosKeyWord(key);
    if (!word) continue;
    // A new machine for each key keeps earlier words out of the buffer.
    pcat::Machine machine;
    machine.TapAt(10 * pcat::MicrosecondsPerMillisecond, key);
    machine.Run(WaitForTheKeyboard);
    // Compares the whole buffer, so a missing or an additional word fails too.
    EXPECT_EQ(machine.BiosBuffer(), std::vector<uint16_t>{*word}) << "key " << pcat::KeyName(key);
  }
}

}  // namespace
}  // namespace host
