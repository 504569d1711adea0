/*
 * Feeds bytes as terminals send them to the key decoder and compares the resulting events, written
 * as text. Single bytes are checked through StrokeForByte, whole sequences through
 * TerminalKeyDecoder, and the modifier number on its own. The decoder keeps state between bytes:
 * an unfinished sequence waits for its next byte or for Flush, which stands for a pause in the
 * input. ReportKeyEvents changes how it reads key sequences that carry no event type, so the
 * helpers cover both modes.
 */
#include "../terminal/TerminalKeys.h"

#include <gtest/gtest.h>

#include "HostTestSupport.h"

namespace host {
namespace {

using test::EventsText;

// The events for these bytes, with the pause after them that makes a
// pending ESC count.
std::string Decoded(std::string_view bytes, EscapePrefix prefix = EscapePrefix::Alt) {
  // A new decoder for each call keeps one row's unfinished sequence out of the next.
  TerminalKeyDecoder decoder(prefix);
  std::vector<TerminalEvent> events;
  for (const char byte : bytes) decoder.Feed(static_cast<uint8_t>(byte), events);
  // Without this, a trailing ESC or an open "ESC [" would stay pending and its keys would be
  // missing from the text.
  decoder.Flush(events);
  return EventsText(events);
}

// The same once the terminal reports key events.
std::string DecodedWithKeyEvents(std::string_view bytes) {
  TerminalKeyDecoder decoder;
  // This has to come before the first byte is fed; sequences decoded earlier would still count as
  // typed keys.
  decoder.ReportKeyEvents();
  std::vector<TerminalEvent> events;
  for (const char byte : bytes) decoder.Feed(static_cast<uint8_t>(byte), events);
  decoder.Flush(events);
  return EventsText(events);
}

// The result names a key position on the US layout, with Shift where the character needs it. So
// 'a' gives "A", the name of the key, while 'A' gives "Shift+A" and '!' gives "Shift+1".
TEST(StrokeForByte, PrintableCharactersAreTheirUsLayoutKeys) {
  struct Case {
    char character;
    const char* stroke;
  };
  const Case cases[] = {
      {'a', "A"},
      {'z', "Z"},
      {'q', "Q"},
      {'A', "Shift+A"},
      {'M', "Shift+M"},
      {'0', "0"},
      {'9', "9"},
      {' ', "Space"},
      {'!', "Shift+1"},
      {'@', "Shift+2"},
      {'#', "Shift+3"},
      {'$', "Shift+4"},
      {'%', "Shift+5"},
      {'^', "Shift+6"},
      {'&', "Shift+7"},
      {'*', "Shift+8"},
      {'(', "Shift+9"},
      {')', "Shift+0"},
      {'`', "Backquote"},
      {'~', "Shift+Backquote"},
      {'-', "Minus"},
      {'_', "Shift+Minus"},
      {'=', "Equals"},
      {'+', "Shift+Equals"},
      {'[', "LeftBracket"},
      {'{', "Shift+LeftBracket"},
      {']', "RightBracket"},
      {'}', "Shift+RightBracket"},
      {'\\', "Backslash"},
      {'|', "Shift+Backslash"},
      {';', "Semicolon"},
      {':', "Shift+Semicolon"},
      {'\'', "Quote"},
      {'"', "Shift+Quote"},
      {',', "Comma"},
      {'<', "Shift+Comma"},
      {'.', "Period"},
      {'>', "Shift+Period"},
      {'/', "Slash"},
      {'?', "Shift+Slash"},
  };
  for (const Case& c : cases) {
    const std::optional<KeyStroke> stroke = StrokeForByte(static_cast<uint8_t>(c.character));
    // The assertion leaves the test before the empty optional would be dereferenced below.
    ASSERT_TRUE(stroke) << "character '" << c.character << "'";
    EXPECT_EQ(StrokeName(*stroke), c.stroke) << "character '" << c.character << "'";
  }
}

// Closes the gaps of the table above by walking 20h to 7Eh. 7Fh is left out because it is the
// Backspace key, not a printable character.
TEST(StrokeForByte, EveryPrintableAsciiCharacterHasAKey) {
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    EXPECT_TRUE(StrokeForByte(static_cast<uint8_t>(byte))) << "byte " << byte;
  }
}

// Terminals send the same byte for some pairs of strokes, and then the key of its own wins: 09h is
// Tab, not Ctrl+I, and 0Dh is Enter, not Ctrl+M. Ctrl with a letter ends at 1Ah, Ctrl+Z, so the
// bytes above it go to other keys, such as 1Eh to Ctrl+6.
TEST(StrokeForByte, ControlCharactersAreKeysOrCtrlWithAKey) {
  struct Case {
    uint8_t byte;
    const char* stroke;
  };
  const Case cases[] = {
      {0x0D, "Enter"},
      {0x0A, "Enter"},
      {0x09, "Tab"},
      {0x7F, "Backspace"},
      {0x08, "Backspace"},
      {0x1B, "Esc"},
      {0x01, "Ctrl+A"},
      {0x03, "Ctrl+C"},
      {0x1A, "Ctrl+Z"},
      {0x0C, "Ctrl+L"},
      {0x00, "Ctrl+Space"},
      {0x1C, "Ctrl+Backslash"},
      {0x1D, "Ctrl+RightBracket"},
      {0x1E, "Ctrl+6"},
      {0x1F, "Ctrl+Minus"},
  };
  for (const Case& c : cases) {
    const std::optional<KeyStroke> stroke = StrokeForByte(c.byte);
    // The conversion to int makes the stream print a number; a uint8_t would be written as a raw
    // character.
    ASSERT_TRUE(stroke) << "byte " << int(c.byte);
    EXPECT_EQ(StrokeName(*stroke), c.stroke) << "byte " << int(c.byte);
  }
}

TEST(StrokeForByte, BytesBeyondAsciiHaveNoKey) {
  // The counter is an int because a uint8_t would wrap from FFh to 0 and the loop would never end.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    EXPECT_FALSE(StrokeForByte(static_cast<uint8_t>(byte))) << "byte " << byte;
  }
}

