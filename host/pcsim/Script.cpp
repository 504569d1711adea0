/*
 * Turns a scenario text into a machine configuration and a list of timed keyboard events, and
 * later queues those events on a machine. ParseScript cuts each line down to its words and hands
 * them to one LineReader, which writes into the Script being built and answers with an error text,
 * empty for success. The first error ends the parse and the half-built script is dropped, so a
 * caller gets either a whole script or one message with its line number. ScheduleEvents passes on
 * the events alone; the configuration in script.machine is not applied there.
 */
#include "Script.h"

#include <algorithm>
#include <charconv>

#include "../../pcat/Bios.h"

namespace host {

// The words are views into the caller's text, not copies, so they stay valid only as long as that
// text does. An empty line or one of blanks gives no words.
std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t index = 0;
  while (index < line.size()) {
    while (index < line.size() && (line[index] == ' ' || line[index] == '\t')) ++index;
    const size_t start = index;
    while (index < line.size() && line[index] != ' ' && line[index] != '\t') ++index;
    // After trailing blanks the second loop finds nothing and index equals start; without this
    // test the line would end in an empty word.
    if (index > start) words.push_back(line.substr(start, index - start));
  }
  return words;
}

namespace {

using pcat::Microseconds;

constexpr char CommentStart = '#';
constexpr int MaxTimeIntegerDigits = 9;  // about 31 years in seconds: no overflow
constexpr size_t QuotedWordLength = 40;  // longer words are cut in messages
// A UTF-8 byte-order mark, which some editors write at the start of a file.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// A time as a script writes it, in whole seconds or milliseconds where it can.
std::string TimeWord(Microseconds time_us) {
  // Seconds are tried first because whole seconds are whole milliseconds too: 600000000 gives
  // "600s", 1500000 gives "1500ms" and 1500 gives "1500us".
  if (time_us % pcat::MicrosecondsPerSecond == 0) {
    return std::to_string(time_us / pcat::MicrosecondsPerSecond) + "s";
  }
  if (time_us % pcat::MicrosecondsPerMillisecond == 0) {
    return std::to_string(time_us / pcat::MicrosecondsPerMillisecond) + "ms";
  }
  return std::to_string(time_us) + "us";
}

// A word of the script in a message, between quotes: bytes that would not
// show as themselves on a terminal (controls, ESC starting a sequence, bytes
// beyond ASCII) as \xNN and a backslash as \\, so that no script can drive
// the terminal that shows the message; a word longer than QuotedWordLength
// cut there, with "..." after it.
std::string Quoted(std::string_view word) {
  std::string text(1, '\'');
  // The cut counts bytes of the word, before escaping, so the text shown can be longer than the
  // limit. A shorter word is taken whole.
  const std::string_view shown = word.substr(0, QuotedWordLength);
  for (const char character : shown) {
    // char may be signed, and a byte beyond ASCII would then be negative and index before the
    // start of Digits. As an unsigned byte, EF picks entries 14 and 15.
    const auto byte = static_cast<uint8_t>(character);
    if (byte == '\\') {
      text += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F) {
      text += character;
    } else {
      constexpr char Digits[] = "0123456789ABCDEF";
      text += "\\x";
      text += Digits[byte >> 4];
      text += Digits[byte & 0x0F];
    }
  }
  if (shown.size() < word.size()) text += "...";
  text += '\'';
  return text;
}

// The key whose name differs from name only in case, for the hint after
// an unknown key.
std::optional<pcat::Key> KeyNamedInOtherCase(std::string_view name) {
  const auto lower = [](char character) {
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                : character;
  };
  // Steps through the keys by number, so it relies on the values of Key running from 0 to KeyCount
  // - 1 without gaps.
  for (int index = 0; index < pcat::KeyCount; ++index) {
    const auto key = static_cast<pcat::Key>(index);
    const std::string_view key_name = pcat::KeyName(key);
    // std::equal reads as many characters of name as key_name has, so different lengths must be
    // ruled out first or it would read past the end.
    if (key_name.size() != name.size()) continue;
    if (std::equal(key_name.begin(), key_name.end(), name.begin(),
                   [&](char a, char b) { return lower(a) == lower(b); })) {
      return key;
    }
  }
  return std::nullopt;
}

// Reads one line's words into the script; an empty text when taken, else
// what is wrong with the line.
class LineReader {
 public:
  // Keeps a reference to the script, which must outlive the reader; ParseScript declares it first
  // for that reason.
  LineReader(Script& script, Microseconds time_limit_us)
      : script_(script), time_limit_us_(time_limit_us) {}

