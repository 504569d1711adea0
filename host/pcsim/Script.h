// The scenario language of the scripted runner: how the simulated PC/AT
// differs from the default one, and what happens to its keyboard when.
//
// One directive a line; '#' starts a comment; words are separated by blanks
// or tabs. Times count from the program's start and are a number with "ms"
// or "s" ("250ms", "1.5s"); bytes are two hexadecimal digits.
//
//   keyboard absent | keyboard id [XX...] | keyboard set N | keyboard leds XX
//   controller command-byte XX | controller last-write command|data
//   controller silent | controller busy
//   controller self-test XX | controller self-test none
//   controller interface-test XX
//   bios enhanced yes|no | bios typeahead KEY...
//   at TIME press KEY | at TIME release KEY | at TIME tap KEY
//   at TIME hold KEY for TIME | at TIME send XX...
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../../pcat/Machine.h"

namespace host {

enum class ScriptAction { Press, Release, Tap, Hold, Send };

// One "at TIME ..." line.
struct ScriptEvent {
  pcat::Microseconds at_us = 0;
  ScriptAction action = ScriptAction::Press;
  pcat::Key key = pcat::Key::Esc;  // for Press, Release, Tap and Hold
  pcat::Microseconds hold_us = 0;  // for Hold: time until the release
  std::vector<uint8_t> bytes;      // for Send: raw bytes, as on the wire

  bool operator==(const ScriptEvent&) const = default;
};

struct Script {
  pcat::MachineConfig machine;      // the default machine, changed by the directives
  std::vector<ScriptEvent> events;  // in the order of their lines
};

// The first line that could not be taken.
struct ScriptError {
  int line = 0;  // counting from 1
  std::string message;
};

struct ScriptParse {
  std::optional<Script> script;  // set when every line was taken
  ScriptError error;             // otherwise, the first bad line
};

// Where a run stops unless the command line says otherwise: far beyond any
// ordinary script, ten minutes of virtual time.
constexpr pcat::Microseconds DefaultTimeLimit_us = 600 * pcat::MicrosecondsPerSecond;

// Times after time_limit_us (for hold, its release) are bad lines: the run
// stops there.
ScriptParse ParseScript(std::string_view text,
                        pcat::Microseconds time_limit_us = DefaultTimeLimit_us);

// "250ms", "1.5s", "0.001s": microseconds. Nothing for anything else,
// including times finer than a microsecond.
std::optional<pcat::Microseconds> ParseTime(std::string_view word);
// Exactly two hexadecimal digits, either case.
std::optional<uint8_t> ParseHexByte(std::string_view word);
// The words of a line, split at blanks and tabs.
std::vector<std::string_view> SplitWords(std::string_view line);

// Puts the script's keyboard events into the machine's event queue, in the
// order of their lines (events at the same time happen in that order).
void ScheduleEvents(const Script& script, pcat::Machine& machine);

// The BIOS keyboard buffer holds 16 words, one of which always stays free.
constexpr size_t BiosBufferCapacity = 15;

}  // namespace host