// Terminals disagree on these sequences, so one key has several spellings: Home is ESC [H, ESC OH,
// ESC [1~ or ESC [7~.
TEST(TerminalKeyDecoder, EscapeSequencesAreCursorEditingAndFunctionKeys) {
  struct Case {
    const char* bytes;
    const char* strokes;
  };
  // A second '[' does not finish a sequence: ESC [A is Up but ESC [[A is F1, so the decoder has to
  // wait for one more byte there.
  const Case cases[] = {
      {"\x1b[A", "Up"},          {"\x1b[B", "Down"},         {"\x1b[C", "Right"},
      {"\x1b[D", "Left"},        {"\x1bOA", "Up"},           {"\x1bOD", "Left"},
      {"\x1b[H", "Home"},        {"\x1b[F", "End"},          {"\x1bOH", "Home"},
      {"\x1bOF", "End"},         {"\x1b[1~", "Home"},        {"\x1b[4~", "End"},
      {"\x1b[7~", "Home"},       {"\x1b[8~", "End"},         {"\x1b[2~", "Insert"},
      {"\x1b[3~", "Delete"},     {"\x1b[5~", "PageUp"},      {"\x1b[6~", "PageDown"},
      {"\x1bOP", "F1"},          {"\x1bOQ", "F2"},           {"\x1bOR", "F3"},
      {"\x1bOS", "F4"},          {"\x1b[11~", "F1"},         {"\x1b[14~", "F4"},
      {"\x1b[15~", "F5"},        {"\x1b[17~", "F6"},         {"\x1b[18~", "F7"},
      {"\x1b[19~", "F8"},        {"\x1b[20~", "F9"},         {"\x1b[21~", "F10"},
      {"\x1b[23~", "F11"},       {"\x1b[24~", "F12"},        {"\x1b[[A", "F1"},
      {"\x1b[[E", "F5"},         {"\x1b[E", "Keypad5"},      {"\x1b[Z", "Shift+Tab"},
      {"\x1bOM", "KeypadEnter"}, {"\x1bOp", "Keypad0"},      {"\x1bOy", "Keypad9"},
      {"\x1bOk", "KeypadPlus"},  {"\x1bOo", "KeypadDivide"},
  };
  for (const Case& c : cases) {
    // Skipping the first byte keeps the raw ESC out of the failure text, so each row must begin
    // with one.
    EXPECT_EQ(Decoded(c.bytes), c.strokes) << "bytes ESC" << (c.bytes + 1);
  }
}

