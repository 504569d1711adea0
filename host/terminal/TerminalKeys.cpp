/*
 * Turns the bytes a terminal or pipe sends into key events on a US keyboard. Feed runs a state
 * machine one byte at a time: plain bytes go through StrokeForByte, while an escape sequence
 * gathers in sequence_ until its final byte hands it to FinishCsi or FinishSs3, which look the key
 * up in tables and emit it. A byte that cannot continue a sequence makes Abandon replay the
 * gathered bytes as ordinary keys. A lone ESC looks like the start of a sequence, so the caller
 * must call Flush once no more bytes are expected, or that key stays held back.
 */
#include "TerminalKeys.h"

#include <algorithm>
#include <array>

namespace host {

namespace {

using pcat::Key;

constexpr uint8_t Escape = 0x1B;
constexpr uint8_t Delete = 0x7F;
constexpr char CsiIntroducer = '[';
constexpr char Ss3Introducer = 'O';
// The count includes the introducer, so a CSI sequence keeps at most 31 bytes after its '['.
constexpr size_t LongestSequence = 32;  // longer CSI parameter runs are no key

// The letter keys by letter, 'A' to 'Z'.
constexpr std::array<Key, 26> LetterKeys = {
    Key::A, Key::B, Key::C, Key::D, Key::E, Key::F, Key::G, Key::H, Key::I,
    Key::J, Key::K, Key::L, Key::M, Key::N, Key::O, Key::P, Key::Q, Key::R,
    Key::S, Key::T, Key::U, Key::V, Key::W, Key::X, Key::Y, Key::Z,
};

// The digit keys by digit, '0' to '9'.
constexpr std::array<Key, 10> DigitKeys = {
    Key::Digit0, Key::Digit1, Key::Digit2, Key::Digit3, Key::Digit4,
    Key::Digit5, Key::Digit6, Key::Digit7, Key::Digit8, Key::Digit9,
};

// One character and the stroke that types it: '!' is Digit1 with Shift.
struct Punctuation {
  char character;
  Key key;
  uint8_t modifiers;
};

// The US layout's other printable characters.
constexpr Punctuation PunctuationKeys[] = {
    {' ', Key::Space, 0},
    {'!', Key::Digit1, Modifier::Shift},
    {'@', Key::Digit2, Modifier::Shift},
    {'#', Key::Digit3, Modifier::Shift},
    {'$', Key::Digit4, Modifier::Shift},
    {'%', Key::Digit5, Modifier::Shift},
    {'^', Key::Digit6, Modifier::Shift},
    {'&', Key::Digit7, Modifier::Shift},
    {'*', Key::Digit8, Modifier::Shift},
    {'(', Key::Digit9, Modifier::Shift},
    {')', Key::Digit0, Modifier::Shift},
    {'`', Key::Backquote, 0},
    {'~', Key::Backquote, Modifier::Shift},
    {'-', Key::Minus, 0},
    {'_', Key::Minus, Modifier::Shift},
    {'=', Key::Equals, 0},
    {'+', Key::Equals, Modifier::Shift},
    {'[', Key::LeftBracket, 0},
    {'{', Key::LeftBracket, Modifier::Shift},
    {']', Key::RightBracket, 0},
    {'}', Key::RightBracket, Modifier::Shift},
    {'\\', Key::Backslash, 0},
    {'|', Key::Backslash, Modifier::Shift},
    {';', Key::Semicolon, 0},
    {':', Key::Semicolon, Modifier::Shift},
    {'\'', Key::Quote, 0},
    {'"', Key::Quote, Modifier::Shift},
    {',', Key::Comma, 0},
    {'<', Key::Comma, Modifier::Shift},
    {'.', Key::Period, 0},
    {'>', Key::Period, Modifier::Shift},
    {'/', Key::Slash, 0},
    {'?', Key::Slash, Modifier::Shift},
};

// Control characters that are keys of their own or Ctrl with a non-letter.
struct ControlCharacter {
  uint8_t byte;
  Key key;
  uint8_t modifiers;
};

// StrokeForByte searches this table before its rule for Ctrl with a letter, so 08, 09, 0A and 0D
// are Backspace, Tab and Enter here and not Ctrl+H, I, J and M.
constexpr ControlCharacter ControlKeys[] = {
    {0x00, Key::Space, Modifier::Ctrl},  // Ctrl-@ / Ctrl-Space
    {0x08, Key::Backspace, 0},           // BS, Backspace on some terminals
    {0x09, Key::Tab, 0},
    {0x0A, Key::Enter, 0},  // LF: a line end of piped text
    {0x0D, Key::Enter, 0},  // CR: Enter in raw mode
    {0x1B, Key::Esc, 0},
    {0x1C, Key::Backslash, Modifier::Ctrl},
    {0x1D, Key::RightBracket, Modifier::Ctrl},
    {0x1E, Key::Digit6, Modifier::Ctrl},  // Ctrl-^
    {0x1F, Key::Minus, Modifier::Ctrl},   // Ctrl-_
    {Delete, Key::Backspace, 0},          // DEL: Backspace on most terminals
};

// "CSI n ~" keys (xterm, Linux console, rxvt).
struct TildeKey {
  int code;
  Key key;
};

// Terminals disagree on some numbers, so Home is both 1 and 7 and End both 4 and 8. A number not
// listed, such as 16 or 22, gives no key.
constexpr TildeKey TildeKeys[] = {
    {1, Key::Home},     {2, Key::Insert}, {3, Key::Delete}, {4, Key::End},  {5, Key::PageUp},
    {6, Key::PageDown}, {7, Key::Home},   {8, Key::End},    {11, Key::F1},  {12, Key::F2},
    {13, Key::F3},      {14, Key::F4},    {15, Key::F5},    {17, Key::F6},  {18, Key::F7},
    {19, Key::F8},      {20, Key::F9},    {21, Key::F10},   {23, Key::F11}, {24, Key::F12},
};

// rxvt's ends of "CSI n ~" for a key with modifiers: '$' Shift, '^' Ctrl,
// '@' Ctrl and Shift. Nothing for any other final byte.
std::optional<uint8_t> RxvtTildeModifiers(uint8_t final_byte) {
  switch (final_byte) {
    case '$':
      return Modifier::Shift;
    case '^':
      return Modifier::Ctrl;
    case '@':
      return static_cast<uint8_t>(Modifier::Ctrl | Modifier::Shift);
    default:
      return std::nullopt;
  }
}

// "[" and digits only, at least one: the start of rxvt's "CSI n $", whose
// '$' ends the key although ECMA-48 makes it an intermediate byte.
bool IsRxvtTildeStart(std::string_view sequence) {
  // The bare "[" has no number yet. "[2" passes, so '$' then ends Shift+Insert; "[1;2" fails at
  // the ';', and a '$' after it is gathered as an intermediate byte.
  if (sequence.size() < 2) return false;
  for (const char character : sequence.substr(1)) {
    if (character < '0' || character > '9') return false;
  }
  return true;
}

// Final bytes shared by "CSI 1;m X" and "SS3 X".
std::optional<Key> CursorOrFunctionKey(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return Key::Up;
    case 'B':
      return Key::Down;
    case 'C':
      return Key::Right;
    case 'D':
      return Key::Left;
    case 'E':
      return Key::Keypad5;  // "begin", the keypad's middle key
    case 'F':
      return Key::End;
    case 'H':
      return Key::Home;
    case 'P':
      return Key::F1;
    case 'Q':
      return Key::F2;
    case 'R':
      return Key::F3;
    case 'S':
      return Key::F4;
    default:
      return std::nullopt;
  }
}

// rxvt's arrows with a modifier and no parameter: "CSI a" to "CSI d" with
// Shift, "SS3 a" to "SS3 d" with Ctrl, the lower-case forms of the arrows'
// final bytes A to D.
std::optional<Key> RxvtModifiedArrow(uint8_t final_byte) {
  // The range check must come before the conversion to upper case: without it 'p' would become 'P'
  // and pass for F1. Within it 'c' becomes 'C', the right arrow.
  if (final_byte < 'a' || final_byte > 'd') return std::nullopt;
  return CursorOrFunctionKey(static_cast<uint8_t>(final_byte - 'a' + 'A'));
}

// Keypad keys in application keypad mode ("SS3 p" is keypad 0, and so on).
std::optional<Key> ApplicationKeypadKey(uint8_t final_byte) {
  switch (final_byte) {
    case 'M':
      return Key::KeypadEnter;
    case 'j':
      return Key::KeypadMultiply;
    case 'k':
      return Key::KeypadPlus;
    case 'm':
      return Key::KeypadMinus;
    case 'n':
      return Key::KeypadPeriod;
    case 'o':
      return Key::KeypadDivide;
    case 'p':
      return Key::Keypad0;
    case 'q':
      return Key::Keypad1;
    case 'r':
      return Key::Keypad2;
    case 's':
      return Key::Keypad3;
    case 't':
      return Key::Keypad4;
    case 'u':
      return Key::Keypad5;
    case 'v':
      return Key::Keypad6;
    case 'w':
      return Key::Keypad7;
    case 'x':
      return Key::Keypad8;
    case 'y':
      return Key::Keypad9;
    default:
      return std::nullopt;
  }
}

// The numeric parameters of a CSI sequence, fields separated by ';' and
// sub-parameters by ':': "1;5:3" -> {{1}, {5, 3}}. An empty one is -1.
using Parameters = std::vector<std::vector<int>>;

// Starts with one empty field, so even empty text yields {{-1}} and fields.back().back() always
// exists. ";5" gives {{-1}, {5}}: the -1 lets ParameterAt tell a missing number from a real 0.
Parameters ParseParameters(std::string_view text) {
  Parameters fields(1, std::vector<int>(1, -1));
  for (const char character : text) {
    if (character == ';') {
      fields.emplace_back(1, -1);
    } else if (character == ':') {
      fields.back().push_back(-1);
    } else if (character >= '0' && character <= '9') {
      int& value = fields.back().back();
      // The first digit replaces the -1 by counting from 0. The cap keeps a long run of digits
      // from overflowing int: the largest value worked out before the cap is 1000000 * 10 + 9.
      value = std::min((value < 0 ? 0 : value) * 10 + (character - '0'), 1000000);
    }
  }
  return fields;
}

// A field or sub-parameter that is out of range and one that was left empty both give absent, so
// callers need no size checks.
int ParameterAt(const Parameters& fields, size_t field, size_t sub, int absent) {
  if (field >= fields.size() || sub >= fields[field].size() || fields[field][sub] < 0) {
    return absent;
  }
  return fields[field][sub];
}

// Key event types of the kitty keyboard protocol.
namespace KittyEvent {
// Kept apart from Press because EmitKey reads a missing type as a typed key or as a press,
// depending on whether key event reporting is on.
constexpr int None = 0;  // no type given
constexpr int Press = 1;
constexpr int Repeat = 2;
constexpr int Release = 3;
}  // namespace KittyEvent

// The kitty keyboard protocol's codes for keys without a character.
struct KittyKey {
  int code;
  Key key;
};

// Each code appears once, but several codes may share a key. Arrows and function keys are not
// here, as the protocol sends them in the older CSI forms that FinishCsi handles.
constexpr KittyKey KittyKeys[] = {
    {27, Key::Esc},
    {13, Key::Enter},
    {9, Key::Tab},
    {127, Key::Backspace},
    {8, Key::Backspace},
    {57358, Key::CapsLock},
    {57359, Key::ScrollLock},
    {57360, Key::NumLock},
    {57361, Key::PrintScreen},
    {57362, Key::Pause},
    {57399, Key::Keypad0},
    {57400, Key::Keypad1},
    {57401, Key::Keypad2},
    {57402, Key::Keypad3},
    {57403, Key::Keypad4},
    {57404, Key::Keypad5},
    {57405, Key::Keypad6},
    {57406, Key::Keypad7},
    {57407, Key::Keypad8},
    {57408, Key::Keypad9},
    {57409, Key::KeypadPeriod},
    {57410, Key::KeypadDivide},
    {57411, Key::KeypadMultiply},
    {57412, Key::KeypadMinus},
    {57413, Key::KeypadPlus},
    {57414, Key::KeypadEnter},
    // The keypad's keys with Num Lock off are the same keys.
    {57417, Key::Keypad4},
    {57418, Key::Keypad6},
    {57419, Key::Keypad8},
    {57420, Key::Keypad2},
    {57421, Key::Keypad9},
    {57422, Key::Keypad3},
    {57423, Key::Keypad7},
    {57424, Key::Keypad1},
    {57425, Key::Keypad0},
    {57426, Key::KeypadPeriod},
    {57427, Key::Keypad5},
    {57441, Key::LShift},
    {57442, Key::LCtrl},
    {57443, Key::LAlt},
    {57447, Key::RShift},
    {57448, Key::RCtrl},
    {57449, Key::RAlt},
    {57453, Key::RAlt},  // AltGr (ISO level 3 shift) is the right Alt key
};

// These three ranges do not overlap and together cover 0x20 to 0x7E. What is left, control
// characters, DEL and bytes from 0x80 up, cannot belong to a sequence and makes Feed abandon it.
bool IsFinalByte(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool IsParameterByte(uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool IsIntermediateByte(uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }

}  // namespace

std::string StrokeName(const KeyStroke& stroke) {
  std::string name;
  // The prefixes have a fixed order, Ctrl, Alt, Shift, so equal strokes always give equal names.
  if (stroke.modifiers & Modifier::Ctrl) name += "Ctrl+";
  if (stroke.modifiers & Modifier::Alt) name += "Alt+";
  if (stroke.modifiers & Modifier::Shift) name += "Shift+";
  name += pcat::KeyName(stroke.key);
  return name;
}

std::string EventName(const TerminalEvent& event) {
  switch (event.kind) {
    case TerminalEvent::Kind::Typed:
      return StrokeName(event.stroke);
    case TerminalEvent::Kind::Pressed:
      return "press " + StrokeName(event.stroke);
    case TerminalEvent::Kind::Repeated:
      return "repeat " + StrokeName(event.stroke);
    case TerminalEvent::Kind::Released:
      return "release " + StrokeName(event.stroke);
    case TerminalEvent::Kind::KeyEventReporting:
      return "key events";
    case TerminalEvent::Kind::DeviceAttributes:
      return "attributes";
  }
  return {};
}

// The table goes first because Enter, Tab, Esc and the like have codes that are control
// characters, which the character rule below leaves out. Any other code, including the -1 for a
// missing one, gives nothing.
std::optional<Key> KeyForKittyCode(int code) {
  for (const KittyKey& entry : KittyKeys) {
    if (entry.code == code) return entry.key;
  }
  // The key of a character: its code point is the unshifted character.
  if (code >= 0x20 && code < 0x7F) {
    if (const std::optional<KeyStroke> stroke = StrokeForByte(static_cast<uint8_t>(code))) {
      // Only the key is kept, since the protocol sends modifiers in a parameter of their own: code
      // 97 is the A key, with or without Shift.
      return stroke->key;
    }
  }
  return std::nullopt;
}

uint8_t ModifiersFromParameter(int parameter) {
  // Parameters count from 1, so 1 means no modifiers. A 0 must stop here too: 0 - 1 has every bit
  // set and would read as Shift, Alt and Ctrl together.
  if (parameter < 2) return 0;
  const int bits = parameter - 1;
  // The parameter is one more than the modifier bits: 5 gives 4, which is Ctrl. This needs the
  // Modifier constants to have the protocol's bit values. The mask drops other bits, so 129 (Num
  // Lock on, bit 128) gives no modifiers.
  return static_cast<uint8_t>(bits & (Modifier::Shift | Modifier::Alt | Modifier::Ctrl));
}

// Every byte below 0x80 has a stroke; from 0x80 up there is none. 0x03 matches no table and falls
// through to the last rule, which gives LetterKeys[2] with Ctrl, that is Ctrl+C.
std::optional<KeyStroke> StrokeForByte(uint8_t byte) {
  if (byte >= 'a' && byte <= 'z') return KeyStroke{LetterKeys[byte - 'a'], 0};
  if (byte >= 'A' && byte <= 'Z') return KeyStroke{LetterKeys[byte - 'A'], Modifier::Shift};
  if (byte >= '0' && byte <= '9') return KeyStroke{DigitKeys[byte - '0'], 0};
  for (const Punctuation& entry : PunctuationKeys) {
    if (static_cast<uint8_t>(entry.character) == byte) return KeyStroke{entry.key, entry.modifiers};
  }
  for (const ControlCharacter& entry : ControlKeys) {
    if (entry.byte == byte) return KeyStroke{entry.key, entry.modifiers};
  }
  // The remaining control characters 01 to 1A are Ctrl with a letter.
  if (byte >= 0x01 && byte <= 0x1A) return KeyStroke{LetterKeys[byte - 0x01], Modifier::Ctrl};
  return std::nullopt;
}

void TerminalKeyDecoder::EmitTyped(const std::optional<KeyStroke>& stroke, uint8_t extra_modifiers,
                                   std::vector<TerminalEvent>& events) const {
  if (!stroke) return;
  events.push_back({TerminalEvent::Kind::Typed,
                    {stroke->key, static_cast<uint8_t>(stroke->modifiers | extra_modifiers)}});
}

void TerminalKeyDecoder::EmitKey(const std::optional<Key>& key, uint8_t modifiers, int event_type,
                                 std::vector<TerminalEvent>& events) const {
  // Lookups pass their result straight in, so an unknown key ends here without an event.
  if (!key) return;
  TerminalEvent::Kind kind = TerminalEvent::Kind::Typed;
  if (event_type == KittyEvent::Release) {
    kind = TerminalEvent::Kind::Released;
  } else if (event_type == KittyEvent::Repeat) {
    kind = TerminalEvent::Kind::Repeated;
  } else if (event_type == KittyEvent::Press || key_events_reported_) {
    kind = TerminalEvent::Kind::Pressed;
  }
  events.push_back({kind, {*key, modifiers}});
}

// Whenever a byte is fed again from a later state, state_ has first gone back to Ground; otherwise
// the same case would take the byte again without end.
void TerminalKeyDecoder::Feed(uint8_t byte, std::vector<TerminalEvent>& events) {
  switch (state_) {
    case State::Ground:
      if (byte == Escape) {
        state_ = State::Escape;
        sequence_.clear();
      } else if (byte >= 0xC2 && byte <= 0xF4) {
        // The lead byte of a UTF-8 character tells how many bytes follow.
        utf8_bytes_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
        state_ = State::Utf8;
      } else if (byte < 0x80) {
        // Continuation bytes with no lead byte, and bytes that can never start a UTF-8 character,
        // match no branch and are dropped.
        EmitTyped(StrokeForByte(byte), 0, events);
      }
      return;

    case State::Escape:
      if (byte == static_cast<uint8_t>(CsiIntroducer)) {
        state_ = State::Csi;
        sequence_.assign(1, CsiIntroducer);
      } else if (byte == static_cast<uint8_t>(Ss3Introducer)) {
        state_ = State::Ss3;
        sequence_.assign(1, Ss3Introducer);
      } else if (byte == Escape) {
        // ESC ESC: the first was the Esc key; the second may start anything.
        EmitTyped(KeyStroke{Key::Esc, 0}, 0, events);
      } else if (prefix_ == EscapePrefix::Alt && byte < 0x80 && byte != Delete && byte >= 0x20) {
        state_ = State::Ground;
        EmitTyped(StrokeForByte(byte), Modifier::Alt, events);
      } else {
        // The ESC was a key of its own, and the byte starts afresh from Ground. With
        // EscapePrefix::EscKey, ESC 'a' gives Esc and then A; with Alt this branch is left to
        // control characters, DEL and bytes beyond ASCII.
        state_ = State::Ground;
        EmitTyped(KeyStroke{Key::Esc, 0}, 0, events);
        Feed(byte, events);
      }
      return;

    case State::Csi:
      // The Linux console sends F1 to F5 as "CSI [ A" to "CSI [ E". This test must come before the
      // one for final bytes, because '[' is in their range and would end the sequence.
      if (sequence_.size() == 1 && byte == '[') {
        state_ = State::LinuxFunction;
        sequence_ += static_cast<char>(byte);
      } else if (IsFinalByte(byte) || (byte == '$' && !overlong_ && IsRxvtTildeStart(sequence_))) {
        state_ = State::Ground;
        if (!overlong_) FinishCsi(byte, events);
        overlong_ = false;
      } else if (IsParameterByte(byte) || IsIntermediateByte(byte)) {
        // A sequence far too long for a key is read to its end and dropped.
        if (sequence_.size() < LongestSequence) {
          sequence_ += static_cast<char>(byte);
        } else {
          // The bytes gathered so far stay, but the flag keeps FinishCsi from reading a key out of
          // a cut-off sequence.
          overlong_ = true;
        }
      } else {
        overlong_ = false;
        Abandon(events);
        Feed(byte, events);
      }
      return;

    case State::Ss3:
      if (IsFinalByte(byte)) {
        state_ = State::Ground;
        FinishSs3(byte, events);
      } else if (IsParameterByte(byte) && sequence_.size() < LongestSequence) {
        sequence_ += static_cast<char>(byte);
      } else {
        Abandon(events);
        Feed(byte, events);
      }
      return;

    case State::LinuxFunction:
      state_ = State::Ground;
      if (byte >= 'A' && byte <= 'E') {
        // Relies on F1 to F5 being consecutive in Key: 'C' is F1 + 2, or F3.
        EmitTyped(KeyStroke{static_cast<Key>(static_cast<int>(Key::F1) + (byte - 'A')), 0}, 0,
                  events);
      } else if (!IsFinalByte(byte)) {
        Feed(byte, events);
      }
      return;

    case State::Utf8:
      if (byte >= 0x80 && byte <= 0xBF) {
        // Simplification: characters beyond ASCII are on no key of the US
        // layout, so a complete one gives nothing.
        if (--utf8_bytes_left_ == 0) state_ = State::Ground;
      } else {
        // The character was cut short and is dropped, but the byte that broke it still counts: an
        // ESC here starts a sequence as usual.
        state_ = State::Ground;
        Feed(byte, events);
      }
      return;
  }
}

void TerminalKeyDecoder::FinishCsi(uint8_t final_byte, std::vector<TerminalEvent>& events) {
  std::string_view parameter_text = std::string_view(sequence_).substr(1);
  // A private marker ("CSI ? ...") starts a report of the terminal's.
  if (!parameter_text.empty() && parameter_text.front() == '?') {
    // Answers to the queries become events without a key; other private reports are read and
    // dropped.
    if (final_byte == 'u') events.push_back({TerminalEvent::Kind::KeyEventReporting, {}});
    if (final_byte == 'c') events.push_back({TerminalEvent::Kind::DeviceAttributes, {}});
    return;
  }
  if (!parameter_text.empty() && parameter_text.front() >= '<' && parameter_text.front() <= '>') {
    // '<', '=' and '>' also mark private sequences, such as mouse reports, which are no keys.
    return;
  }
  for (const char character : parameter_text) {
    if (IsIntermediateByte(static_cast<uint8_t>(character))) return;
  }
  const Parameters parameters = ParseParameters(parameter_text);
  // Modifiers and event type share the second field: in "CSI 1;5:3 A" the 5 is Ctrl and the 3 a
  // release of Up. If the field is missing, the defaults mean no modifiers and no type.
  const uint8_t modifiers = ModifiersFromParameter(ParameterAt(parameters, 1, 0, 1));
  const int event_type = ParameterAt(parameters, 1, 1, KittyEvent::None);
  if (final_byte == 'u') {
    EmitKey(KeyForKittyCode(ParameterAt(parameters, 0, 0, -1)), modifiers, event_type, events);
    return;
  }
  const std::optional<uint8_t> rxvt_modifiers = RxvtTildeModifiers(final_byte);
  if (final_byte == '~' || rxvt_modifiers) {
    const int code = ParameterAt(parameters, 0, 0, 0);
    // The modifiers may come from the parameter or from rxvt's final byte, so "CSI 3;5~" and "CSI
    // 3^" both give Ctrl+Delete.
    const auto all_modifiers = static_cast<uint8_t>(modifiers | rxvt_modifiers.value_or(0));
    for (const TildeKey& entry : TildeKeys) {
      if (entry.code == code) EmitKey(entry.key, all_modifiers, event_type, events);
    }
    return;
  }
  // Only the form without parameters is rxvt's: "CSI a" is Shift+Up, while "CSI 1;2a" falls
  // through and gives no key.
  if (parameter_text.empty()) {
    if (const std::optional<Key> arrow = RxvtModifiedArrow(final_byte)) {
      EmitKey(arrow, Modifier::Shift, event_type, events);
      return;
    }
  }
  if (final_byte == 'Z') {  // back tab
    EmitKey(Key::Tab, static_cast<uint8_t>(modifiers | Modifier::Shift), event_type, events);
    return;
  }
  EmitKey(CursorOrFunctionKey(final_byte), modifiers, event_type, events);
}

void TerminalKeyDecoder::FinishSs3(uint8_t final_byte, std::vector<TerminalEvent>& events) {
  const Parameters parameters = ParseParameters(std::string_view(sequence_).substr(1));
  // Here the modifiers are the first field, not the second as in CSI: "SS3 5P" is Ctrl+F1.
  const uint8_t modifiers = ModifiersFromParameter(ParameterAt(parameters, 0, 0, 1));
  if (const std::optional<Key> arrow = RxvtModifiedArrow(final_byte)) {
    EmitKey(arrow, static_cast<uint8_t>(modifiers | Modifier::Ctrl), KittyEvent::None, events);
    return;
  }
  std::optional<Key> key = CursorOrFunctionKey(final_byte);
  // The two lookups share no final byte, so their order does not matter.
  if (!key) key = ApplicationKeypadKey(final_byte);
  EmitKey(key, modifiers, KittyEvent::None, events);
}

void TerminalKeyDecoder::Abandon(std::vector<TerminalEvent>& events) {
  // Copied because sequence_ is cleared before the replay.
  const std::string bytes = sequence_;
  state_ = State::Ground;
  sequence_.clear();
  overlong_ = false;
  if (prefix_ == EscapePrefix::Alt && !bytes.empty()) {
    // With the Alt prefix, ESC and the introducer become one stroke: ESC "[1" cut off there gives
    // Alt+[ and then 1. Otherwise it gives Esc, [ and 1.
    EmitTyped(StrokeForByte(static_cast<uint8_t>(bytes[0])), Modifier::Alt, events);
  } else {
    EmitTyped(KeyStroke{Key::Esc, 0}, 0, events);
    if (!bytes.empty()) Feed(static_cast<uint8_t>(bytes[0]), events);
  }
  // The stored bytes all lie between 0x20 and 0x7E, so none can start a new sequence and the
  // replay ends in Ground.
  for (size_t index = 1; index < bytes.size(); ++index) {
    Feed(static_cast<uint8_t>(bytes[index]), events);
  }
}

void TerminalKeyDecoder::Flush(std::vector<TerminalEvent>& events) {
  switch (state_) {
    case State::Ground:
      return;
    case State::Escape:
      state_ = State::Ground;
      EmitTyped(KeyStroke{Key::Esc, 0}, 0, events);
      return;
    case State::Csi:
    case State::Ss3:
    case State::LinuxFunction:
      Abandon(events);
      // The state is Ground after the replay, so this second call returns at once.
      Flush(events);
      return;
    case State::Utf8:
      // An unfinished character beyond ASCII would have given no key, so nothing is emitted for
      // it.
      state_ = State::Ground;
      return;
  }
}

}  // namespace host
