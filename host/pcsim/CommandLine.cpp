/*
 * Turns the words of the command line into a set of options or one error text, and holds the help
 * text. Parsing is a single pass from left to right: options are consumed until the first word
 * that is not one, that word becomes the program, and the rest is handed on untouched as its
 * arguments. The first mistake ends the pass. Values are read through one helper, which moves the
 * shared word index forward when a value stands in a word of its own.
 */
#include "CommandLine.h"

#include <string_view>

#include "Script.h"

namespace host {

namespace {

// The option's value: the rest of "--name=VALUE", or the next word.
bool TakeValue(const std::vector<std::string>& words, size_t& index, std::string_view name,
               std::optional<std::string>& value, std::string& error,
               const char* what = "a file name") {
  // The caller has already matched this word with IsOption, so it is either the bare name or the
  // name followed by '='.
  const std::string& word = words[index];
  std::string text;
  // For "--script=a.txt" the name has 8 characters, so word[8] is '=' and the value starts at 9.
  if (word.size() > name.size() && word[name.size()] == '=') {
    text = word.substr(name.size() + 1);
  } else if (index + 1 < words.size()) {
    // This leaves index on the value, and the caller's loop then steps past it. The next word is
    // taken whatever it looks like: "--script --screen" names a file "--screen".
    text = words[++index];
  } else {
    error = std::string(name) + " needs " + what;
    return false;
  }
  // Catches "--trace=" as well as an empty word after the option; both count as a missing value.
  if (text.empty()) {
    error = std::string(name) + " needs " + what;
    return false;
  }
  // The optional doubles as the record that the option was seen before, so the caller must pass
  // the same one each time. The first value stays in place.
  if (value) {
    error = std::string(name) + " given twice";
    return false;
  }
  value = text;
  return true;
}

// Matches "--script" and "--script=x" but not "--scripts", which goes on to be reported as an
// unknown option. The size test comes first so that the character after the name exists when it is
// looked at.
bool IsOption(const std::string& word, std::string_view name) {
  return word == name || (word.size() > name.size() && word.compare(0, name.size(), name) == 0 &&
                          word[name.size()] == '=');
}

}  // namespace

// Fills a local set of options and copies or moves it into the result only on success or for help.
// On each error path parse.options therefore stays empty, and that is what callers have to test.
CommandLineParse ParseCommandLine(const std::vector<std::string>& words) {
  CommandLineParse parse;
  PcsimOptions options;
  // Kept as text and outside the loop, so that TakeValue can refuse a second --time-limit just as
  // it does for the file options.
  std::optional<std::string> time_limit;
  // Declared before the loop because its final value is the position of the program's name.
  size_t index = 0;
  for (; index < words.size(); ++index) {
    const std::string& word = words[index];
    if (word == "--") {
      // Steps over the "--" itself, so the word after it is the program's name even if it begins
      // with '-'.
      ++index;
      break;
    }
    // An empty word ends the options too and is then taken as the program's name. A lone "-" does
    // not: it is reported as an unknown option.
    if (word.empty() || word[0] != '-') break;
    // Help returns at once, with no program needed and the later words unread. An error further
    // left still wins: "--bogus --help" reports "--bogus".
    if (word == "--help" || word == "-h") {
      options.help = true;
      parse.options = options;
      return parse;
    }
    // The plain switches must match exactly, so "--screen=1" is an unknown option; giving one
    // twice changes nothing.
    if (word == "--screen") {
      options.screen = true;
    } else if (word == "--state") {
      options.state = true;
    } else if (IsOption(word, "--script")) {
      if (!TakeValue(words, index, "--script", options.script_path, parse.error)) return parse;
    } else if (IsOption(word, "--trace")) {
      if (!TakeValue(words, index, "--trace", options.trace_path, parse.error)) return parse;
    } else if (IsOption(word, "--time-limit")) {
      if (!TakeValue(words, index, "--time-limit", time_limit, parse.error, "a time")) {
        return parse;
      }
      const std::optional<pcat::Microseconds> limit_us = ParseTime(*time_limit);
      // A limit of zero is refused along with text that ParseTime cannot read. The message quotes
      // the words as typed, which is why the text is still at hand here.
      if (!limit_us || *limit_us == 0) {
        parse.error = "--time-limit needs a time such as 30s or 1500ms, not '" + *time_limit + "'";
        return parse;
      }
      options.time_limit_us = *limit_us;
    } else {
      parse.error = "unknown option '" + word + "'";
      return parse;
    }
  }
  // True when the words run out after the options and also when "--" is the last word. Past this
  // point words[index] exists.
  if (index == words.size()) {
    parse.error = "no program named";
    return parse;
  }
  // The name is not checked here; RunPcsim looks it up with FindProgram and reports an unknown
  // one.
  options.program = words[index];
  // Words that look like options belong to the program from here on: "--screen scanmon -T" stops
  // at index 1 and gives the one argument "-T". With nothing after the name the range is empty.
  options.arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(index) + 1, words.end());
  parse.options = std::move(options);
  return parse;
}

std::string HelpText(const std::string& program_names) {
  // Two raw string literals with the program names between them; line breaks and blanks are
  // printed exactly as they stand. A closing parenthesis directly followed by a double quote would
  // end the literal early. The default of 600s and the sample state lines are plain text, so they
  // must be changed by hand along with DefaultTimeLimit_us and StateText.
  return R"(Usage: pcsim [--script FILE] [--screen] [--state] [--trace FILE] [--time-limit TIME]
             PROGRAM [ARG...]

Runs one of the keyboard programs on a fresh simulated PC/AT in virtual time:
nothing waits on the wall clock, and nothing happens that the script does not
say. The default machine has a healthy MF2 keyboard in scan-code set 2 with
identification AB 83, a keyboard controller with command byte 45, a BIOS
with the enhanced keyboard functions and an empty keyboard buffer.

PROGRAM is one of: )" +
         program_names + R"(
