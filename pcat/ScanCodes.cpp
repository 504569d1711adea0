// Scan-code data of the MF2 keyboard: one row per key with its base code in
// each set, from which the make and break sequences of a key pressed on its
// own are built at compile time. Pause and PrintScreen, whose set-1 and set-2
// sequences follow no rule, are written out in full, with their Ctrl, Alt
// and Shift forms. KeyCodes adds the shift-state rules on top. See
// ScanCodes.h for the rules, what is left out and the sources.
#include "ScanCodes.h"

#include <array>
#include <initializer_list>
#include <iterator>

namespace pcat {

namespace {

// A base code in sets 1 or 2: the code byte, plus the E0 prefix for the grey
// keys that the 101-key layout added to the 84-key one.
struct BaseCode {
  uint8_t code = 0;
  bool extended = false;
};
constexpr BaseCode Plain(uint8_t code) { return {code, false}; }
constexpr BaseCode Grey(uint8_t code) { return {code, true}; }
// Written out in full below (Pause, PrintScreen).
constexpr BaseCode Irregular() { return {}; }

struct KeyRow {
  Key key;
  BaseCode set1;
  BaseCode set2;
  uint8_t set3;
};

// In the order of enum class Key (checked at compile time below).
// One row a key, its codes in columns, by hand.
// clang-format off
constexpr KeyRow Rows[] = {
    // key                   set 1        set 2        set 3
    {Key::Esc,               Plain(0x01), Plain(0x76), 0x08},
    {Key::F1,                Plain(0x3B), Plain(0x05), 0x07},
    {Key::F2,                Plain(0x3C), Plain(0x06), 0x0F},
    {Key::F3,                Plain(0x3D), Plain(0x04), 0x17},
    {Key::F4,                Plain(0x3E), Plain(0x0C), 0x1F},
    {Key::F5,                Plain(0x3F), Plain(0x03), 0x27},
    {Key::F6,                Plain(0x40), Plain(0x0B), 0x2F},
    {Key::F7,                Plain(0x41), Plain(0x83), 0x37},
    {Key::F8,                Plain(0x42), Plain(0x0A), 0x3F},
    {Key::F9,                Plain(0x43), Plain(0x01), 0x47},
    {Key::F10,               Plain(0x44), Plain(0x09), 0x4F},
    {Key::F11,               Plain(0x57), Plain(0x78), 0x56},
    {Key::F12,               Plain(0x58), Plain(0x07), 0x5E},
    {Key::PrintScreen,       Irregular(), Irregular(), 0x57},
    {Key::ScrollLock,        Plain(0x46), Plain(0x7E), 0x5F},
    {Key::Pause,             Irregular(), Irregular(), 0x62},
    {Key::Backquote,         Plain(0x29), Plain(0x0E), 0x0E},
    {Key::Digit1,            Plain(0x02), Plain(0x16), 0x16},
    {Key::Digit2,            Plain(0x03), Plain(0x1E), 0x1E},
    {Key::Digit3,            Plain(0x04), Plain(0x26), 0x26},
    {Key::Digit4,            Plain(0x05), Plain(0x25), 0x25},
    {Key::Digit5,            Plain(0x06), Plain(0x2E), 0x2E},
    {Key::Digit6,            Plain(0x07), Plain(0x36), 0x36},
    {Key::Digit7,            Plain(0x08), Plain(0x3D), 0x3D},
    {Key::Digit8,            Plain(0x09), Plain(0x3E), 0x3E},
    {Key::Digit9,            Plain(0x0A), Plain(0x46), 0x46},
    {Key::Digit0,            Plain(0x0B), Plain(0x45), 0x45},
    {Key::Minus,             Plain(0x0C), Plain(0x4E), 0x4E},
    {Key::Equals,            Plain(0x0D), Plain(0x55), 0x55},
    {Key::Backspace,         Plain(0x0E), Plain(0x66), 0x66},
    {Key::Tab,               Plain(0x0F), Plain(0x0D), 0x0D},
    {Key::Q,                 Plain(0x10), Plain(0x15), 0x15},
    {Key::W,                 Plain(0x11), Plain(0x1D), 0x1D},
    {Key::E,                 Plain(0x12), Plain(0x24), 0x24},
    {Key::R,                 Plain(0x13), Plain(0x2D), 0x2D},
    {Key::T,                 Plain(0x14), Plain(0x2C), 0x2C},
    {Key::Y,                 Plain(0x15), Plain(0x35), 0x35},
    {Key::U,                 Plain(0x16), Plain(0x3C), 0x3C},
    {Key::I,                 Plain(0x17), Plain(0x43), 0x43},
    {Key::O,                 Plain(0x18), Plain(0x44), 0x44},
    {Key::P,                 Plain(0x19), Plain(0x4D), 0x4D},
    {Key::LeftBracket,       Plain(0x1A), Plain(0x54), 0x54},
    {Key::RightBracket,      Plain(0x1B), Plain(0x5B), 0x5B},
    {Key::Backslash,         Plain(0x2B), Plain(0x5D), 0x5C},
    {Key::CapsLock,          Plain(0x3A), Plain(0x58), 0x14},
    {Key::A,                 Plain(0x1E), Plain(0x1C), 0x1C},
    {Key::S,                 Plain(0x1F), Plain(0x1B), 0x1B},
    {Key::D,                 Plain(0x20), Plain(0x23), 0x23},
    {Key::F,                 Plain(0x21), Plain(0x2B), 0x2B},
    {Key::G,                 Plain(0x22), Plain(0x34), 0x34},
    {Key::H,                 Plain(0x23), Plain(0x33), 0x33},
    {Key::J,                 Plain(0x24), Plain(0x3B), 0x3B},
    {Key::K,                 Plain(0x25), Plain(0x42), 0x42},
    {Key::L,                 Plain(0x26), Plain(0x4B), 0x4B},
    {Key::Semicolon,         Plain(0x27), Plain(0x4C), 0x4C},
    {Key::Quote,             Plain(0x28), Plain(0x52), 0x52},
    {Key::Enter,             Plain(0x1C), Plain(0x5A), 0x5A},
    {Key::LShift,            Plain(0x2A), Plain(0x12), 0x12},
    {Key::IntlBackslash,     Plain(0x56), Plain(0x61), 0x13},
    {Key::Z,                 Plain(0x2C), Plain(0x1A), 0x1A},
    {Key::X,                 Plain(0x2D), Plain(0x22), 0x22},
    {Key::C,                 Plain(0x2E), Plain(0x21), 0x21},
    {Key::V,                 Plain(0x2F), Plain(0x2A), 0x2A},
    {Key::B,                 Plain(0x30), Plain(0x32), 0x32},
    {Key::N,                 Plain(0x31), Plain(0x31), 0x31},
    {Key::M,                 Plain(0x32), Plain(0x3A), 0x3A},
    {Key::Comma,             Plain(0x33), Plain(0x41), 0x41},
    {Key::Period,            Plain(0x34), Plain(0x49), 0x49},
    {Key::Slash,             Plain(0x35), Plain(0x4A), 0x4A},
    {Key::RShift,            Plain(0x36), Plain(0x59), 0x59},
    {Key::LCtrl,             Plain(0x1D), Plain(0x14), 0x11},
    {Key::LAlt,              Plain(0x38), Plain(0x11), 0x19},
    {Key::Space,             Plain(0x39), Plain(0x29), 0x29},
    {Key::RAlt,              Grey(0x38),  Grey(0x11),  0x39},
    {Key::RCtrl,             Grey(0x1D),  Grey(0x14),  0x58},
    {Key::Insert,            Grey(0x52),  Grey(0x70),  0x67},
    {Key::Delete,            Grey(0x53),  Grey(0x71),  0x64},
    {Key::Home,              Grey(0x47),  Grey(0x6C),  0x6E},
    {Key::End,               Grey(0x4F),  Grey(0x69),  0x65},
    {Key::PageUp,            Grey(0x49),  Grey(0x7D),  0x6F},
    {Key::PageDown,          Grey(0x51),  Grey(0x7A),  0x6D},
    {Key::Up,                Grey(0x48),  Grey(0x75),  0x63},
    {Key::Down,              Grey(0x50),  Grey(0x72),  0x60},
    {Key::Left,              Grey(0x4B),  Grey(0x6B),  0x61},
    {Key::Right,             Grey(0x4D),  Grey(0x74),  0x6A},
    {Key::NumLock,           Plain(0x45), Plain(0x77), 0x76},
    {Key::KeypadDivide,      Grey(0x35),  Grey(0x4A),  0x77},
    {Key::KeypadMultiply,    Plain(0x37), Plain(0x7C), 0x7E},
    {Key::KeypadMinus,       Plain(0x4A), Plain(0x7B), 0x84},
    {Key::KeypadPlus,        Plain(0x4E), Plain(0x79), 0x7C},
    {Key::KeypadEnter,       Grey(0x1C),  Grey(0x5A),  0x79},
    {Key::KeypadPeriod,      Plain(0x53), Plain(0x71), 0x71},
    {Key::Keypad0,           Plain(0x52), Plain(0x70), 0x70},
    {Key::Keypad1,           Plain(0x4F), Plain(0x69), 0x69},
    {Key::Keypad2,           Plain(0x50), Plain(0x72), 0x72},
    {Key::Keypad3,           Plain(0x51), Plain(0x7A), 0x7A},
    {Key::Keypad4,           Plain(0x4B), Plain(0x6B), 0x6B},
    {Key::Keypad5,           Plain(0x4C), Plain(0x73), 0x73},
    {Key::Keypad6,           Plain(0x4D), Plain(0x74), 0x74},
    {Key::Keypad7,           Plain(0x47), Plain(0x6C), 0x6C},
    {Key::Keypad8,           Plain(0x48), Plain(0x75), 0x75},
    {Key::Keypad9,           Plain(0x49), Plain(0x7D), 0x7D},
};
// clang-format on
static_assert(std::size(Rows) == KeyCount, "one row per key");

constexpr bool RowsInKeyOrder() {
  for (int index = 0; index < KeyCount; ++index) {
    if (static_cast<int>(Rows[index].key) != index) return false;
  }
  return true;
}
static_assert(RowsInKeyOrder(), "rows must follow enum class Key");

constexpr void Add(ScanSequence& sequence, uint8_t byte) {
  sequence.bytes[sequence.length++] = byte;
}
constexpr void Add(ScanSequence& sequence, std::initializer_list<uint8_t> list) {
  for (uint8_t byte : list) Add(sequence, byte);
}

struct KeySequences {
  ScanSequence make;
  ScanSequence release;  // empty for a make-only key
};

using SetTable = std::array<KeySequences, KeyCount>;

// Pause sends both halves of an old Ctrl+NumLock at once and nothing on
// release; PrintScreen wraps its code in a fake left-Shift press and release.
// Their shift-state forms follow them.
constexpr KeySequences Set1Pause{{{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 6}, {}};
constexpr KeySequences Set2Pause{{{0xE1, 0x14, 0x77, 0xE1, 0xF0, 0x14, 0xF0, 0x77}, 8}, {}};
constexpr KeySequences Set1PrintScreen{{{0xE0, 0x2A, 0xE0, 0x37}, 4},
                                       {{0xE0, 0xB7, 0xE0, 0xAA}, 4}};
constexpr KeySequences Set2PrintScreen{{{0xE0, 0x12, 0xE0, 0x7C}, 4},
                                       {{0xE0, 0xF0, 0x7C, 0xE0, 0xF0, 0x12}, 6}};

// Ctrl+Pause is Break: the 84-key keyboard's Ctrl+ScrollLock behind an E0,
// make-only like Pause.
constexpr KeySequences Set1CtrlPause{{{0xE0, 0x46, 0xE0, 0xC6}, 4}, {}};
constexpr KeySequences Set2CtrlPause{{{0xE0, 0x7E, 0xE0, 0xF0, 0x7E}, 5}, {}};
// PrintScreen with Shift or Ctrl held: its own code, no fake shift. Pressed
// on its own, KeyCodes wraps this in the fake shift, as for the grey keys.
constexpr KeySequences Set1PrintScreenShifted{{{0xE0, 0x37}, 2}, {{0xE0, 0xB7}, 2}};
constexpr KeySequences Set2PrintScreenShifted{{{0xE0, 0x7C}, 2}, {{0xE0, 0xF0, 0x7C}, 3}};
// Alt+PrintScreen is SysRq, the 84-key keyboard's key of that name; 84 is
// the one set-2 code above 7F that the controller translates (to 54).
constexpr KeySequences Set1SysRq{{{0x54}, 1}, {{0xD4}, 1}};
constexpr KeySequences Set2SysRq{{{0x84}, 1}, {{0xF0, 0x84}, 2}};

// The shift-state forms above of one set.
struct ShiftForms {
  const KeySequences& ctrl_pause;
  const KeySequences& print_screen_shifted;
  const KeySequences& sys_rq;
};
constexpr ShiftForms Set1Forms{Set1CtrlPause, Set1PrintScreenShifted, Set1SysRq};
constexpr ShiftForms Set2Forms{Set2CtrlPause, Set2PrintScreenShifted, Set2SysRq};

constexpr KeySequences Set1Sequences(const KeyRow& row) {
  if (row.key == Key::Pause) return Set1Pause;
  if (row.key == Key::PrintScreen) return Set1PrintScreen;
  KeySequences sequences;
  if (row.set1.extended) {
    Add(sequences.make, ScanCodeByte::Extended);
    Add(sequences.release, ScanCodeByte::Extended);
  }
  Add(sequences.make, row.set1.code);
  Add(sequences.release, row.set1.code | ScanCodeByte::Set1BreakBit);
  return sequences;
}

constexpr KeySequences Set2Sequences(const KeyRow& row) {
  if (row.key == Key::Pause) return Set2Pause;
  if (row.key == Key::PrintScreen) return Set2PrintScreen;
  KeySequences sequences;
  if (row.set2.extended) {
    Add(sequences.make, ScanCodeByte::Extended);
    Add(sequences.release, ScanCodeByte::Extended);
  }
  Add(sequences.make, row.set2.code);
  Add(sequences.release, {ScanCodeByte::Break, row.set2.code});
  return sequences;
}

// Simplification: every set-3 key is make/break, Pause included; the per-key
// types of a real keyboard in set 3 (make-only, make/break, typematic, set by
// F7-FD) are not modelled.
constexpr KeySequences Set3Sequences(const KeyRow& row) {
  KeySequences sequences;
  Add(sequences.make, row.set3);
  Add(sequences.release, {ScanCodeByte::Break, row.set3});
  return sequences;
}

constexpr std::array<SetTable, 3> BuildTables() {
  std::array<SetTable, 3> tables{};
  for (int index = 0; index < KeyCount; ++index) {
    tables[0][index] = Set1Sequences(Rows[index]);
    tables[1][index] = Set2Sequences(Rows[index]);
    tables[2][index] = Set3Sequences(Rows[index]);
  }
  return tables;
}

constexpr std::array<SetTable, 3> Tables = BuildTables();

const KeySequences* Find(Key key, int set) {
  const auto index = static_cast<size_t>(key);
  if (!IsScanCodeSet(set) || index >= static_cast<size_t>(KeyCount)) {
    return nullptr;
  }
  return &Tables[set - ScanCodeSets::First][index];
}

void Append(ScanSequence& sequence, std::span<const uint8_t> bytes) {
  for (uint8_t byte : bytes) Add(sequence, byte);
}

// The grey keys of the editing and cursor block: their codes stand for the
// keypad keys of the 84-key keyboard, so they are wrapped in fake shifts
// that undo the system's Num Lock or Shift.
bool IsGreyNavigationKey(Key key) {
  switch (key) {
    case Key::Insert:
    case Key::Delete:
    case Key::Home:
    case Key::End:
    case Key::PageUp:
    case Key::PageDown:
    case Key::Up:
    case Key::Down:
    case Key::Left:
    case Key::Right:
      return true;
    default:
      return false;
  }
}

// A fake press or release of a Shift key: E0 before that key's own make or
// break (set 1 E0 2A / E0 AA, set 2 E0 12 / E0 F0 12 for the left one).
void AppendFakeShift(ScanSequence& sequence, Key shift, bool down, int set) {
  Add(sequence, ScanCodeByte::Extended);
  Append(sequence, down ? MakeCode(shift, set) : BreakCode(shift, set));
}

// The fake shifts around a grey key or PrintScreen, for the state at this
// moment.
struct FakeShifts {
  bool left = false;   // the left Shift is faked
  bool right = false;  // the right Shift is faked
  bool down = false;   // faked down (Num Lock case, PrintScreen) rather than up (Shift case)
};

FakeShifts FakeShiftsFor(Key key, const ShiftState& state) {
  const bool shifted = state.left_shift || state.right_shift;
  if (IsGreyNavigationKey(key)) {
    // Num Lock on and a Shift held cancel out: the bare code.
    if (state.num_lock && !shifted) return {true, false, true};
    if (!state.num_lock && shifted) return {state.left_shift, state.right_shift, false};
    return {};
  }
  // Keypad / has no Num Lock meaning; only a Shift held is undone.
  if (key == Key::KeypadDivide && shifted) return {state.left_shift, state.right_shift, false};
  // PrintScreen pressed on its own comes with a fake left Shift press; with
  // Shift or Ctrl it is bare, and with Alt it is SysRq, bare too.
  if (key == Key::PrintScreen && !shifted && !state.ctrl && !state.alt) return {true, false, true};
  return {};
}

// Around the key's own codes (its table entry): make, the fake shift
// changes, then the key; break, the key, then the shifts put back as they
// are. Left before right both ways.
ScanSequence WithFakeShifts(const KeySequences& own, KeyTransition transition, int set,
                            const FakeShifts& fake) {
  ScanSequence sequence;
  const bool make = transition == KeyTransition::Make;
  if (make) {
    if (fake.left) AppendFakeShift(sequence, Key::LShift, fake.down, set);
    if (fake.right) AppendFakeShift(sequence, Key::RShift, fake.down, set);
  }
  Append(sequence, make ? own.make.View() : own.release.View());
  if (!make) {
    if (fake.left) AppendFakeShift(sequence, Key::LShift, !fake.down, set);
    if (fake.right) AppendFakeShift(sequence, Key::RShift, !fake.down, set);
  }
  return sequence;
}

}  // namespace

ScanSequence KeyCodes(Key key, KeyTransition transition, int set, const ShiftState& state) {
  const KeySequences* sequences = Find(key, set);
  if (sequences == nullptr) return {};
  const bool make = transition != KeyTransition::Break;
  // Set 3 keys have one code, whatever the state.
  if (set == ScanCodeSets::Last) {
    return make ? sequences->make : sequences->release;
  }
  const ShiftForms& forms = set == ScanCodeSets::First ? Set1Forms : Set2Forms;
  if (key == Key::Pause) {
    // Make-only and not typematic, with or without Ctrl.
    if (transition != KeyTransition::Make) return {};
    return state.ctrl ? forms.ctrl_pause.make : sequences->make;
  }
  // PrintScreen's own code, or SysRq with Alt, for the fake shifts to wrap
  // (its table entry is the case of the key pressed on its own).
  if (key == Key::PrintScreen) sequences = state.alt ? &forms.sys_rq : &forms.print_screen_shifted;
  if (transition == KeyTransition::Repeat) return sequences->make;
  return WithFakeShifts(*sequences, transition, set, FakeShiftsFor(key, state));
}

bool IsScanCodeSet(int set) { return set >= ScanCodeSets::First && set <= ScanCodeSets::Last; }

std::span<const uint8_t> MakeCode(Key key, int set) {
  const KeySequences* sequences = Find(key, set);
  return sequences ? sequences->make.View() : std::span<const uint8_t>{};
}

std::span<const uint8_t> BreakCode(Key key, int set) {
  const KeySequences* sequences = Find(key, set);
  return sequences ? sequences->release.View() : std::span<const uint8_t>{};
}

bool IsTypematic(Key key) { return key != Key::Pause; }

uint8_t OverrunCode(int set) {
  return set == 1 ? ScanCodeByte::OverrunSet1 : ScanCodeByte::OverrunSet23;
}

}  // namespace pcat