  std::string Read(const std::vector<std::string_view>& words) {
    words_ = words;
    // Needs at least one word; ParseScript skips lines that have none before it calls Read.
    const std::string_view directive = words_[0];
    if (directive == "keyboard") return Keyboard();
    if (directive == "controller") return Controller();
    if (directive == "bios") return Bios();
    if (directive == "at") return At();
    return "unknown directive " + Quoted(directive) +
           " (expected keyboard, controller, bios or at)";
  }

 private:
  // The line must have exactly count words, in the form shown.
  std::string WantWordCount(size_t count, const char* form) const {
    // The count includes the directive itself, so "keyboard absent" is 2. Callers check this
    // before they read words_[2] or later, which keeps those indexes in range.
    if (words_.size() == count) return {};
    return "expected '" + std::string(form) + "'";
  }

  // Writes to byte only when the word is good, so a caller may pass a configuration field
  // directly. The index must be below the word count.
  std::string Byte(size_t index, uint8_t& byte) const {
    const std::optional<uint8_t> value = ParseHexByte(words_[index]);
    if (!value) return "expected a byte as two hex digits, found " + Quoted(words_[index]);
    byte = *value;
    return {};
  }

  // Takes every word from first to the end of the line. When there is none it succeeds and adds
  // nothing, so a caller that needs at least one byte must check the word count itself.
  std::string Bytes(size_t first, std::vector<uint8_t>& bytes) const {
    for (size_t index = first; index < words_.size(); ++index) {
      uint8_t byte = 0;
      if (std::string error = Byte(index, byte); !error.empty()) return error;
      bytes.push_back(byte);
    }
    return {};
  }

  std::string Time(size_t index, Microseconds& time_us) const {
    const std::optional<Microseconds> value = ParseTime(words_[index]);
    if (!value) {
      return "expected a time such as 250ms or 1.5s, found " + Quoted(words_[index]);
    }
    time_us = *value;
    return {};
  }

  std::string KeyAt(size_t index, pcat::Key& key) const {
    const std::optional<pcat::Key> value = pcat::KeyFromName(words_[index]);
    if (!value) {
      std::string error = "unknown key " + Quoted(words_[index]);
      if (const std::optional<pcat::Key> other = KeyNamedInOtherCase(words_[index])) {
        error += " (did you mean " + Quoted(pcat::KeyName(*other)) + "?)";
      }
      return error;
    }
    key = *value;
    return {};
  }

  std::string Keyboard() {
    pcat::KeyboardConfig& keyboard = script_.machine.keyboard;
    // For a line with the bare directive this is empty, matches no branch below and ends in the
    // message that lists the forms.
    const std::string_view what = words_.size() > 1 ? words_[1] : std::string_view{};
    if (what == "absent") {
      if (std::string error = WantWordCount(2, "keyboard absent"); !error.empty()) return error;
      keyboard.present = false;
      return {};
    }
    if (what == "id") {
      std::vector<uint8_t> bytes;
      if (std::string error = Bytes(2, bytes); !error.empty()) return error;
      // Replaces the earlier identification rather than adding to it, so the last such line
      // counts. "keyboard id" without bytes is taken too and leaves an empty identification, while
      // the keyboard stays present.
      keyboard.identification = bytes;
      return {};
    }
    if (what == "set") {
      if (std::string error = WantWordCount(3, "keyboard set N"); !error.empty()) return error;
      const std::string_view number = words_[2];
      if (number != "1" && number != "2" && number != "3") {
        return "the scan-code set is 1, 2 or 3, not " + Quoted(number);
      }
      // The comparison above lets through just one character, so '2' - '0' gives 2; "02" or "12"
      // has already been refused.
      keyboard.scan_code_set = number[0] - '0';
      return {};
    }
    if (what == "leds") {
      if (std::string error = WantWordCount(3, "keyboard leds XX"); !error.empty()) return error;
      uint8_t leds = 0;
      if (std::string error = Byte(2, leds); !error.empty()) return error;
      // 07 is the sum of the three bits: 05 (Scroll Lock and Caps Lock) is taken, 08 is refused.
      if (leds > 0x07) {
        return "the indicator bits are 01 Scroll Lock, 02 Num Lock and 04 Caps Lock, not " +
               Quoted(words_[2]);
      }
      keyboard.leds = leds;
      return {};
    }
    return "expected 'keyboard absent', 'keyboard id XX...', 'keyboard set N' or 'keyboard leds "
           "XX'";
  }