TEST(TerminalKeyDecoder, ModifierParameterAddsShiftAltCtrl) {
  struct Case {
    const char* bytes;
    const char* strokes;
  };
  // In the rxvt forms the last byte carries the modifier: '$' is Shift, '^' Ctrl and '@' both. For
  // arrows a small letter means Shift after '[' and Ctrl after 'O'. In other sequences '$' is an
  // intermediate byte that does not end them, hence the row with an x behind it.
  const Case cases[] = {
      {"\x1b[1;2A", "Shift+Up"},
      {"\x1b[1;3B", "Alt+Down"},
      {"\x1b[1;5C", "Ctrl+Right"},
      {"\x1b[1;6D", "Ctrl+Shift+Left"},
      {"\x1b[1;8H", "Ctrl+Alt+Shift+Home"},
      {"\x1b[3;5~", "Ctrl+Delete"},
      {"\x1b[15;2~", "Shift+F5"},
      {"\x1b[1;2P", "Shift+F1"},
      {"\x1b[24;7~", "Ctrl+Alt+F12"},
      {"\x1b[1;1A", "Up"},
      {"\x1b[1;9A", "Up"},
      {"\x1bO5P", "Ctrl+F1"},
      // rxvt
      {"\x1b[a", "Shift+Up"},
      {"\x1b[d", "Shift+Left"},
      {"\x1bOb", "Ctrl+Down"},
      {"\x1bOc", "Ctrl+Right"},
      {"\x1b[2$", "Shift+Insert"},
      {"\x1b[3^", "Ctrl+Delete"},
      {"\x1b[5@", "Ctrl+Shift+PageUp"},
      {"\x1b[11^", "Ctrl+F1"},
      {"\x1b[2$x", "Shift+Insert, X"},  // the '$' ended the key
      {"\x1b[1;2a", ""},                // no rxvt arrow with parameters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decoded(c.bytes), c.strokes) << "bytes ESC" << (c.bytes + 1);
  }
}

// An ESC byte may be the Esc key or the start of a sequence, and Feed alone cannot tell. Pending
// reports this open state, and Flush settles it in favour of the key.
TEST(TerminalKeyDecoder, LoneEscIsTheEscKeyOnlyAfterThePause) {
  TerminalKeyDecoder decoder;
  std::vector<TerminalEvent> events;
  decoder.Feed(0x1B, events);
  EXPECT_TRUE(decoder.Pending());
  EXPECT_EQ(EventsText(events), "");
  decoder.Flush(events);
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(EventsText(events), "Esc");
}

