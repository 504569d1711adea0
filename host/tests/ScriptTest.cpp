/*
 * Pins down the scenario script language, from single words up to whole scripts with machine
 * settings and timed events. The readers for times and bytes are called directly; nearly
 * everything else goes through ParsedText, which turns a parse into either a listing or an error
 * line, so a table row can state both outcomes as plain text. The listings come from the shared
 * test support, so a change to that format touches most of the expected strings here.
 */
#include "../pcsim/Script.h"

#include <gtest/gtest.h>

#include "HostTestSupport.h"

namespace host {
namespace {

using test::DefaultMachineText;
using test::ScriptText;

// Folds both outcomes of ParseScript into one string. A missing script means the parse failed, and
// only then is the error read; otherwise ScriptText writes the script out. A row that expects a
// listing but meets a failed parse therefore shows the parser's own message instead of
// dereferencing an empty result.
std::string ParsedText(std::string_view script_text) {
  const ScriptParse parse = ParseScript(script_text);
  if (!parse.script) {
    return "error at line " + std::to_string(parse.error.line) + ": " + parse.error.message;
  }
  return ScriptText(*parse.script);
}

// Times are whole microseconds, so the unit decides how many decimals fit: three for ms, six for
// s. "1.25ms" is 1250, but "1.2345ms" would be 1234.5 and "0.0000001s" a tenth of a microsecond,
// and both are refused rather than rounded.
TEST(ScriptTime, ReadsMillisecondsAndSeconds) {
  struct Case {
    const char* word;
    std::optional<pcat::Microseconds> time_us;
  };
  // The unit is required and in lower case, and a decimal point needs digits on both sides. Signs,
  // exponents, hex and a decimal comma are refused. The large end is pinned too: 999999999s is
  // read in full, while 1000000000s is refused.
  const Case cases[] = {
      {"250ms", 250000},
      {"0ms", 0},
      {"1.5s", 1500000},
      {"1s", 1000000},
      {"0.001s", 1000},
      {"0.000001s", 1},
      {"1.25ms", 1250},
      {"0.001ms", 1},
      {"600s", 600000000},
      {"999999999s", 999999999000000},
      {"250", std::nullopt},
      {"ms", std::nullopt},
      {"s", std::nullopt},
      {"1.5", std::nullopt},
      {"-1ms", std::nullopt},
      {"+1ms", std::nullopt},
      {"1.ms", std::nullopt},
      {".5s", std::nullopt},
      {"1,5s", std::nullopt},
      {"1.2345ms", std::nullopt},
      {"0.0000001s", std::nullopt},
      {"1e3ms", std::nullopt},
      {"0x10ms", std::nullopt},
      {"1000000000s", std::nullopt},
      {"1.5.0s", std::nullopt},
      {"5m", std::nullopt},
      {"5MS", std::nullopt},
      {"", std::nullopt},
  };
  // Both sides are optionals, so "0ms", a valid time of zero, stays distinct from a refused word.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseTime(c.word), c.time_us) << "time word '" << c.word << "'";
  }
}

// Letter case is free but the width is not: "0" and "100" are refused, neither padded nor cut.
// "-1" has the right length and still fails, because a minus sign is no hex digit.
TEST(ScriptByte, TakesExactlyTwoHexDigits) {
  struct Case {
    const char* word;
    std::optional<uint8_t> byte;
  };
  const Case cases[] = {
      {"00", 0x00},           {"FA", 0xFA},         {"fa", 0xFA},        {"aB", 0xAB},
      {"09", 0x09},           {"0", std::nullopt},  {"F", std::nullopt}, {"100", std::nullopt},
      {"0xFA", std::nullopt}, {"G0", std::nullopt}, {"", std::nullopt},  {"-1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseHexByte(c.word), c.byte) << "byte word '" << c.word << "'";
  }
}

// A script without any directive is valid, not an error, whether it has no bytes at all or just a
// comment and blank lines.
TEST(Script, EmptyScriptLeavesTheDefaultMachine) {
  EXPECT_EQ(ParsedText(""), DefaultMachineText());
  EXPECT_EQ(ParsedText("# only a comment\n\n   \t\n"), DefaultMachineText());
}

// Each row spells out all three machine lines, not just the one its directive is about, so a
// directive that also disturbed another setting would fail here.
TEST(Script, MachineDirectivesChangeTheirPartOnly) {
  struct Case {
    const char* script;
    const char* machine;  // the three machine lines of ScriptText
  };
  // Repeated directives combine in two ways: a second "bios enhanced" replaces the first, while a
  // second "bios typeahead" appends, so "1" and then "Up F12" give 0231 48E0 8600. "keyboard id"
  // replaces the whole default AB 83 and may leave it empty. A typeahead word has the scan code in
  // its high byte and the character in its low byte; key A without Shift is 1E61, where 61 is a
  // small 'a'.
  const Case cases[] = {
      {"keyboard absent",
       "keyboard absent id=AB 83 set=2 leds=00\n"
       "controller command-byte=45 silent=no busy=no self-test=55 interface-test=00 "
       "last-write=command\n"
       "bios enhanced typeahead=\n"},
      {"keyboard id AB 41",
       "keyboard present id=AB 41 set=2 leds=00\n"
       "controller command-byte=45 silent=no busy=no self-test=55 interface-test=00 "
       "last-write=command\n"
       "bios enhanced typeahead=\n"},
      {"keyboard id",
       "keyboard present id= set=2 leds=00\n"
       "controller command-byte=45 silent=no busy=no self-test=55 interface-test=00 "
       "last-write=command\n"
       "bios enhanced typeahead=\n"},
      {"keyboard id ab",
       "keyboard present id=AB set=2 leds=00\n"
       "controller command-byte=45 silent=no busy=no self-test=55 interface-test=00 "
       "last-write=command\n"
       "bios enhanced typeahead=\n"},
      {"keyboard set 1",
       "keyboard present id=AB 83 set=1 leds=00\n"
       "controller command-byte=45 silent=no busy=no self-test=55 interface-test=00 "
       "last-write=command\n"
       "bios enhanced typeahead=\n"},
      {"keyboard set 3",
       "keyboard present id=AB 83 set=3 leds=00\n"
       "controller command-byte=45 silent=no busy=no self-test=55 interface-test=00 "
       "last-write=command\n"
       "bios enhanced typeahead=\n"},
      {"keyboard leds 02",
       "keyboard present id=AB 83 set=2 leds=02\n"
       "controller command-byte=45 silent=no busy=no self-test=55 interface-test=00 "
       "last-write=command\n"
       "bios enhanced typeahead=\n"},
      {"keyboard leds 07",
       "keyboard present id=AB 83 set=2 leds=07\n"
       "controller command-byte=45 silent=no busy=no self-test=55 interface-test=00 "
       "last-write=command\n"
       "bios enhanced typeahead=\n"},
      {"controller command-byte 05",
       "keyboard present id=AB 83 set=2 leds=00\n"
       "controller command-byte=05 silent=no busy=no self-test=55 interface-test=00 "
       "last-write=command\n"
       "bios enhanced typeahead=\n"},
      {"controller silent",
       "keyboard present id=AB 83 set=2 leds=00\n"
       "controller command-byte=45 silent=yes busy=no self-test=55 interface-test=00 "
       "last-write=command\n"
       "bios enhanced typeahead=\n"},
      {"controller busy",
       "keyboard present id=AB 83 set=2 leds=00\n"
       "controller command-byte=45 silent=no busy=yes self-test=55 interface-test=00 "
       "last-write=command\n"
       "bios enhanced typeahead=\n"},
      {"controller self-test FC",
       "keyboard present id=AB 83 set=2 leds=00\n"
       "controller command-byte=45 silent=no busy=no self-test=FC interface-test=00 "
       "last-write=command\n"
       "bios enhanced typeahead=\n"},
      {"controller self-test none",
       "keyboard present id=AB 83 set=2 leds=00\n"
       "controller command-byte=45 silent=no busy=no self-test=none interface-test=00 "
       "last-write=command\n"
       "bios enhanced typeahead=\n"},
      {"controller interface-test 01",
       "keyboard present id=AB 83 set=2 leds=00\n"
       "controller command-byte=45 silent=no busy=no self-test=55 interface-test=01 "
       "last-write=command\n"
       "bios enhanced typeahead=\n"},
      {"controller last-write data",
       "keyboard present id=AB 83 set=2 leds=00\n"
       "controller command-byte=45 silent=no busy=no self-test=55 interface-test=00 "
       "last-write=data\n"
       "bios enhanced typeahead=\n"},
      {"bios enhanced no",
       "keyboard present id=AB 83 set=2 leds=00\n"
       "controller command-byte=45 silent=no busy=no self-test=55 interface-test=00 "
       "last-write=command\n"
       "bios basic typeahead=\n"},
      {"bios enhanced no\nbios enhanced yes",
       "keyboard present id=AB 83 set=2 leds=00\n"
       "controller command-byte=45 silent=no busy=no self-test=55 interface-test=00 "
       "last-write=command\n"
       "bios enhanced typeahead=\n"},
      {"bios typeahead A Enter Esc",
       "keyboard present id=AB 83 set=2 leds=00\n"
       "controller command-byte=45 silent=no busy=no self-test=55 interface-test=00 "
       "last-write=command\n"
       "bios enhanced typeahead=1E61 1C0D 011B\n"},
      {"bios typeahead 1\nbios typeahead Up F12",
       "keyboard present id=AB 83 set=2 leds=00\n"
       "controller command-byte=45 silent=no busy=no self-test=55 interface-test=00 "
       "last-write=command\n"
       "bios enhanced typeahead=0231 48E0 8600\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParsedText(c.script), c.machine) << "script: " << c.script;
  }
}

// Events are neither sorted nor merged by time: the one at 2s stays first and the one at 0ms last.
// The two at 250ms also keep their order, which puts LShift down before A.
TEST(Script, EventsKeepTheirLineOrder) {
  const char* script =
      "at 2s tap Esc\n"
      "at 250ms press LShift\n"
      "at 250ms press A\n"
      "at 300ms release A\n"
      "at 1.5s hold 0 for 1.2s\n"
      "at 0ms send F0 1c fa\n";
  // The listing starts with the machine lines even if the script sets none, so the default text
  // goes in front. Times come out in microseconds, 1.5s as 1500000, and bytes in upper case.
  EXPECT_EQ(ParsedText(script), std::string(DefaultMachineText()) +
                                    "at 2000000 tap Esc\n"
                                    "at 250000 press LShift\n"
                                    "at 250000 press A\n"
                                    "at 300000 release A\n"
                                    "at 1500000 hold 0 for 1200000\n"
                                    "at 0 send F0 1C FA\n");
}

// A '#' starts a comment even in the middle of a word, so "A#" is the key A. The last line holds
// nothing but a carriage return, which would be reported as an unknown directive if it did not
// count as blank.
TEST(Script, CommentsBlanksTabsAndCarriageReturnsAreNoWords) {
  const char* script =
      "# scenario\r\n"
      "\tkeyboard   set\t1   # the XT set\r\n"
      "at 10ms tap A# no blank before the comment\r\n"
      "\r\n";
  EXPECT_EQ(ParsedText(script),
            "keyboard present id=AB 83 set=1 leds=00\n"
            "controller command-byte=45 silent=no busy=no self-test=55 interface-test=00 "
            "last-write=command\n"
            "bios enhanced typeahead=\n"
            "at 10000 tap A\n");
}

TEST(Script, BadLineIsNamedWithWhatIsWrong) {
  struct Case {
    const char* script;
    const char* error;
  };
  // Key names are case-sensitive. A word that differs from a key's name in case alone gets a
  // suggestion, "ESC" leading to 'Esc', while "Escape" gets none. Wrong word counts answer with
  // the expected form of the directive, wrong values with the word that was found.
  const Case cases[] = {
      {"keyboard absent\nfrobnicate",
       "error at line 2: unknown directive 'frobnicate' "
       "(expected keyboard, controller, bios or at)"},
      {"# one\n\nat 1s tap Foo", "error at line 3: unknown key 'Foo'"},
      {"at 1s tap a", "error at line 1: unknown key 'a' (did you mean 'A'?)"},
      {"at 1s hold pageup for 1s",
       "error at line 1: unknown key 'pageup' (did you mean 'PageUp'?)"},
      {"bios typeahead ESC", "error at line 1: unknown key 'ESC' (did you mean 'Esc'?)"},
      {"at 1s tap Escape", "error at line 1: unknown key 'Escape'"},
      {"at 1s tap", "error at line 1: expected 'at TIME press|release|tap KEY'"},
      {"at 1s tap A B", "error at line 1: expected 'at TIME press|release|tap KEY'"},
      {"at 250 tap A", "error at line 1: expected a time such as 250ms or 1.5s, found '250'"},
      {"at 1s jump A",
       "error at line 1: expected 'at TIME' and press KEY, release KEY, tap KEY, hold KEY for "
       "TIME or send XX..."},
      {"at 1s",
       "error at line 1: expected 'at TIME' and press KEY, release KEY, tap KEY, hold "
       "KEY for TIME or send XX..."},
      {"at 1s hold A 2s", "error at line 1: expected 'at TIME hold KEY for TIME'"},
      {"at 1s hold A for 2", "error at line 1: expected a time such as 250ms or 1.5s, found '2'"},
      {"at 1s send", "error at line 1: expected 'at TIME send XX...'"},
      {"at 1s send F0 5", "error at line 1: expected a byte as two hex digits, found '5'"},
      {"keyboard",
       "error at line 1: expected 'keyboard absent', 'keyboard id XX...', 'keyboard set N' or "
       "'keyboard leds XX'"},
      {"keyboard leds 08",
       "error at line 1: the indicator bits are 01 Scroll Lock, 02 Num Lock and 04 Caps Lock, "
       "not '08'"},
      {"keyboard leds", "error at line 1: expected 'keyboard leds XX'"},
      {"keyboard leds 2", "error at line 1: expected a byte as two hex digits, found '2'"},
      {"keyboard absent now", "error at line 1: expected 'keyboard absent'"},
      {"keyboard set 4", "error at line 1: the scan-code set is 1, 2 or 3, not '4'"},
      {"keyboard set", "error at line 1: expected 'keyboard set N'"},
      {"keyboard id FAB", "error at line 1: expected a byte as two hex digits, found 'FAB'"},
      {"controller",
       "error at line 1: expected 'controller' with command-byte, last-write, silent, "
       "busy, self-test or interface-test"},
      {"controller last-write", "error at line 1: expected 'controller last-write command|data'"},
      {"controller last-write 60",
       "error at line 1: the last write went to 'command' (64h) or 'data' (60h), not '60'"},
      {"controller command-byte", "error at line 1: expected 'controller command-byte XX'"},
      {"controller command-byte 1G",
       "error at line 1: expected a byte as two hex digits, found '1G'"},
      {"controller self-test", "error at line 1: expected 'controller self-test XX|none'"},
      {"controller self-test never",
       "error at line 1: expected a byte as two hex digits, found 'never'"},
      {"controller silent busy", "error at line 1: expected 'controller silent'"},
      {"bios", "error at line 1: expected 'bios enhanced yes|no' or 'bios typeahead KEY...'"},
      {"bios enhanced maybe",
       "error at line 1: expected 'bios enhanced yes' or 'bios enhanced no'"},
      {"bios typeahead", "error at line 1: expected 'bios typeahead KEY...'"},
      {"bios typeahead A LShift",
       "error at line 1: the key 'LShift' stores nothing in the BIOS buffer"},
      {"bios typeahead A B C D E F G H I J K L M N O P",
       "error at line 1: the BIOS keyboard buffer holds at most 15 keys"},
      {"bios typeahead A B C D E F G H I J\nbios typeahead K L M N O\nbios typeahead P",
       "error at line 3: the BIOS keyboard buffer holds at most 15 keys"},
      {"AT 1s tap A",
       "error at line 1: unknown directive 'AT' "
       "(expected keyboard, controller, bios or at)"},
      {"at 600s tap A\nat 601s tap B",
       "error at line 2: the time '601s' is beyond the run's time limit of 600s (--time-limit "
       "sets it)"},
      {"at 599s hold A for 2s",
       "error at line 1: the time '599s' with its hold is beyond the run's time limit of 600s "
       "(--time-limit sets it)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParsedText(c.script), c.error) << "script: " << c.script;
  }
}

// Messages quote words from the script, so control bytes and bytes beyond ASCII appear as \xNN; a
// raw ESC would otherwise act on the terminal that shows the message. A backslash is doubled to
// keep a real one distinct from an escape.
TEST(Script, MessagesShowScriptBytesEscapedAndLongWordsCut) {
  using namespace std::string_literals;
  // The script is a std::string because one row contains a NUL. The s suffix keeps all three bytes
  // of "a\0b", where a plain C string would end after the 'a'.
  struct Case {
    std::string script;
    const char* error;
  };
  // The two rows of K fix the cut exactly: 41 letters come out as 40 and "...", while 40 are shown
  // whole, without dots.
  const Case cases[] = {
      {"at 1s tap \x1b[2J\x1b]0;title\x07",
       "error at line 1: unknown key '\\x1B[2J\\x1B]0;title\\x07'"},
      {"a\0b"s,
       "error at line 1: unknown directive 'a\\x00b' (expected keyboard, controller, "
       "bios or at)"},
      {"at 1s tap \xC3\x84 ", "error at line 1: unknown key '\\xC3\\x84'"},
      {"at 1s tap back\\slash", "error at line 1: unknown key 'back\\\\slash'"},
      {"at 1s tap " + std::string(41, 'K'),
       "error at line 1: unknown key 'KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK...'"},
      {"at 1s tap " + std::string(40, 'K'),
       "error at line 1: unknown key 'KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK'"},
      // A byte-order mark is skipped only where an editor writes it.
      {"keyboard absent\n\xEF\xBB\xBFkeyboard absent",
       "error at line 2: unknown directive '\\xEF\\xBB\\xBFkeyboard' (expected keyboard, "
       "controller, bios or at)"},
  };
  // The row's index identifies it, since the scripts hold raw control bytes. The loop variable
  // must stay a reference: the address of a copy would not point into the array, and the
  // subtraction would be meaningless.
  for (const Case& c : cases) {
    EXPECT_EQ(ParsedText(c.script), c.error) << "case " << &c - cases;
  }
  // Comparing with the same script without the mark shows that its three bytes leave nothing
  // behind at the very start of the text.
  EXPECT_EQ(ParsedText("\xEF\xBB\xBFkeyboard absent\n"), ParsedText("keyboard absent\n"));
}

// The accepting side of the buffer limit: A to O are exactly 15 keys, one fewer than the row of
// sixteen that is refused above. The comparison ties the parser's limit to BiosBufferCapacity.
TEST(Script, FifteenTypedAheadKeysFitTheBuffer) {
  const ScriptParse parse = ParseScript("bios typeahead A B C D E F G H I J K L M N O");
  // The assertion ends the test on a failed parse, because the next line dereferences the script.
  ASSERT_TRUE(parse.script) << parse.error.message;
  EXPECT_EQ(parse.script->machine.typeahead.size(), BiosBufferCapacity);
}

// A line ends at the end of the text as well as at a newline; otherwise the tap of B would
// silently be lost.
TEST(Script, ScriptWithoutFinalLineEndReadsItsLastLine) {
  EXPECT_EQ(ParsedText("at 1s tap A\nat 2s tap B"),
            std::string(DefaultMachineText()) + "at 1000000 tap A\nat 2000000 tap B\n");
}

}  // namespace
}  // namespace host