  std::string Controller() {
    pcat::ControllerConfig& controller = script_.machine.controller;
    const std::string_view what = words_.size() > 1 ? words_[1] : std::string_view{};
    if (what == "command-byte") {
      if (std::string error = WantWordCount(3, "controller command-byte XX"); !error.empty()) {
        return error;
      }
      return Byte(2, controller.command_byte);
    }
    if (what == "last-write") {
      if (std::string error = WantWordCount(3, "controller last-write command|data");
          !error.empty()) {
        return error;
      }
      if (words_[2] == "command" || words_[2] == "data") {
        controller.last_write =
            words_[2] == "data" ? pcat::LastWrite::Data : pcat::LastWrite::Command;
        return {};
      }
      return "the last write went to 'command' (64h) or 'data' (60h), not " + Quoted(words_[2]);
    }
    if (what == "silent") {
      if (std::string error = WantWordCount(2, "controller silent"); !error.empty()) return error;
      controller.silent = true;
      return {};
    }
    if (what == "busy") {
      if (std::string error = WantWordCount(2, "controller busy"); !error.empty()) return error;
      controller.busy = true;
      return {};
    }
    if (what == "self-test") {
      if (std::string error = WantWordCount(3, "controller self-test XX|none"); !error.empty()) {
        return error;
      }
      // Tested before the hex form, which would refuse the word. An empty optional stands for no
      // answer, which differs from an answer of 00.
      if (words_[2] == "none") {
        controller.self_test_answer = std::nullopt;
        return {};
      }
      // The field is an optional, which Byte can't write to, so the value goes through a local.
      uint8_t answer = 0;
      if (std::string error = Byte(2, answer); !error.empty()) return error;
      controller.self_test_answer = answer;
      return {};
    }
    if (what == "interface-test") {
      if (std::string error = WantWordCount(3, "controller interface-test XX"); !error.empty()) {
        return error;
      }
      return Byte(2, controller.interface_test_answer);
    }
    return "expected 'controller' with command-byte, last-write, silent, busy, self-test or "
           "interface-test";
  }

  std::string Bios() {
    const std::string_view what = words_.size() > 1 ? words_[1] : std::string_view{};
    if (what == "enhanced") {
      if (std::string error = WantWordCount(3, "bios enhanced yes|no"); !error.empty()) {
        return error;
      }
      if (words_[2] == "yes") {
        script_.machine.bios = pcat::BiosKeyboardServices::Enhanced;
      } else if (words_[2] == "no") {
        script_.machine.bios = pcat::BiosKeyboardServices::Basic;
      } else {
        return "expected 'bios enhanced yes' or 'bios enhanced no'";
      }
      return {};
    }
    if (what == "typeahead") {
      if (words_.size() < 3) return "expected 'bios typeahead KEY...'";
      for (size_t index = 2; index < words_.size(); ++index) {
        pcat::Key key{};
        if (std::string error = KeyAt(index, key); !error.empty()) return error;
        const std::optional<uint16_t> word = pcat::UnshiftedKeyWord(key);
        if (!word) return "the key " + Quoted(words_[index]) + " stores nothing in the BIOS buffer";
        std::vector<uint16_t>& typeahead = script_.machine.typeahead;
        // Checked before each key is added, and the count runs over all typeahead lines of the
        // script: after one line with 10 keys, the sixth key of the next is refused.
        if (typeahead.size() == BiosBufferCapacity) {
          return "the BIOS keyboard buffer holds at most " + std::to_string(BiosBufferCapacity) +
                 " keys";
        }
        typeahead.push_back(*word);
      }
      return {};
    }
    return "expected 'bios enhanced yes|no' or 'bios typeahead KEY...'";
  }

