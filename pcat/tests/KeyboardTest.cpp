// Tests of the MF2 keyboard on its own: key names, the scan-code tables of
// sets 1-3, the codes that follow the keyboard's shift state and Num Lock
// mode, and the keyboard's behaviour on a recording wire in place of the
// controller (command replies, typematic timing, inhibit, buffer overrun,
// frame timing, an absent keyboard).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../Key.h"
#include "../Keyboard.h"
#include "../ScanCodes.h"
#include "pcat/testing/HexText.h"
#include "pcat/testing/KeyboardRig.h"
#include "pcat/testing/Machines.h"

namespace pcat {
namespace {

using test::HexText;
using test::KeyboardInSet;
using test::KeyboardRig;
using test::KeyboardWithId;
using test::NoKeyboard;
using test::TranslateSet2ToSet1;

// Rig times are in microseconds, so a bare number such as RunUntil(500) is half a millisecond,
// while Milliseconds(5) gives 5000.
constexpr Microseconds Milliseconds(int64_t count) { return count * MicrosecondsPerMillisecond; }

// No range check: the loops pass 0 to KeyCount - 1, which reaches each key only as long as the
// enumerators run from zero without gaps.
Key KeyAt(int index) { return static_cast<Key>(index); }

// ---------------------------------------------------------------- key names

TEST(KeyNames, RoundTripEveryKey) {
  // The set stores views, not copies, so the text KeyName returns has to outlive the loop. Names
  // in static storage do.
  std::set<std::string_view> seen;
  for (int index = 0; index < KeyCount; ++index) {
    const Key key = KeyAt(index);
    const std::string_view name = KeyName(key);
    SCOPED_TRACE(testing::Message() << "key #" << index << " \"" << name << "\"");
    EXPECT_FALSE(name.empty());
    // insert returns false in second when the name is already there, so a duplicate is reported at
    // the later of the two keys. It would also break the round trip, since one name can lead back
    // to one key only.
    EXPECT_TRUE(seen.insert(name).second) << "name used twice";
    EXPECT_EQ(KeyFromName(name), key);
  }
}

TEST(KeyNames, MatchExactlyTheScriptNames) {
  struct Case {
    const char* name;
    std::optional<Key> key;
  };
  // The lookup compares the whole name, case included, and trims nothing: "Esc" is found, while
  // "esc", " A" and "Escape" are not. Digits go by the bare figure, so "0" is Digit0 but the
  // enumerator's own spelling "Digit1" is unknown. An empty name gives nullopt as well.
  const Case cases[] = {
      {"Esc", Key::Esc},
      {"Enter", Key::Enter},
      {"Space", Key::Space},
      {"0", Key::Digit0},
      {"9", Key::Digit9},
      {"A", Key::A},
      {"Z", Key::Z},
      {"F12", Key::F12},
      {"LeftBracket", Key::LeftBracket},
      {"Backquote", Key::Backquote},
      {"RAlt", Key::RAlt},
      {"PageDown", Key::PageDown},
      {"IntlBackslash", Key::IntlBackslash},
      {"KeypadEnter", Key::KeypadEnter},
      {"Keypad0", Key::Keypad0},
      {"Pause", Key::Pause},
      {"esc", std::nullopt},
      {"", std::nullopt},
      {"Digit1", std::nullopt},
      {"F13", std::nullopt},
      {" A", std::nullopt},
      {"Escape", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyFromName(c.name), c.key) << "name \"" << c.name << "\"";
  }
  // Count is one of the enumerators but not a key. It must give an empty name, which KeyFromName
  // in turn refuses.
  EXPECT_EQ(KeyName(Key::Count), "");
}

// --------------------------------------------------------------- scan codes

TEST(ScanCodes, SendTheMf2SequenceOfEachSet) {
  struct Case {
    Key key;
    int set;
    const char* make;
    const char* release;  // "" for a make-only key
  };
  // These are the codes with no modifier held and Num Lock off. In set 1 a break is the make with
  // the top bit set, so 48 becomes C8. Set 2 puts F0 before the last byte but after the prefix, so
  // E0 75 becomes E0 F0 75. PrintScreen is two codes in sets 1 and 2, and its break takes them
  // back in reverse order: 7C, then 12.
  const Case cases[] = {
      {Key::Esc, 2, "76", "F0 76"},
      {Key::Esc, 1, "01", "81"},
      {Key::Esc, 3, "08", "F0 08"},
      {Key::Up, 2, "E0 75", "E0 F0 75"},
      {Key::Up, 1, "E0 48", "E0 C8"},
      {Key::Up, 3, "63", "F0 63"},
      {Key::A, 2, "1C", "F0 1C"},
      {Key::A, 1, "1E", "9E"},
      {Key::A, 3, "1C", "F0 1C"},
      {Key::F7, 2, "83", "F0 83"},
      {Key::F7, 1, "41", "C1"},
      {Key::RCtrl, 2, "E0 14", "E0 F0 14"},
      {Key::RCtrl, 3, "58", "F0 58"},
      {Key::KeypadDivide, 2, "E0 4A", "E0 F0 4A"},
      {Key::KeypadDivide, 1, "E0 35", "E0 B5"},
      {Key::KeypadEnter, 2, "E0 5A", "E0 F0 5A"},
      {Key::KeypadMinus, 3, "84", "F0 84"},
      {Key::IntlBackslash, 2, "61", "F0 61"},
      {Key::IntlBackslash, 1, "56", "D6"},
      {Key::IntlBackslash, 3, "13", "F0 13"},
      {Key::Pause, 2, "E1 14 77 E1 F0 14 F0 77", ""},
      {Key::Pause, 1, "E1 1D 45 E1 9D C5", ""},
      {Key::Pause, 3, "62", "F0 62"},
      {Key::PrintScreen, 2, "E0 12 E0 7C", "E0 F0 7C E0 F0 12"},
      {Key::PrintScreen, 1, "E0 2A E0 37", "E0 B7 E0 AA"},
      {Key::PrintScreen, 3, "57", "F0 57"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << KeyName(c.key) << " in set " << c.set);
    // HexText writes an empty sequence as an empty string, so a make-only key needs no branch of
    // its own.
    EXPECT_EQ(HexText(MakeCode(c.key, c.set)), c.make);
    EXPECT_EQ(HexText(BreakCode(c.key, c.set)), c.release);
  }
}

// Set 1 is what a translating controller makes of set 2, so both tables
// must agree through the 8042's translation for every key, up and down.
TEST(ScanCodes, SetOneIsSetTwoThroughTheControllerTranslation) {
  for (int index = 0; index < KeyCount; ++index) {
    const Key key = KeyAt(index);
    SCOPED_TRACE(KeyName(key));
    // The translation drops F0 and sets the top bit of the code after it. For Up, E0 75 becomes E0
    // 48 and E0 F0 75 becomes E0 C8. A code changed in one table alone fails here under the key's
    // name, so change both together.
    EXPECT_EQ(HexText(TranslateSet2ToSet1(MakeCode(key, 2))), HexText(MakeCode(key, 1)));
    EXPECT_EQ(HexText(TranslateSet2ToSet1(BreakCode(key, 2))), HexText(BreakCode(key, 1)));
  }
}

TEST(ScanCodes, GiveEveryKeyItsOwnMakeInEachSet) {
  for (int set = 1; set <= 3; ++set) {
    // A fresh set for each scan-code set, since the same bytes may stand for different keys in
    // different sets. Whole sequences are compared because a prefix can be the only difference: in
    // set 1 the keypad's 7 is 47 and Home is E0 47.
    std::set<std::string> makes;
    for (int index = 0; index < KeyCount; ++index) {
      const std::string make = HexText(MakeCode(KeyAt(index), set));
      EXPECT_FALSE(make.empty()) << KeyName(KeyAt(index)) << " in set " << set;
      EXPECT_TRUE(makes.insert(make).second)
          << KeyName(KeyAt(index)) << " shares " << make << " in set " << set;
    }
  }
}

TEST(ScanCodes, SetThreeSendsOneByteAndF0Break) {
  for (int index = 0; index < KeyCount; ++index) {
    const Key key = KeyAt(index);
    SCOPED_TRACE(KeyName(key));
    // The rule covers the awkward keys too: Pause, which has no break in sets 1 and 2, is 62 and
    // F0 62 here, and PrintScreen shrinks to 57 and F0 57.
    const auto make = MakeCode(key, 3);
    // ASSERT leaves the whole test at the first key of the wrong length, so the keys after it are
    // then not checked.
    ASSERT_EQ(make.size(), 1u);
    EXPECT_EQ(HexText(BreakCode(key, 3)), "F0 " + HexText(make));
  }
}

TEST(ScanCodes, KnowOnlySetsOneToThree) {
  // 0 and 4 lie just outside the valid range on either side. An unknown set or key gives an empty
  // sequence, which callers can send without a special case.
  EXPECT_TRUE(MakeCode(Key::Esc, 0).empty());
  EXPECT_TRUE(BreakCode(Key::Esc, 4).empty());
  EXPECT_TRUE(MakeCode(Key::Count, 2).empty());
}

// ------------------------------------------------------------ keys on the wire

TEST(KeyboardKeys, SendMakeAndBreakInTheConfiguredSet) {
  struct Case {
    int set;
    Key key;
    const char* expected;
  };
  // The same codes as in the tables above, but now through Press, Release, the scan buffer and the
  // wire, so a fault in the order of the bytes or in the choice of the set shows up here even when
  // the tables are right.
  const Case cases[] = {
      {2, Key::Esc, "76 F0 76"},
      {2, Key::Up, "E0 75 E0 F0 75"},
      {1, Key::Esc, "01 81"},
      {1, Key::Up, "E0 48 E0 C8"},
      {3, Key::Esc, "08 F0 08"},
      {3, Key::Up, "63 F0 63"},
      {2, Key::Pause, "E1 14 77 E1 F0 14 F0 77"},
      {1, Key::Pause, "E1 1D 45 E1 9D C5"},
      {2, Key::PrintScreen, "E0 12 E0 7C E0 F0 7C E0 F0 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << KeyName(c.key) << " in set " << c.set);
    KeyboardRig rig(KeyboardInSet(c.set));
    // Tap runs the clock itself: it holds the key for 10 ms, far below the 500 ms typematic delay,
    // and then gives the break time to arrive. The bytes can be read straight afterwards.
    rig.Tap(c.key);
    EXPECT_EQ(rig.controller.Bytes(), c.expected);
    EXPECT_EQ(rig.keyboard.ScanCodeSet(), c.set);
  }
}

TEST(KeyboardKeys, StartInTheDefaultSetWhenConfiguredWithNoSuchSet) {
  // 7 is neither clamped to 3 nor left to produce empty codes. The keyboard falls back to set 2,
  // the same set a reset selects.
  KeyboardRig rig(KeyboardInSet(7));
  EXPECT_EQ(rig.keyboard.ScanCodeSet(), 2);
}

TEST(KeyboardKeys, PressOfAKeyAlreadyDownSendsNothing) {
  KeyboardRig rig;
  rig.keyboard.Press(Key::A);
  // Repeats come from the keyboard's own typematic timer. A caller passing on a repeating host key
  // must not add makes, so a second Press is dropped, and so is the Release of a key that is not
  // down.
  rig.keyboard.Press(Key::A);
  rig.keyboard.Release(Key::A);
  rig.keyboard.Release(Key::A);
  rig.keyboard.Release(Key::B);  // never pressed
  rig.RunForMilliseconds(100);
  EXPECT_EQ(rig.controller.Bytes(), "1C F0 1C");
}

// ------------------------------------------------------------- shift state

// The state a key is then pressed in: the Num Lock mode if asked for, from
// where the keyboard takes it, ED from the host; the held keys down in
// order, 20 ms for their codes, which are then forgotten.
void EnterState(KeyboardRig& rig, bool num_lock, const std::vector<Key>& held) {
  // Num Lock comes before the keys, and the two FA replies to ED are cleared by the Forget below
  // together with the codes of the held keys.
  if (num_lock) rig.HostSends({0xED, 0x02});
  for (Key key : held) rig.keyboard.Press(key);
  // Long enough for the few bytes of the held keys at 1 ms each, and well below the 500 ms after
  // which the last held key would start to repeat into the bytes under test.
  rig.RunForMilliseconds(20);
  rig.controller.Forget();
}

// Every key whose codes depend on the keyboard's state, in the states that
// tell them apart: the bytes of the make and the break as the keyboard sends
// them, or as a translating controller passes set 2 on (set 3 has none of
// this). The held keys go down first, in order, and stay down.
TEST(KeyboardShiftState, SendsTheCodesOfEachStateOnTheWire) {
  enum class Wire { Raw, Translated };
  struct Case {
    const char* name;
    Key key;
    std::vector<Key> held;
    bool num_lock;
    int set;
    Wire wire;
    const char* make;
    const char* release;  // "" for make-only
  };
  using enum Wire;
  // For the grey keys, Num Lock and Shift cancel out. With Num Lock alone Insert is wrapped in a
  // fake Shift, E0 12 before and E0 F0 12 after. With Shift alone the held Shift is undone first,
  // E0 F0 12, and put back after the break, E0 12. With both the code is bare. Keypad / reacts to
  // Shift only, and PrintScreen loses its fake Shift under Shift or Ctrl. Two Shifts are undone
  // and put back left first, whichever went down first, which is why the two Left rows press them
  // in opposite orders.
  const Case cases[] = {
      {"Pause alone", Key::Pause, {}, false, 2, Raw, "E1 14 77 E1 F0 14 F0 77", ""},
      {"Pause alone, set 1", Key::Pause, {}, false, 1, Raw, "E1 1D 45 E1 9D C5", ""},
      {"Ctrl+Pause is Break", Key::Pause, {Key::LCtrl}, false, 2, Raw, "E0 7E E0 F0 7E", ""},
      {"Ctrl+Pause is Break, set 1", Key::Pause, {Key::LCtrl}, false, 1, Raw, "E0 46 E0 C6", ""},
      {"Ctrl+Pause translated", Key::Pause, {Key::LCtrl}, false, 2, Translated, "E0 46 E0 C6", ""},
      {"right Ctrl+Pause is Break", Key::Pause, {Key::RCtrl}, false, 2, Raw, "E0 7E E0 F0 7E", ""},
      {"Shift+Pause stays Pause",
       Key::Pause,
       {Key::LShift},
       false,
       1,
       Raw,
       "E1 1D 45 E1 9D C5",
       ""},
      {"Ctrl+Pause, set 3", Key::Pause, {Key::LCtrl}, false, 3, Raw, "62", "F0 62"},
      {"PrintScreen alone",
       Key::PrintScreen,
       {},
       false,
       2,
       Raw,
       "E0 12 E0 7C",
       "E0 F0 7C E0 F0 12"},
      {"PrintScreen alone translated",
       Key::PrintScreen,
       {},
       false,
       2,
       Translated,
       "E0 2A E0 37",
       "E0 B7 E0 AA"},
      {"PrintScreen with Num Lock",
       Key::PrintScreen,
       {},
       true,
       1,
       Raw,
       "E0 2A E0 37",
       "E0 B7 E0 AA"},
      {"Shift+PrintScreen", Key::PrintScreen, {Key::LShift}, false, 2, Raw, "E0 7C", "E0 F0 7C"},
      {"right Shift+PrintScreen, set 1",
       Key::PrintScreen,
       {Key::RShift},
       false,
       1,
       Raw,
       "E0 37",
       "E0 B7"},
      {"Ctrl+PrintScreen", Key::PrintScreen, {Key::RCtrl}, false, 1, Raw, "E0 37", "E0 B7"},
      {"Alt+PrintScreen is SysRq", Key::PrintScreen, {Key::LAlt}, false, 2, Raw, "84", "F0 84"},
      {"Alt+PrintScreen translated",
       Key::PrintScreen,
       {Key::LAlt},
       false,
       2,
       Translated,
       "54",
       "D4"},
      {"right Alt+PrintScreen, set 1", Key::PrintScreen, {Key::RAlt}, false, 1, Raw, "54", "D4"},
      {"Alt+Shift+PrintScreen is SysRq",
       Key::PrintScreen,
       {Key::LShift, Key::LAlt},
       false,
       1,
       Raw,
       "54",
       "D4"},
      {"Alt+PrintScreen, set 3", Key::PrintScreen, {Key::LAlt}, false, 3, Raw, "57", "F0 57"},
      {"Insert alone", Key::Insert, {}, false, 2, Raw, "E0 70", "E0 F0 70"},
      {"Insert with Num Lock", Key::Insert, {}, true, 2, Raw, "E0 12 E0 70", "E0 F0 70 E0 F0 12"},
      {"Insert with Num Lock translated",
       Key::Insert,
       {},
       true,
       2,
       Translated,
       "E0 2A E0 52",
       "E0 D2 E0 AA"},
      {"Insert with Num Lock, set 1", Key::Insert, {}, true, 1, Raw, "E0 2A E0 52", "E0 D2 E0 AA"},
      {"Shift+Insert",
       Key::Insert,
       {Key::LShift},
       false,
       2,
       Raw,
       "E0 F0 12 E0 70",
       "E0 F0 70 E0 12"},
      {"Shift+Insert translated",
       Key::Insert,
       {Key::LShift},
       false,
       2,
       Translated,
       "E0 AA E0 52",
       "E0 D2 E0 2A"},
      {"Shift+Insert, set 1",
       Key::Insert,
       {Key::LShift},
       false,
       1,
       Raw,
       "E0 AA E0 52",
       "E0 D2 E0 2A"},
      {"Shift+Insert, set 3", Key::Insert, {Key::LShift}, false, 3, Raw, "67", "F0 67"},
      {"right Shift+Up", Key::Up, {Key::RShift}, false, 2, Raw, "E0 F0 59 E0 75", "E0 F0 75 E0 59"},
      {"right Shift+Up translated",
       Key::Up,
       {Key::RShift},
       false,
       2,
       Translated,
       "E0 B6 E0 48",
       "E0 C8 E0 36"},
      {"right Shift+Up, set 1",
       Key::Up,
       {Key::RShift},
       false,
       1,
       Raw,
       "E0 B6 E0 48",
       "E0 C8 E0 36"},
      {"both Shifts+Left",
       Key::Left,
       {Key::RShift, Key::LShift},
       false,
       2,
       Raw,
       "E0 F0 12 E0 F0 59 E0 6B",
       "E0 F0 6B E0 12 E0 59"},
      {"both Shifts+Left, set 1",
       Key::Left,
       {Key::LShift, Key::RShift},
       false,
       1,
       Raw,
       "E0 AA E0 B6 E0 4B",
       "E0 CB E0 2A E0 36"},
      {"Down with Num Lock", Key::Down, {}, true, 2, Translated, "E0 2A E0 50", "E0 D0 E0 AA"},
      {"Right with Num Lock, set 3", Key::Right, {}, true, 3, Raw, "6A", "F0 6A"},
      {"Shift+Home with Num Lock is bare",
       Key::Home,
       {Key::LShift},
       true,
       1,
       Raw,
       "E0 47",
       "E0 C7"},
      {"both Shifts+End with Num Lock is bare",
       Key::End,
       {Key::LShift, Key::RShift},
       true,
       2,
       Raw,
       "E0 69",
       "E0 F0 69"},
      {"Ctrl+Delete with Num Lock",
       Key::Delete,
       {Key::LCtrl},
       true,
       2,
       Raw,
       "E0 12 E0 71",
       "E0 F0 71 E0 F0 12"},
      {"Alt+PageUp", Key::PageUp, {Key::LAlt}, false, 1, Raw, "E0 49", "E0 C9"},
      {"PageDown with Num Lock, set 1",
       Key::PageDown,
       {},
       true,
       1,
       Raw,
       "E0 2A E0 51",
       "E0 D1 E0 AA"},
      {"keypad / with Num Lock", Key::KeypadDivide, {}, true, 1, Raw, "E0 35", "E0 B5"},
      {"Shift+keypad /",
       Key::KeypadDivide,
       {Key::LShift},
       false,
       2,
       Raw,
       "E0 F0 12 E0 4A",
       "E0 F0 4A E0 12"},
      {"Shift+keypad / translated",
       Key::KeypadDivide,
       {Key::LShift},
       false,
       2,
       Translated,
       "E0 AA E0 35",
       "E0 B5 E0 2A"},
      {"right Shift+keypad / with Num Lock",
       Key::KeypadDivide,
       {Key::RShift},
       true,
       1,
       Raw,
       "E0 B6 E0 35",
       "E0 B5 E0 36"},
      {"Shift+keypad /, set 3", Key::KeypadDivide, {Key::LShift}, false, 3, Raw, "77", "F0 77"},
      {"keypad 7 with Num Lock", Key::Keypad7, {}, true, 1, Raw, "47", "C7"},
      {"keypad Enter with Shift",
       Key::KeypadEnter,
       {Key::LShift},
       false,
       2,
       Raw,
       "E0 5A",
       "E0 F0 5A"},
      {"Shift+A", Key::A, {Key::LShift}, true, 2, Raw, "1C", "F0 1C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyboardRig rig(KeyboardInSet(c.set));
    EnterState(rig, c.num_lock, c.held);
    // Takes what has arrived since the last call. The bytes are copied before Forget empties the
    // recording, so that the second call returns the break without the make before it.
    const auto on_the_wire = [&]() {
      const std::vector<uint8_t> bytes = rig.controller.ByteValues();
      rig.controller.Forget();
      // The translation runs over a whole make or break at once, because F0 changes the code that
      // follows it. The two must not end up in separate pieces.
      return HexText(c.wire == Translated ? TranslateSet2ToSet1(bytes) : bytes);
    };
    rig.keyboard.Press(c.key);
    // The longest make here, both Shifts with Left in set 2, is 8 bytes or 8 ms, so 20 ms catches
    // it whole and still ends long before a repeat.
    rig.RunForMilliseconds(20);
    EXPECT_EQ(on_the_wire(), c.make) << "make";
    rig.keyboard.Release(c.key);
    rig.RunForMilliseconds(20);
    EXPECT_EQ(on_the_wire(), c.release) << "break";
  }
}

// What a translating controller makes of set 2 is set 1 in every state too:
// every key, transition and combination of Shifts, Ctrl, Alt and Num Lock.
TEST(KeyboardShiftState, SetOneIsSetTwoThroughTheTranslationInEveryState) {
  // Five flags give 32 states, one bit each. For example, bits 17 is 16 + 1: Num Lock on and left
  // Shift held, the state in which a grey key is sent bare.
  for (int bits = 0; bits < 32; ++bits) {
    ShiftState state;
    state.left_shift = (bits & 1) != 0;
    state.right_shift = (bits & 2) != 0;
    state.ctrl = (bits & 4) != 0;
    state.alt = (bits & 8) != 0;
    state.num_lock = (bits & 16) != 0;
    for (int index = 0; index < KeyCount; ++index) {
      for (const KeyTransition transition :
           {KeyTransition::Make, KeyTransition::Repeat, KeyTransition::Break}) {
        const Key key = KeyAt(index);
        SCOPED_TRACE(testing::Message() << KeyName(key) << " state bits " << bits << " transition "
                                        << static_cast<int>(transition));
        // KeyCodes is called directly, with no keyboard or clock, which makes all the combinations
        // cheap to cover. A transition that sends nothing, such as the break of Pause, has to be
        // empty in both sets to pass.
        EXPECT_EQ(HexText(TranslateSet2ToSet1(KeyCodes(key, transition, 2, state).View())),
                  HexText(KeyCodes(key, transition, 1, state).View()));
      }
    }
  }
}

// A held key repeats its own code, never the fake shifts around it; they
// come once with the make and once with the break.
TEST(KeyboardShiftState, RepeatSendsOnlyTheKeysOwnCode) {
  struct Case {
    const char* name;
    Key key;
    std::vector<Key> held;
    bool num_lock;
    const char* expected;
  };
  // In the first row the make is E0 12 E0 70, the two repeats are E0 70 each, and the break is E0
  // F0 70 E0 F0 12. Repeating the E0 12 as well would give the host several fake presses for a
  // single fake release. SysRq has no fake Shift, so its repeats are plain 84.
  const Case cases[] = {
      {"Insert with Num Lock", Key::Insert, {}, true, "E0 12 E0 70 E0 70 E0 70 E0 F0 70 E0 F0 12"},
      {"Shift+Up", Key::Up, {Key::LShift}, false, "E0 F0 12 E0 75 E0 75 E0 75 E0 F0 75 E0 12"},
      {"PrintScreen", Key::PrintScreen, {}, false, "E0 12 E0 7C E0 7C E0 7C E0 F0 7C E0 F0 12"},
      {"Alt+PrintScreen", Key::PrintScreen, {Key::LAlt}, false, "84 84 84 F0 84"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyboardRig rig;
    EnterState(rig, c.num_lock, c.held);
    // This press takes the repeat over from the held modifier, so the 500 ms count from here. A
    // third repeat would fall due at 683 ms, after the release at 600.
    rig.keyboard.Press(c.key);
    rig.RunForMilliseconds(600);  // the make, and repeats at 500 and 592 ms
    rig.keyboard.Release(c.key);
    rig.RunForMilliseconds(20);
    EXPECT_EQ(rig.controller.Bytes(), c.expected);
  }
}

// Each code follows the keys held at the moment it is sent: Shifts going
// up and down between a grey key's make and break change what each sends.
TEST(KeyboardShiftState, EachCodeFollowsTheShiftsHeldWhenItIsSent) {
  KeyboardRig rig;
  // 20 ms apart, so that the 16-byte buffer never fills.
  const auto press = [&](Key key) {
    rig.keyboard.Press(key);
    rig.RunForMilliseconds(20);
  };
  const auto release = [&](Key key) {
    rig.keyboard.Release(key);
    rig.RunForMilliseconds(20);
  };
  press(Key::LShift);
  press(Key::RShift);
  press(Key::Down);  // both undone, left first
  release(Key::RShift);
  // The break is worked out afresh, not kept as the mirror of the make: the make undid two Shifts,
  // but only the one still held is restored. Restoring both would leave the host with a right
  // Shift that is no longer down.
  release(Key::Down);  // only the left one put back
  press(Key::Insert);
  release(Key::LShift);
  release(Key::Insert);  // no Shift any more: bare
  // One line per move, except that the first two presses share a line. Together they are 27 bytes,
  // more than the buffer could hold if they were not drained on the way.
  EXPECT_EQ(rig.controller.Bytes(),
            "12 59 "
            "E0 F0 12 E0 F0 59 E0 72 "
            "F0 59 "
            "E0 F0 72 E0 12 "
            "E0 F0 12 E0 70 "
            "F0 12 "
            "E0 F0 70");
}

// Break is make-only like Pause: nothing when Pause comes up, whether Ctrl
// is still down or not, and no repeat while it is held.
TEST(KeyboardShiftState, BreakHasNoBreakCodeAndDoesNotRepeat) {
  for (const bool ctrl_up_first : {false, true}) {
    SCOPED_TRACE(ctrl_up_first ? "Ctrl up first" : "Pause up first");
    KeyboardRig rig;
    // Ctrl has to be down before Pause is pressed, since the choice between Pause and Break is
    // made at the press.
    EnterState(rig, false, {Key::LCtrl});
    rig.keyboard.Press(Key::Pause);
    // Three times the typematic delay, so a repeat of Break would show, and so would one of Ctrl,
    // which was itself repeating until Pause went down.
    rig.RunForMilliseconds(1500);
    if (ctrl_up_first) rig.keyboard.Release(Key::LCtrl);
    rig.keyboard.Release(Key::Pause);
    if (!ctrl_up_first) rig.keyboard.Release(Key::LCtrl);
    rig.RunForMilliseconds(20);
    // The same bytes in both orders: Break sends its make and its release together at the press,
    // and the F0 14 at the end belongs to Ctrl alone.
    EXPECT_EQ(rig.controller.Bytes(), "E0 7E E0 F0 7E F0 14");
  }
}

// The Num Lock mode is the Num Lock bit of the last ED; the Num Lock key
// itself only sends its code. Reset clears the mode, the defaults keep it.
TEST(KeyboardShiftState, NumLockModeFollowsTheIndicatorCommandNotTheKey) {
  struct Case {
    const char* name;
    uint8_t leds_at_start;
    std::vector<uint8_t> host_bytes;
    bool tap_num_lock;
    const char* up;  // the make of Up afterwards
  };
  // Num Lock is the bit 02 of the ED argument: 07 contains it and 05 does not. Up shows the mode,
  // since its make gains E0 12 when the mode is on. With two ED commands the later one counts, so
  // 02 followed by 00 ends up off.
  const Case cases[] = {
      {"off after power-on", 0x00, {}, false, "E0 75"},
      {"the Num Lock key alone changes nothing", 0x00, {}, true, "E0 75"},
      {"ED with Num Lock", 0x00, {0xED, 0x02}, false, "E0 12 E0 75"},
      {"ED with all three", 0x00, {0xED, 0x07}, false, "E0 12 E0 75"},
      {"ED with Caps and Scroll only", 0x00, {0xED, 0x05}, false, "E0 75"},
      {"ED with Num Lock, then without", 0x00, {0xED, 0x02, 0xED, 0x00}, false, "E0 75"},
      {"on from the start", 0x02, {}, false, "E0 12 E0 75"},
      {"on from the start, Num Lock key tapped", 0x02, {}, true, "E0 12 E0 75"},
      {"defaults keep it", 0x02, {0xF6}, false, "E0 12 E0 75"},
      {"reset clears it", 0x02, {0xFF}, false, "E0 75"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MachineConfig config;
    config.keyboard.leds = c.leds_at_start;
    KeyboardRig rig(config);
    rig.HostSends(c.host_bytes);
    rig.RunForMilliseconds(500);  // past a reset's self-test
    // The tap comes after the wait because a key pressed during the self-test is lost. Its own
    // codes, like the replies to the host, go with the Forget that follows.
    if (c.tap_num_lock) rig.Tap(Key::NumLock);
    rig.controller.Forget();
    rig.keyboard.Press(Key::Up);
    rig.RunForMilliseconds(20);
    EXPECT_EQ(rig.controller.Bytes(), c.up);
  }
}

// ------------------------------------------------------------------ the wire

TEST(ControllerEnd, SendsOneByteEveryMillisecond) {
  KeyboardRig rig;
  rig.keyboard.Press(Key::Up);
  rig.RunForMilliseconds(100);
  // The timeline gives the time at which a byte's frame ends. A key pressed on an idle, released
  // line starts at once: E0 takes 0 to 1000 µs and 75 takes 1000 to 2000.
  EXPECT_EQ(rig.controller.Timeline(), "E0@1000 75@2000");
}

TEST(ControllerEnd, StartsFiftyMicrosecondsAfterTheLineIsReleased) {
  KeyboardRig rig;
  rig.keyboard.SetClockLine(ClockLine::Inhibited);
  rig.keyboard.Press(Key::Up);
  // Nothing is sent while the line is held, but the keystroke waits in the buffer.
  rig.RunUntil(Milliseconds(5));
  EXPECT_EQ(rig.controller.Bytes(), "");
  rig.keyboard.SetClockLine(ClockLine::Released);
  rig.RunForMilliseconds(100);
  // Released at 5000 µs, plus 50 µs of waiting and a 1000 µs frame, makes 6050. The wait applies
  // once, so the second byte ends just 1000 µs later.
  EXPECT_EQ(rig.controller.Timeline(), "E0@6050 75@7050");
}

TEST(ControllerEnd, InhibitAbortsTheByteInFlightAndSendsItAgain) {
  KeyboardRig rig;
  rig.keyboard.Press(Key::Up);
  rig.RunUntil(500);
  rig.keyboard.SetClockLine(ClockLine::Inhibited);
  // E0 was half sent, yet it still counts as pending: a byte leaves the queue only when its frame
  // is complete. Taking it out at the start of the frame would lose it here and leave the host a
  // bare 75, the keypad's 8.
  EXPECT_EQ(HexText(rig.keyboard.PendingBytes()), "E0 75");
  rig.RunUntil(3000);
  rig.keyboard.SetClockLine(ClockLine::Released);
  rig.RunForMilliseconds(100);
  // E0 starts over from its first bit: 3000 + 50 + 1000 = 4050. The 500 µs already spent are not
  // credited.
  EXPECT_EQ(rig.controller.Timeline(), "E0@4050 75@5050");
}

TEST(ControllerEnd, InhibitedLineHoldsKeystrokesAndOnlyTheFirstMake) {
  KeyboardRig rig;
  rig.keyboard.SetClockLine(ClockLine::Inhibited);
  rig.keyboard.Press(Key::A);  // held 2 s: typematic would send 17 more makes
  rig.RunUntil(Milliseconds(2000));
  rig.keyboard.Release(Key::A);
  rig.RunUntil(Milliseconds(3000));
  // The break is stored although the repeats were not. Had the repeats been stored, 18 makes would
  // have overrun the 16 places and the break would have been lost, leaving the key stuck down at
  // the host.
  EXPECT_EQ(HexText(rig.keyboard.PendingBytes()), "1C F0 1C");
  rig.keyboard.SetClockLine(ClockLine::Released);
  rig.RunForMilliseconds(100);
  EXPECT_EQ(rig.controller.Timeline(), "1C@3001050 F0@3002050 1C@3003050");
}

TEST(ControllerEnd, RepeatResumesWhenTheLineIsReleased) {
  KeyboardRig rig;
  rig.keyboard.Press(Key::A);
  rig.RunUntil(Milliseconds(100));
  rig.keyboard.SetClockLine(ClockLine::Inhibited);
  rig.RunUntil(Milliseconds(1000));
  rig.keyboard.SetClockLine(ClockLine::Released);
  // The typematic clock runs on through the inhibit and keeps its phase. The first repeat after
  // the release of the line is due at 500000 + 6 x 91666 = 1049996 µs and its frame ends at
  // 1050996. The next, at 1141662, comes after the key is up.
  rig.RunUntil(Milliseconds(1100));
  rig.keyboard.Release(Key::A);
  rig.RunForMilliseconds(100);
  // Repeats fall due from 500 ms every 91.666 ms; those up to 958.330 ms
  // find the line inhibited and are not stored.
  EXPECT_EQ(rig.controller.Timeline(), "1C@1000 1C@1050996 F0@1101000 1C@1102000");
}

// ------------------------------------------------------------------ commands

TEST(KeyboardCommands, AnswerEveryCommandAsAnMf2Does) {
  // set_after is checked in each row, so a command that should leave the scan-code set alone is
  // caught if it changes it.
  struct Case {
    const char* name;
    int start_set;
    std::vector<uint8_t> host_bytes;
    const char* replies;
    int set_after;
  };
  // F0 waits for one more byte: 01 to 03 select a set, 00 asks for the current one, and anything
  // else gets FE and changes nothing. The refusal also ends the wait, so the EE after F0 04 is an
  // echo command and not another argument. FE sends the last byte again, not the last reply: after
  // FA AB 83 that is one 83. F5, F6 and FF go back to set 2 from whichever set was chosen.
  const Case cases[] = {
      {"ED + LED bits", 2, {0xED, 0x07}, "FA FA", 2},
      {"EE echo", 2, {0xEE}, "EE", 2},
      {"F0 01 selects set 1", 2, {0xF0, 0x01}, "FA FA", 1},
      {"F0 03 selects set 3", 2, {0xF0, 0x03}, "FA FA", 3},
      {"F0 02 selects set 2", 3, {0xF0, 0x02}, "FA FA", 2},
      {"F0 00 names set 2, raw", 2, {0xF0, 0x00}, "FA FA 02", 2},
      {"F0 00 names set 1, raw", 1, {0xF0, 0x00}, "FA FA 01", 1},
      {"F0 00 names set 3", 3, {0xF0, 0x00}, "FA FA 03", 3},
      {"F0 01 then F0 00", 2, {0xF0, 0x01, 0xF0, 0x00}, "FA FA FA FA 01", 1},
      {"F0 04 refused", 2, {0xF0, 0x04}, "FA FE", 2},
      {"F0 FF refused", 2, {0xF0, 0xFF}, "FA FE", 2},
      {"after a refused set, a command again", 2, {0xF0, 0x04, 0xEE}, "FA FE EE", 2},
      {"F2 identification", 2, {0xF2}, "FA AB 83", 2},
      {"F3 + typematic rate", 2, {0xF3, 0x2B}, "FA FA", 2},
      {"F3 takes any byte as its argument", 2, {0xF3, 0xFF}, "FA FA", 2},
      {"F4 enable", 2, {0xF4}, "FA", 2},
      {"F5 default and disable", 3, {0xF5}, "FA", 2},
      {"F6 set default", 1, {0xF6}, "FA", 2},
      {"FE resends the last byte", 2, {0xEE, 0xFE}, "EE EE", 2},
      {"FE before anything resends the power-on AA", 2, {0xFE}, "AA", 2},
      {"FE after an identification", 2, {0xF2, 0xFE}, "FA AB 83 83", 2},
      {"FF reset and self-test", 3, {0xFF}, "FA AA", 2},
      {"unknown EF", 2, {0xEF}, "FE", 2},
      {"unknown F1", 2, {0xF1}, "FE", 2},
      {"unknown 00", 2, {0x00}, "FE", 2},
      {"set-3 key type F7", 3, {0xF7}, "FE", 3},
      {"set-3 key type FD", 3, {0xFD}, "FE", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyboardRig rig(KeyboardInSet(c.start_set));
    rig.HostSends(c.host_bytes);
    // Long enough for the AA of a reset, which arrives about 400 ms after the FF.
    rig.RunForMilliseconds(1000);
    EXPECT_EQ(rig.controller.Bytes(), c.replies);
    EXPECT_EQ(rig.keyboard.ScanCodeSet(), c.set_after);
  }
}

TEST(KeyboardCommands, ReceiveFromHostReportsAKeyboardOnTheCable) {
  KeyboardRig rig;
  // The result says whether a keyboard took the byte, not whether it knows the command. With no
  // keyboard attached it is false.
  EXPECT_TRUE(rig.keyboard.ReceiveFromHost(0xEE));
  EXPECT_TRUE(rig.keyboard.Present());
}

TEST(KeyboardCommands, SetLedsKeepsTheThreeIndicatorBits) {
  KeyboardRig rig;
  rig.HostSends({0xED, 0x02});
  EXPECT_EQ(rig.keyboard.LedState(), 0x02);
  // FF here is the argument of ED, not a reset, and only its low three bits are kept: FF & 07 =
  // 07. The FF sent below stands alone, so that one is the reset.
  rig.HostSends({0xED, 0xFF});
  EXPECT_EQ(rig.keyboard.LedState(), 0x07);
  rig.HostSends({0xFF});
  EXPECT_EQ(rig.keyboard.LedState(), 0x00);
}

TEST(KeyboardCommands, IdentificationFollowsTheConfiguration) {
  struct Case {
    std::vector<uint8_t> identification;
    const char* replies;
  };
  // The identification is sent as configured, whatever its length. An empty one leaves just the
  // FA, so a host must not count on further bytes.
  const Case cases[] = {
      {{0xAB, 0x83}, "FA AB 83"},
      {{0xAB, 0x84}, "FA AB 84"},
      {{}, "FA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(HexText(c.identification));
    KeyboardRig rig(KeyboardWithId(c.identification));
    rig.HostSends({0xF2});
    EXPECT_EQ(rig.controller.Bytes(), c.replies);
  }
}

// The second byte follows the first within 500 µs: back to back on the wire.
TEST(KeyboardCommands, IdentificationBytesFollowTheAckBackToBack) {
  KeyboardRig rig;
  rig.HostSends({0xF2});
  // The host byte arrives at time 0, so the first reply ends at 50 + 1000 = 1050 µs. All the
  // replies are queued at once, and the others follow at 1000 µs steps without a new wait.
  EXPECT_EQ(rig.controller.Timeline(), "FA@1050 AB@2050 83@3050");
}

TEST(KeyboardCommands, ResetAnswersAaAfterItsSelfTestAndScansOnlyThen) {
  KeyboardRig rig(KeyboardInSet(3));
  // Handed straight to the keyboard, which leaves the clock at 0 so that the times below count
  // from the reset.
  rig.keyboard.ReceiveFromHost(0xFF);
  rig.RunUntil(Milliseconds(100));
  EXPECT_FALSE(rig.keyboard.ScanningEnabled());
  // Lost means dropped, not stored for later: no 1C shows up in the timeline before 501000.
  rig.Tap(Key::A);  // during the self-test: lost
  rig.RunUntil(Milliseconds(500));
  EXPECT_TRUE(rig.keyboard.ScanningEnabled());
  rig.Tap(Key::A);
  // The self-test ends 400 ms after the FF and the AA takes another 1 ms, hence 401000. The second
  // tap starts at 500 ms, and its break begins 10 ms later, ending its first byte at 511000.
  EXPECT_EQ(rig.controller.Timeline(), "FA@1050 AA@401000 1C@501000 F0@511000 1C@512000");
  EXPECT_EQ(rig.keyboard.ScanCodeSet(), 2);
}

TEST(KeyboardCommands, HostByteDuringTheSelfTestEndsItWithoutAa) {
  KeyboardRig rig;
  rig.keyboard.ReceiveFromHost(0xFF);
  rig.RunUntil(Milliseconds(100));
  rig.HostSends({0xEE});
  // Runs well past 400 ms, when the AA would have come. A self-test timer left running after the
  // host byte would show up as an extra AA.
  rig.RunForMilliseconds(1000);
  EXPECT_EQ(rig.controller.Bytes(), "FA EE");
  // Ending the self-test early must still turn scanning on, or the keyboard would stay deaf to
  // keys until an F4.
  EXPECT_TRUE(rig.keyboard.ScanningEnabled());
}

TEST(KeyboardCommands, RepliesGoBeforeKeystrokes) {
  KeyboardRig rig;
  rig.keyboard.SetClockLine(ClockLine::Inhibited);
  rig.keyboard.Press(Key::A);
  rig.keyboard.ReceiveFromHost(0xF2);
  // Replies and keystrokes wait separately, and PendingBytes lists them in sending order. A was
  // pressed first, but the host expects the answer to its command before any scan code.
  EXPECT_EQ(HexText(rig.keyboard.PendingBytes()), "FA AB 83 1C");
  rig.keyboard.SetClockLine(ClockLine::Released);
  rig.RunForMilliseconds(100);
  EXPECT_EQ(rig.controller.Bytes(), "FA AB 83 1C");
}

TEST(KeyboardCommands, HostByteKeepsRepliesNotYetSent) {
  KeyboardRig rig;
  rig.keyboard.SetClockLine(ClockLine::Inhibited);
  rig.keyboard.Press(Key::A);
  rig.keyboard.ReceiveFromHost(0xF2);
  rig.keyboard.ReceiveFromHost(0xEE);
  rig.keyboard.SetClockLine(ClockLine::Released);
  rig.RunForMilliseconds(100);
  // A new command adds its reply behind those still owed, so EE follows 83 and does not replace
  // it. Both still go ahead of the keystroke.
  EXPECT_EQ(rig.controller.Bytes(), "FA AB 83 EE 1C");
}

TEST(KeyboardCommands, HostByteAbortsAKeystrokeByteAndItIsSentAgain) {
  KeyboardRig rig;
  rig.keyboard.Press(Key::Up);
  rig.RunUntil(1500);  // E0 sent, 75 half way
  rig.keyboard.ReceiveFromHost(0xEE);
  rig.RunForMilliseconds(100);
  // The frame of 75 runs from 1000 to 2000 µs and is cut off at 1500. EE goes first, at 1500 + 50
  // + 1000 = 2550, then 75 again in full. A reply can therefore fall between the two bytes of one
  // make, and the receiver must keep the E0 in mind across it.
  EXPECT_EQ(rig.controller.Timeline(), "E0@1000 EE@2550 75@3550");
}

TEST(KeyboardCommands, ResendRepeatsTheLastKeystrokeByte) {
  KeyboardRig rig;
  rig.keyboard.Press(Key::Up);
  rig.RunForMilliseconds(10);
  rig.HostSends({0xFE});
  // Just the 75 comes again, without its E0, because what is remembered is one byte and not the
  // whole code.
  EXPECT_EQ(rig.controller.Bytes(), "E0 75 75");
}

TEST(KeyboardCommands, EnableAndDefaultsClearKeystrokesAndOwedReplies) {
  // Unlike F2 and EE, which leave waiting bytes alone, these four commands start from an empty
  // queue, whichever kind of byte was in it.
  for (uint8_t command : {0xF4, 0xF5, 0xF6, 0xFF}) {
    SCOPED_TRACE(HexText(std::vector<uint8_t>{command}));
    KeyboardRig rig;
    rig.keyboard.SetClockLine(ClockLine::Inhibited);
    rig.Tap(Key::A);
    rig.keyboard.ReceiveFromHost(0xEE);  // its echo is still owed
    rig.keyboard.ReceiveFromHost(command);
    // For FF this is read before the clock moves on, so the AA of the self-test is not yet queued
    // and all four commands look alike.
    EXPECT_EQ(HexText(rig.keyboard.PendingBytes()), "FA");
  }
}

TEST(KeyboardCommands, SelectingASetClearsTheBuffer) {
  KeyboardRig rig;
  rig.keyboard.SetClockLine(ClockLine::Inhibited);
  rig.Tap(Key::A);
  rig.keyboard.ReceiveFromHost(0xF0);
  rig.keyboard.ReceiveFromHost(0x01);
  // Stored codes belong to the old set, and the host would read 1C by the new table. Only
  // keystrokes are cleared: the FA for F0 is still unsent at this point and stays ahead of the one
  // for the argument.
  EXPECT_EQ(HexText(rig.keyboard.PendingBytes()), "FA FA");
}

TEST(KeyboardCommands, DisableStopsScanningUntilEnable) {
  KeyboardRig rig;
  rig.HostSends({0xF5});
  EXPECT_FALSE(rig.keyboard.ScanningEnabled());
  rig.Tap(Key::A);
  rig.HostSends({0xF4});
  EXPECT_TRUE(rig.keyboard.ScanningEnabled());
  rig.Tap(Key::B);
  // The two FA answer F5 and F4, and 32 F0 32 is B. A was tapped while scanning was off, and F4
  // does not bring it back.
  EXPECT_EQ(rig.controller.Bytes(), "FA FA 32 F0 32");
}

// ----------------------------------------------------------------- typematic

TEST(KeyboardTypematic, RepeatsAfterHalfASecondAtTenPointNinePerSecond) {
  KeyboardRig rig;
  rig.keyboard.Press(Key::A);
  // The period is cut to whole microseconds and that value is added up, so the third repeat ends
  // at 501000 + 2 x 91666 = 684332. The seventh would be due at 1049996, after the release at 1000
  // ms.
  rig.RunUntil(Milliseconds(1000));
  rig.keyboard.Release(Key::A);
  rig.RunForMilliseconds(100);
  // Delay 500 ms, then every 22/240 s = 91.666 ms; each frame ends 1 ms later.
  EXPECT_EQ(rig.controller.Timeline(),
            "1C@1000 1C@501000 1C@592666 1C@684332 1C@775998 1C@867664 1C@959330 "
            "F0@1001000 1C@1002000");
}

TEST(KeyboardTypematic, FollowsTheRateAndDelayOfF3) {
  struct Case {
    uint8_t argument;
    Microseconds delay_us;
    Microseconds period_us;
  };
  // Bits 5 and 6 choose the delay in steps of 250 ms, starting at 250. The low five bits choose
  // the period, (8 + bits 0-2) x 2^(bits 3-4) / 240 s. For 2B the delay is 2 x 250 = 500 ms, and
  // the rate 0B gives (8 + 3) x 2 = 22, so 22/240 s or 91666 µs.
  const Case cases[] = {
      {0x00, 250000, 33333},    // fastest: 250 ms, 30 per second
      {0x2B, 500000, 91666},    // the default
      {0x20, 500000, 33333},    // delay bits alone
      {0x1F, 250000, 500000},   // slowest rate: 2 per second
      {0x7F, 1000000, 500000},  // slowest of both
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(HexText(std::vector<uint8_t>{c.argument}));
    KeyboardRig rig;
    rig.HostSends({0xF3, c.argument});
    rig.controller.Forget();
    rig.keyboard.Press(Key::A);
    // Covers the make and the repeats after it, with 1 ms for the last frame. Three arrivals are
    // enough to measure both times.
    rig.RunFor(c.delay_us + 3 * c.period_us + 1000);
    const auto& arrivals = rig.controller.Arrivals();
    // ASSERT, because the lines below index up to 2 and would read past the end of a shorter list.
    ASSERT_GE(arrivals.size(), 3u);
    // Differences between arrivals cancel the 1 ms frame and whatever time the F3 exchange took.
    EXPECT_EQ(arrivals[1].at_us - arrivals[0].at_us, c.delay_us);
    EXPECT_EQ(arrivals[2].at_us - arrivals[1].at_us, c.period_us);
  }
}

TEST(KeyboardTypematic, RepeatsOnlyTheLastKeyPressed) {
  enum class Move { Press, Release };
  struct Step {
    Microseconds at_us;
    Move move;
    Key key;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* expected;
  };
  // In the row where B takes over, B goes down at 200 ms and repeats at 700, 791, 883 and 974 ms:
  // with its make that is five 32. A comes up at 1000 without stopping B, which repeats once more
  // at 1066 before its own release. In the next row B comes up at 800 and A, though still held
  // until 2000, does not start again.
  const Case cases[] = {
      {"a grey key repeats its whole make",
       {{0, Move::Press, Key::Up}, {Milliseconds(700), Move::Release, Key::Up}},
       "E0 75 E0 75 E0 75 E0 75 E0 F0 75"},
      {"a tap shorter than the delay does not repeat",
       {{0, Move::Press, Key::A}, {Milliseconds(400), Move::Release, Key::A}},
       "1C F0 1C"},
      {"a second key takes over the repeat",
       {{0, Move::Press, Key::A},
        {Milliseconds(200), Move::Press, Key::B},
        {Milliseconds(1000), Move::Release, Key::A},
        {Milliseconds(1100), Move::Release, Key::B}},
       "1C 32 32 32 32 32 F0 1C 32 F0 32"},
      {"release of the repeating key stops it while another is held",
       {{0, Move::Press, Key::A},
        {Milliseconds(100), Move::Press, Key::B},
        {Milliseconds(800), Move::Release, Key::B},
        {Milliseconds(2000), Move::Release, Key::A}},
       "1C 32 32 32 32 F0 32 F0 1C"},
      {"Pause does not repeat",
       {{0, Move::Press, Key::Pause}, {Milliseconds(2000), Move::Release, Key::Pause}},
       "E1 14 77 E1 F0 14 F0 77"},
      {"Pause ends the repeat of the key before it",
       {{0, Move::Press, Key::A},
        {Milliseconds(100), Move::Press, Key::Pause},
        {Milliseconds(2000), Move::Release, Key::Pause},
        {Milliseconds(2100), Move::Release, Key::A}},
       "1C E1 14 77 E1 F0 14 F0 77 F0 1C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyboardRig rig;
    for (const Step& step : c.steps) {
      // Step times count from the start of the rig, not from the step before, so the steps of a
      // row have to be in rising order.
      rig.RunUntil(step.at_us);
      if (step.move == Move::Press) {
        rig.keyboard.Press(step.key);
      } else {
        rig.keyboard.Release(step.key);
      }
    }
    // Longer than the longest delay, so a repeat that outlived its key would add bytes to the
    // result.
    rig.RunForMilliseconds(2000);
    EXPECT_EQ(rig.controller.Bytes(), c.expected);
    EXPECT_FALSE(rig.clock.HasPendingEvents()) << "a repeat is still scheduled";
  }
}

// -------------------------------------------------------------- scan buffer

TEST(KeyboardBuffer, SignalsOverrunWhenAKeystrokeDoesNotFitWhole) {
  enum class Move { Tap, Press };
  struct Case {
    const char* name;
    int set;
    std::vector<std::pair<Move, Key>> moves;
    const char* expected;
  };
  // A tap of Up takes 2 + 3 = 5 bytes in set 2, so three taps fill 15 of 16 places. The next make
  // needs two; it is not split, and one overrun code goes in instead. Keys after that add nothing,
  // not even a second code. In set 1 a tap takes 4 bytes, four taps fill all 16, and the overrun
  // code still gets a 17th place.
  const Case cases[] = {
      {"set 2: 15 bytes, a 2-byte make does not fit, later keys lost",
       2,
       {{Move::Tap, Key::Up},
        {Move::Tap, Key::Up},
        {Move::Tap, Key::Up},
        {Move::Press, Key::Up},
        {Move::Tap, Key::Esc}},
       "E0 75 E0 F0 75 E0 75 E0 F0 75 E0 75 E0 F0 75 00"},
      {"set 2: a 1-byte make fills the 16th place",
       2,
       {{Move::Tap, Key::Up}, {Move::Tap, Key::Up}, {Move::Tap, Key::Up}, {Move::Press, Key::Esc}},
       "E0 75 E0 F0 75 E0 75 E0 F0 75 E0 75 E0 F0 75 76"},
      {"set 1 overrun code is FF",
       1,
       {{Move::Tap, Key::Up},
        {Move::Tap, Key::Up},
        {Move::Tap, Key::Up},
        {Move::Tap, Key::Up},
        {Move::Press, Key::Esc}},
       "E0 48 E0 C8 E0 48 E0 C8 E0 48 E0 C8 E0 48 E0 C8 FF"},
      {"set 3 overrun code is 00",
       3,
       {{Move::Tap, Key::Up},
        {Move::Tap, Key::Up},
        {Move::Tap, Key::Up},
        {Move::Tap, Key::Up},
        {Move::Tap, Key::Up},
        {Move::Press, Key::Up},
        {Move::Press, Key::Esc}},
       "63 F0 63 63 F0 63 63 F0 63 63 F0 63 63 F0 63 63 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyboardRig rig(KeyboardInSet(c.set));
    // Tap lets time pass, so without the inhibit the buffer would drain between keys and not fill
    // up.
    rig.keyboard.SetClockLine(ClockLine::Inhibited);
    for (const auto& [move, key] : c.moves) {
      if (move == Move::Tap) {
        rig.Tap(key);
      } else {
        rig.keyboard.Press(key);
      }
    }
    rig.keyboard.SetClockLine(ClockLine::Released);
    // Enough for 17 bytes at 1 ms each, but short of the 500 ms after which a key still held would
    // add repeats.
    rig.RunForMilliseconds(100);
    EXPECT_EQ(rig.controller.Bytes(), c.expected);
  }
}

TEST(KeyboardBuffer, TakesKeystrokesAgainOnceDrained) {
  KeyboardRig rig;
  rig.keyboard.SetClockLine(ClockLine::Inhibited);
  // Four taps would be 20 bytes. The fourth make no longer fits after 15, so the buffer is in
  // overrun when the line is released.
  for (int tap = 0; tap < 4; ++tap) rig.Tap(Key::Up);
  rig.keyboard.SetClockLine(ClockLine::Released);
  rig.RunForMilliseconds(100);
  // What matters is what comes after: once the overrun code is sent, the keyboard must accept keys
  // again without a command from the host.
  rig.controller.Forget();
  rig.Tap(Key::A);
  EXPECT_EQ(rig.controller.Bytes(), "1C F0 1C");
}

TEST(KeyboardBuffer, RepliesNeedNoRoomInTheBuffer) {
  KeyboardRig rig;
  rig.keyboard.SetClockLine(ClockLine::Inhibited);
  for (int tap = 0; tap < 8; ++tap) rig.Tap(Key::A);  // 8 x 3 bytes: overrun
  rig.keyboard.ReceiveFromHost(0xF2);
  rig.keyboard.SetClockLine(ClockLine::Released);
  rig.RunForMilliseconds(100);
  // Five taps make 15 bytes and the sixth make takes the last place. Its two-byte break does not
  // fit, hence the 00, and the last two taps are lost. The three replies are unaffected and still
  // go first.
  EXPECT_EQ(rig.controller.Bytes(), "FA AB 83 1C F0 1C 1C F0 1C 1C F0 1C 1C F0 1C 1C F0 1C 1C 00");
}

// ------------------------------------------------------------------ raw bytes

TEST(KeyboardRaw, SendRawQueuesTheExactBytesBehindKeystrokes) {
  KeyboardRig rig;
  rig.keyboard.SetClockLine(ClockLine::Inhibited);
  rig.keyboard.Press(Key::A);
  // Values that would otherwise be a self-test result, an overrun code, a break prefix and a reply
  // go out unchanged. They wait in line with the keystrokes and get no priority, not even the FA.
  rig.keyboard.SendRaw({0xAA, 0x00, 0xF0, 0xFA});
  rig.keyboard.SetClockLine(ClockLine::Released);
  rig.RunForMilliseconds(100);
  EXPECT_EQ(rig.controller.Bytes(), "1C AA 00 F0 FA");
}

TEST(KeyboardRaw, SendRawIsNotBoundByTheBuffer) {
  KeyboardRig rig;
  // Four more than the scan buffer has places, so a limit would show as a shortened sequence or an
  // overrun code at the end.
  std::vector<uint8_t> bytes(20, 0x55);
  rig.keyboard.SetClockLine(ClockLine::Inhibited);
  rig.keyboard.SendRaw(bytes);
  rig.keyboard.SetClockLine(ClockLine::Released);
  rig.RunForMilliseconds(100);
  EXPECT_EQ(rig.controller.Bytes(), HexText(bytes));
}

// ------------------------------------------------------------ absent keyboard

TEST(KeyboardAbsent, NeverAnswersAndNeverSends) {
  KeyboardRig rig(NoKeyboard());
  EXPECT_FALSE(rig.keyboard.Present());
  for (uint8_t byte : {0xFF, 0xF2, 0xEE, 0xED, 0x00}) {
    // The caller learns from false that no answer will come and that it has to handle the silence
    // itself. ED is followed by 00 here, but with nobody listening it does not count as an
    // argument.
    EXPECT_FALSE(rig.keyboard.ReceiveFromHost(byte)) << HexText(std::vector<uint8_t>{byte});
  }
  rig.keyboard.Press(Key::A);
  rig.keyboard.SendRaw({0xAA});
  rig.keyboard.SetClockLine(ClockLine::Inhibited);
  // On a present keyboard this change restarts sending after 50 µs. Here it must schedule nothing,
  // even though a key and a raw byte were handed over before it.
  rig.keyboard.SetClockLine(ClockLine::Released);
  rig.keyboard.Release(Key::A);
  // Checked before the clock runs, so it covers frames, typematic repeats and the self-test alike:
  // an absent keyboard must not put even an idle event on the shared clock.
  EXPECT_FALSE(rig.clock.HasPendingEvents());
  rig.RunForMilliseconds(2000);
  EXPECT_EQ(rig.controller.Bytes(), "");
  EXPECT_TRUE(rig.keyboard.PendingBytes().empty());
}

}  // namespace
}  // namespace pcat