ARG... is the program's command line (scanmon -T switches translation off).
Options come before PROGRAM; "--" ends them.

Options:
  --script FILE  change the machine and schedule keyboard events (see below)
  --screen       print the final 80x25 screen instead of the transcript
  --state        print the end state on standard error
  --trace FILE   write the port log to FILE, with the virtual time in ms
                 before each line
  --time-limit TIME
                 stop the run when virtual time reaches TIME (default 600s)
  --help         print this text

Standard output: everything the program wrote to the console, in UTF-8, each
line ended by a line feed. With --screen, the screen as it is at the end,
trailing blanks of each row and trailing empty rows left out. A run that
writes more than a few megabytes keeps only the most recent mebibyte of its
transcript, and its trace only the most recent quarter million lines or so.

Standard error names each access the simulated machine does not model (a
port with no device, a command it ignores), one "access not modelled:" line
each, after the message of a hung or crashed run.

Standard error with --state, one "name: value" line each, hex in upper case:
  command byte: 45
  vector 9: F000:E987
  scan-code set: 2
  interrupts: enabled
  keyboard interface: enabled
  bios buffer: 1E61 1C0D     (the waiting key words, oldest first; none: empty)
  virtual time: 1234 ms

Exit status: the program's own. 2: a bad command line or script line, or a
trace file or standard output that cannot be written (the message names it).
3: the machine hung, the program waits for something that nothing left can
bring (the message says what). 4: the simulated processor crashed (the
message says where). 5: the run reached its time limit with the program
still running (a monitor under a key never released); the outputs show the
run up to then.

Script: one directive a line; '#' starts a comment. TIME is a number with
"ms" or "s" ("250ms", "1.5s"), counted from the program's start; XX is a
byte as two hex digits. A time beyond the time limit is a bad script line.
  keyboard absent               no keyboard on the cable
  keyboard id [XX...]           the bytes that follow FA after F2 (read ID);
                                none: FA alone
  keyboard set N                the scan-code set in force at start (1, 2, 3)
  keyboard leds XX              the indicators POST left on with ED XX (01
                                Scroll Lock, 02 Num Lock, 04 Caps Lock; the
                                BIOS's lock flags agree); 02 is the
                                keyboard's Num Lock mode
  controller command-byte XX    the command byte at start
  controller last-write command|data
                                where the BIOS's last write went (64h or
                                60h), shown by status bit 3 at start
  controller silent             takes commands but never answers one
  controller busy               its input buffer never empties
  controller self-test XX|none  the answer to AA, or no answer at all
  controller interface-test XX  the answer to AB
  bios enhanced yes|no          whether INT 16h offers 05h, 10h and 11h
  bios typeahead KEY...         keys already waiting in the BIOS buffer
                                (as typed with no Shift; 15 at most)
  at TIME press KEY             the key goes down
  at TIME release KEY           the key comes up
  at TIME tap KEY               down, and up again 100 ms later
  at TIME hold KEY for TIME     down, repeating as the keyboard does, then up
  at TIME send XX...            raw bytes from the keyboard, as on the wire,
                                before any translation by the controller
Events at the same time happen in the order of their lines.

The keyboard is an MF2 keyboard and keeps its own shift state: in sets 1 and
2 each code follows the Shift, Ctrl and Alt keys it holds when the code is
sent (press them first) and its Num Lock mode. Ctrl+Pause is Break (set 1
E0 46 E0 C6, make-only); Alt+PrintScreen is SysRq (54 / D4); Shift or Ctrl
+PrintScreen is E0 37 without the fake shift; Insert, Delete, Home, End,
PageUp, PageDown and the arrows are wrapped in a fake Shift press (E0 2A
... E0 AA) with Num Lock on, and in a fake release of each Shift held
(E0 AA / E0 B6 ... E0 2A / E0 36) with Num Lock off; keypad / in the fake
releases whenever a Shift is held; a repeat sends only the key's own code.
Set 3 has none of this. The Num Lock mode is the Num Lock bit of the last
ED the keyboard received (from the program, or "keyboard leds" at start),
cleared by a keyboard reset: pressing NumLock sends its code and changes
nothing in the keyboard, and this BIOS sends no ED.

KEY names: Esc, Enter, Space, Tab, Backspace, LShift, RShift, LCtrl, RCtrl,
LAlt, RAlt, CapsLock, NumLock, ScrollLock, PrintScreen, Pause, F1 ... F12,
A ... Z, 0 ... 9, Up, Down, Left, Right, Insert, Delete, Home, End, PageUp,
PageDown, Minus, Equals, LeftBracket, RightBracket, Semicolon, Quote,
Backquote, Backslash, IntlBackslash, Comma, Period, Slash, and the keypad:
Keypad0 ... Keypad9, KeypadPeriod, KeypadEnter, KeypadPlus, KeypadMinus,
KeypadMultiply, KeypadDivide.

Example (scanmon -T, two keys, then Esc):
  at 500ms tap A
  at 1s hold B for 1.2s
  at 3s tap Esc

Example (scanmon, Break, SysRq, Up with Num Lock on, then Esc):
  keyboard leds 02
  at 500ms press LCtrl
  at 600ms tap Pause
  at 800ms release LCtrl
  at 1s press LAlt
  at 1.1s tap PrintScreen
  at 1.3s release LAlt
  at 1.5s tap Up
  at 2s tap Esc
)";
}

}  // namespace host