  std::string At() {
    constexpr const char* Forms =
        "expected 'at TIME' and press KEY, release KEY, tap KEY, hold KEY for TIME or send XX...";
    // The shortest useful line has "at", a time and an action; the reads of words_[1] and
    // words_[2] below depend on this check.
    if (words_.size() < 3) return Forms;
    ScriptEvent event;
    if (std::string error = Time(1, event.at_us); !error.empty()) return error;
    const std::string_view action = words_[2];
    if (action == "press" || action == "release" || action == "tap") {
      if (std::string error = WantWordCount(4, "at TIME press|release|tap KEY"); !error.empty()) {
        return error;
      }
      event.action = action == "press"     ? ScriptAction::Press
                     : action == "release" ? ScriptAction::Release
                                           : ScriptAction::Tap;
      if (std::string error = KeyAt(3, event.key); !error.empty()) return error;
    } else if (action == "hold") {
      // The count is tested first so that words_[4] exists. The six words are at, the time, hold,
      // the key, for and the length.
      if (words_.size() != 6 || words_[4] != "for") return "expected 'at TIME hold KEY for TIME'";
      event.action = ScriptAction::Hold;
      if (std::string error = KeyAt(3, event.key); !error.empty()) return error;
      if (std::string error = Time(5, event.hold_us); !error.empty()) return error;
    } else if (action == "send") {
      // Bytes would accept an empty list, so the need for at least one byte is enforced here.
      if (words_.size() < 4) return "expected 'at TIME send XX...'";
      event.action = ScriptAction::Send;
      if (std::string error = Bytes(3, event.bytes); !error.empty()) return error;
    } else {
      return Forms;
    }
    // hold_us is 0 for the other actions, so the sum is the moment of the event's last scheduled
    // change. With a limit of 600s, a key held from 599s for 2s ends at 601s and is refused; an
    // end at exactly 600s is taken.
    if (std::string error = WithinTimeLimit(event.at_us + event.hold_us); !error.empty()) {
      return error;
    }
    // Added only after all checks, so a bad line leaves no event behind.
    script_.events.push_back(std::move(event));
    return {};
  }

  // A run stops at the time limit, so an event after it could never happen.
  std::string WithinTimeLimit(Microseconds time_us) const {
    if (time_us <= time_limit_us_) return {};
    return "the time " + Quoted(words_[1]) + (words_[2] == "hold" ? " with its hold" : "") +
           " is beyond the run's time limit of " + TimeWord(time_limit_us_) +
           " (--time-limit sets it)";
  }

  Script& script_;
  const Microseconds time_limit_us_;
  std::vector<std::string_view> words_;
};

}  // namespace