// The prefix decides what ESC before a printable character means: Alt with that key, or Esc and
// then the key. Before another ESC, Enter or Backspace it is a separate Esc key even with
// EscapePrefix::Alt.
TEST(TerminalKeyDecoder, EscFollowedByACharacter) {
  struct Case {
    const char* bytes;
    EscapePrefix prefix;
    const char* strokes;
  };
  // A sequence that breaks off is given back as typed keys: ESC [1 and a carriage return become
  // Esc, LeftBracket, 1, Enter. The literals are split after \x1b because a hex escape takes in
  // all hex digits that follow, including an 'a'.
  const Case cases[] = {
      {"\x1b"
       "a",
       EscapePrefix::Alt, "Alt+A"},
      {"\x1b"
       "A",
       EscapePrefix::Alt, "Alt+Shift+A"},
      {"\x1b"
       "a",
       EscapePrefix::EscKey, "Esc, A"},
      {"\x1b\x1b", EscapePrefix::Alt, "Esc, Esc"},
      {"\x1b\x1b[A", EscapePrefix::Alt, "Esc, Up"},
      {"\x1b\r", EscapePrefix::Alt, "Esc, Enter"},
      {"\x1b\x7f", EscapePrefix::Alt, "Esc, Backspace"},
      {"\x1b[", EscapePrefix::Alt, "Alt+LeftBracket"},
      {"\x1b[", EscapePrefix::EscKey, "Esc, LeftBracket"},
      {"\x1bO", EscapePrefix::Alt, "Alt+Shift+O"},
      {"\x1b[1", EscapePrefix::EscKey, "Esc, LeftBracket, 1"},
      {"\x1b[1\r", EscapePrefix::EscKey, "Esc, LeftBracket, 1, Enter"},
      {"x\x1b", EscapePrefix::Alt, "X, Esc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decoded(c.bytes, c.prefix), c.strokes) << "bytes " << c.bytes;
  }
}

// A complete sequence without a key must be swallowed whole. The 'a' behind each one proves it:
// leftover bytes would show up as extra keys, and a decoder still inside the sequence would lose
// the A.
TEST(TerminalKeyDecoder, ReportsAndUnknownSequencesAreNoKeys) {
  struct Case {
    const char* bytes;
    const char* strokes;
  };
  const Case cases[] = {
      {"\x1b[>0;95;0c"
       "a",
       "A"},  // secondary device attributes
      {"\x1b[>1u"
       "a",
       "A"},
      {"\x1b[99~"
       "a",
       "A"},  // no such key
      {"\x1b[200~"
       "a",
       "A"},  // bracketed paste start
      {"\x1b[I"
       "a",
       "A"},  // focus in
      {"\x1b[ q"
       "a",
       "A"},  // intermediate byte
      {"\x1b[11111111111111111111111111111111111111111~"
       "a",
       "A"},
      {"\x1bOX"
       "a",
       "A"},  // keypad '=' has no key
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decoded(c.bytes), c.strokes) << "bytes ESC" << (c.bytes + 1);
  }
}

// No byte of a longer character may turn into a key or disturb its neighbours. A byte that cannot
// continue the character ends it early and is read afresh, so C3h followed by 'a' still gives A.
TEST(TerminalKeyDecoder, Utf8CharactersBeyondAsciiGiveNoKey) {
  struct Case {
    const char* bytes;
    const char* strokes;
  };
  const Case cases[] = {
      {"a\xc3\xbc"
       "b",
       "A, B"},  // u umlaut
      {"\xe2\x82\xac"
       "1",
       "1"},  // euro sign
      {"\xf0\x9f\x98\x80"
       "x",
       "X"},  // emoji
      {"\xc3"
       "a",
       "A"},  // cut short: the next character stands
      {"\x80\xbf"
       "a",
       "A"},         // stray continuation bytes
      {"\xc3", ""},  // cut short at the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decoded(c.bytes), c.strokes) << "bytes " << c.bytes;
  }
}

// Nothing separates keys in the stream, so each sequence must end exactly at its final byte; one
// byte more and the x after Up would be lost.
TEST(TerminalKeyDecoder, TypedTextComesKeyByKey) {
  EXPECT_EQ(Decoded("Hi!\r"), "Shift+H, I, Shift+1, Enter");
  EXPECT_EQ(Decoded("\x1b[Ax\x1b[3~\x1bOP\t"), "Up, X, Delete, F1, Tab");
}

// Replies of the terminal arrive among the keys. The '?' after ESC [ sets them apart, since a
// final 'u' without it is a key; with it, 'u' means key events and 'c' attributes.
TEST(TerminalKeyDecoder, TerminalReportsAreNamed) {
  EXPECT_EQ(Decoded("\x1b[?1;2c"), "attributes");
  EXPECT_EQ(Decoded("\x1b[?62;22c"), "attributes");
  EXPECT_EQ(Decoded("\x1b[?0u"), "key events");
  EXPECT_EQ(Decoded("\x1b[?31u\x1b[?64;1c"), "key events, attributes");
}