// Works in whole microseconds, without rounding. "1.5s" has the unit 1000000: the whole part gives
// 1000000, the first place after the point is worth 100000, and 5 of those bring it to 1500000.
std::optional<Microseconds> ParseTime(std::string_view word) {
  Microseconds unit_us = 0;
  int fraction_digits_allowed = 0;  // digits after the point a whole microsecond allows
  // "ms" must be tried before "s", since "250ms" ends in 's' as well. A bare "ms" is too short
  // here, falls to the branch for seconds and fails there on the 'm', which is no digit.
  if (word.size() > 2 && word.substr(word.size() - 2) == "ms") {
    unit_us = pcat::MicrosecondsPerMillisecond;
    fraction_digits_allowed = 3;
    word.remove_suffix(2);
  } else if (word.size() > 1 && word.back() == 's') {
    unit_us = pcat::MicrosecondsPerSecond;
    fraction_digits_allowed = 6;
    word.remove_suffix(1);
  } else {
    return std::nullopt;
  }
  const size_t point = word.find('.');
  const std::string_view whole = word.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : word.substr(point + 1);
  // A digit is required before the point, and by the next check after it too: ".5s" and "1.s" are
  // both refused.
  if (whole.empty() || whole.size() > MaxTimeIntegerDigits) return std::nullopt;
  if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
  if (static_cast<int>(fraction.size()) > fraction_digits_allowed) return std::nullopt;
  // from_chars stops quietly at the first character it can't use and would take a minus sign. Its
  // result is not looked at below, so every character is checked here. A second point, as in
  // "1.2.3s", fails in the loop over the fraction.
  for (const char digit : word.substr(0, point)) {
    if (digit < '0' || digit > '9') return std::nullopt;
  }
  for (const char digit : fraction) {
    if (digit < '0' || digit > '9') return std::nullopt;
  }
  Microseconds time_us = 0;
  std::from_chars(whole.data(), whole.data() + whole.size(), time_us);
  time_us *= unit_us;
  Microseconds place_us = unit_us;
  for (const char digit : fraction) {
    // The limit on fraction digits keeps this from reaching 0: the third digit of a millisecond
    // time and the sixth of a time in seconds are worth 1 microsecond.
    place_us /= 10;
    time_us += (digit - '0') * place_us;
  }
  return time_us;
}

std::optional<uint8_t> ParseHexByte(std::string_view word) {
  if (word.size() != 2) return std::nullopt;
  uint8_t byte = 0;
  for (const char digit : word) {
    int value = 0;
    if (digit >= '0' && digit <= '9') {
      value = digit - '0';
    } else if (digit >= 'A' && digit <= 'F') {
      value = digit - 'A' + 10;
    } else if (digit >= 'a' && digit <= 'f') {
      value = digit - 'a' + 10;
    } else {
      return std::nullopt;
    }
    // The first digit moves up four bits to make room for the second: "1F" gives 1, then 16 + 15 =
    // 31.
    byte = static_cast<uint8_t>(byte << 4 | value);
  }
  return byte;
}

ScriptParse ParseScript(std::string_view text, Microseconds time_limit_us) {
  ScriptParse parse;
  Script script;
  LineReader reader(script, time_limit_us);
  int line_number = 0;
  // Left in place, the mark would stick to the first word and make its directive unknown.
  if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
    text.remove_prefix(ByteOrderMark.size());
  while (!text.empty()) {
    // Counted before any line can be skipped, so blank and comment lines count and the number
    // matches what an editor shows.
    ++line_number;
    const size_t end = text.find('\n');
    // On a last line without a newline, end is npos and the substr takes all that is left; the
    // next statement then empties text, which ends the loop.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (const size_t comment = line.find(CommentStart); comment != std::string_view::npos) {
      line = line.substr(0, comment);
    }
    // Lines ending in CR LF keep the CR, which would join the last word, so that "absent" no
    // longer matched. On a line with a comment it has already gone with the comment.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> words = SplitWords(line);
    if (words.empty()) continue;
    if (std::string error = reader.Read(words); !error.empty()) {
      parse.error = {line_number, std::move(error)};
      return parse;
    }
  }
  // Set only once every line has been taken. The reader still refers to the moved script, so it
  // must not be used after this.
  parse.script = std::move(script);
  return parse;
}

// The events go over in line order, not sorted by time; each call carries its own time. Hold hands
// over the length of the hold, not the moment of release.
void ScheduleEvents(const Script& script, pcat::Machine& machine) {
  for (const ScriptEvent& event : script.events) {
    switch (event.action) {
      case ScriptAction::Press:
        machine.PressAt(event.at_us, event.key);
        break;
      case ScriptAction::Release:
        machine.ReleaseAt(event.at_us, event.key);
        break;
      case ScriptAction::Tap:
        machine.TapAt(event.at_us, event.key);
        break;
      case ScriptAction::Hold:
        machine.HoldAt(event.at_us, event.key, event.hold_us);
        break;
      case ScriptAction::Send:
        machine.SendAt(event.at_us, event.bytes);
        break;
    }
  }
}

}  // namespace host