// The form is ESC [code;modifiers:type u. The code is the unshifted character, 97 for A even with
// Shift, or a special number such as 57441 for LShift. Type 1 is press, 2 repeat and 3 release;
// without a type it is a press.
TEST(TerminalKeyDecoder, KeyEventsOfTheKittyProtocol) {
  struct Case {
    const char* bytes;
    const char* events;
  };
  // A modifier key's own press already includes its modifier, while its release no longer does,
  // hence "press Shift+LShift" and later "release LShift". Arrows and the '~' keys keep their
  // usual endings and take the type in the same place, as in ESC [1;1:3A.
  const Case cases[] = {
      {"\x1b[97u", "press A"},
      {"\x1b[97;1:1u", "press A"},
      {"\x1b[97;1:2u", "repeat A"},
      {"\x1b[97;1:3u", "release A"},
      {"\x1b[57441;2u\x1b[97;2u\x1b[97;2:3u\x1b[57441;1:3u",
       "press Shift+LShift, press Shift+A, release Shift+A, release LShift"},
      {"\x1b[99;5u", "press Ctrl+C"},
      {"\x1b[27u\x1b[27;1:3u", "press Esc, release Esc"},
      {"\x1b[13u\x1b[9u\x1b[127u\x1b[32u", "press Enter, press Tab, press Backspace, press Space"},
      {"\x1b[49u\x1b[59u\x1b[47u\x1b[96u",
       "press 1, press Semicolon, press Slash, press Backquote"},
      {"\x1b[A\x1b[1;1:3A", "press Up, release Up"},
      {"\x1b[2~\x1b[2;1:3~", "press Insert, release Insert"},
      {"\x1b[P\x1b[13~\x1b[24;1:2~", "press F1, press F3, repeat F12"},
      {"\x1b[57442u\x1b[57443u\x1b[57447u\x1b[57448u\x1b[57449u\x1b[57453u",
       "press LCtrl, press LAlt, press RShift, press RCtrl, press RAlt, press RAlt"},
      {"\x1b[57358u\x1b[57360u\x1b[57361u\x1b[57362u",
       "press CapsLock, press NumLock, press PrintScreen, press Pause"},
      {"\x1b[57399u\x1b[57408u\x1b[57409u\x1b[57414u\x1b[57419u",
       "press Keypad0, press Keypad9, press KeypadPeriod, press KeypadEnter, press Keypad8"},
      {"\x1b[57444u\x1b[252u\x1b[57376u", ""},  // Super, u umlaut, F13: no such keys
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodedWithKeyEvents(c.bytes), c.events) << "bytes ESC" << (c.bytes + 1);
  }
}

TEST(TerminalKeyDecoder, KeySequencesAreTypedUntilKeyEventsAreReported) {
  EXPECT_EQ(Decoded("\x1b[97;5u"), "Ctrl+A");  // xterm's modifyOtherKeys form
  EXPECT_EQ(Decoded("\x1b[A"), "Up");
  EXPECT_EQ(DecodedWithKeyEvents("\x1b[A"), "press Up");
  EXPECT_EQ(Decoded("\x1b[97;1:3u"), "release A");  // an explicit type always counts
  EXPECT_EQ(DecodedWithKeyEvents("x"), "X");        // a plain byte is still typed
}

// The parameter is one more than a sum of 1 for Shift, 2 for Alt and 4 for Ctrl: 5 less one is 4,
// Ctrl, and 8 less one is 7, all three. The -1 needs care of its own, because -2 has the bits of
// Alt and Ctrl set.
TEST(ModifiersFromParameter, DecodesXtermParameter) {
  EXPECT_EQ(ModifiersFromParameter(-1), 0);
  EXPECT_EQ(ModifiersFromParameter(1), 0);
  EXPECT_EQ(ModifiersFromParameter(2), Modifier::Shift);
  EXPECT_EQ(ModifiersFromParameter(3), Modifier::Alt);
  EXPECT_EQ(ModifiersFromParameter(5), Modifier::Ctrl);
  EXPECT_EQ(ModifiersFromParameter(8), Modifier::Shift | Modifier::Alt | Modifier::Ctrl);
  EXPECT_EQ(ModifiersFromParameter(9), 0);  // Meta: no such key on the MF2 keyboard
}

}  // namespace
}  // namespace host
