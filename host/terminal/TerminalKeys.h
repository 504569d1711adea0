// What a terminal sends for the keys typed on it, turned back into keys of
// the MF2 keyboard: a US-layout character is its key, with Shift where the
// character needs it; control characters are Enter, Tab, Backspace, Esc or
// Ctrl with a letter; the escape sequences of xterm, the Linux console and
// rxvt are the cursor, editing, keypad and function keys, with the
// modifiers they carry (xterm's "CSI 1;m X" and "CSI n;m ~"; rxvt's "CSI a"
// to "CSI d" for Shift and "SS3 a" to "SS3 d" for Ctrl with an arrow, and
// "CSI n $", "CSI n ^", "CSI n @" for Shift, Ctrl, Ctrl+Shift with an
// editing or function key). Simplification: rxvt's Shift+F1 to F10, which
// it sends as "CSI 23 ~" to "CSI 34 ~", read as xterm means them (F11 and
// up, or nothing). The runner turns a key with modifiers into the modifier
// keys going down, the key, and the modifiers going up, so the simulated
// keyboard sends the codes its own shift state gives. Characters that no key of the US layout types
// (the rest of Unicode) give no key.
//
// Most terminals report only that a key was typed, not when it came up;
// deciding how long such a key stays down is HeldKeys' part. Terminals with
// the kitty keyboard protocol can report each key going down, repeating and
// coming up, the modifier keys included; once the runner has switched that
// on (ReportKeyEvents), the decoder passes those events on as they are.
//
// References: XTerm Control Sequences (PC-style function keys, modifier
// parameter, device attributes); Linux console_codes(4) and its default
// keymap; rxvt-unicode's urxvt(7) (its key sequences); ECMA-48 (CSI
// syntax); the kitty keyboard protocol (progressive
// enhancement, key event types, functional key codes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../../pcat/Key.h"

namespace host {

// Modifier keys that a terminal reports along with a key (bit set).
namespace Modifier {
constexpr uint8_t Shift = 0x01;  // held down with Left Shift
constexpr uint8_t Alt = 0x02;    // with Left Alt
constexpr uint8_t Ctrl = 0x04;   // with Left Ctrl
}  // namespace Modifier

// One key typed on the terminal, with the modifiers held for it.
struct KeyStroke {
  pcat::Key key = pcat::Key::Esc;
  uint8_t modifiers = 0;  // Modifier bits

  bool operator==(const KeyStroke&) const = default;
};

// "Shift+A", "Up", "Ctrl+Alt+Delete": for messages and test tables.
std::string StrokeName(const KeyStroke& stroke);

// One thing the terminal told.
struct TerminalEvent {
  enum class Kind {
    Typed,              // the key was typed; when it came up is not told
    Pressed,            // the key went down (key events reported)
    Repeated,           // the terminal's own repeat of a key held down
    Released,           // the key came up
    KeyEventReporting,  // the terminal can report key events (answer to CSI ? u)
    DeviceAttributes,   // the terminal's answer to CSI c, which comes after all others
  };
  Kind kind = Kind::Typed;
  KeyStroke stroke;  // for the four key kinds

  bool operator==(const TerminalEvent&) const = default;
};

// "Shift+A" for a typed key, "press LShift", "release A", "repeat A",
// "key events", "attributes": for test tables.
std::string EventName(const TerminalEvent& event);

// The key that types this byte on a US keyboard: printable ASCII, CR and LF
// (Enter), Tab, Backspace (DEL and BS), Esc and the other control
// characters as Ctrl with a key. Nothing for bytes from 0x80 on.
std::optional<KeyStroke> StrokeForByte(uint8_t byte);

// The key of a kitty keyboard protocol key code: the Unicode code point of
// the key's unshifted character, or one of the protocol's codes for keys
// without one. Nothing for keys that the MF2 keyboard lacks.
std::optional<pcat::Key> KeyForKittyCode(int code);

// How an ESC that is followed at once by a character is read: as the Alt
// prefix that terminals send for Alt (Meta) with the character, or as the
// Esc key followed by the character's own key (input that is no terminal).
enum class EscapePrefix { Alt, EscKey };

// Cuts the terminal's bytes into events. ESC starts a sequence; whether a
// lone ESC was the Esc key is known only when nothing follows it for a
// while, so the caller calls Flush after that pause (and at the end of the
// input).
class TerminalKeyDecoder {
 public:
  explicit TerminalKeyDecoder(EscapePrefix prefix = EscapePrefix::Alt) : prefix_(prefix) {}

  // Takes one byte and appends the events that it completes.
  void Feed(uint8_t byte, std::vector<TerminalEvent>& events);
  // Nothing more came: an ESC still waiting is the Esc key, the bytes of an
  // unfinished sequence count as typed one by one; a partial UTF-8
  // character is dropped.
  void Flush(std::vector<TerminalEvent>& events);
  // Whether bytes are held back waiting for the rest of a sequence.
  bool Pending() const { return state_ != State::Ground; }
  // From now on the terminal reports key events: a key sequence without an
  // event type is a key going down, not a key typed.
  void ReportKeyEvents() { key_events_reported_ = true; }

 private:
  enum class State {
    Ground,         // between keys
    Escape,         // after ESC
    Csi,            // after ESC [, collecting parameters
    Ss3,            // after ESC O
    LinuxFunction,  // after ESC [ [ (Linux console F1 to F5)
    Utf8,           // inside a character of several bytes
  };

  void EmitTyped(const std::optional<KeyStroke>& stroke, uint8_t extra_modifiers,
                 std::vector<TerminalEvent>& events) const;
  // A key from a sequence: typed, or the event its type parameter names.
  void EmitKey(const std::optional<pcat::Key>& key, uint8_t modifiers, int event_type,
               std::vector<TerminalEvent>& events) const;
  void FinishCsi(uint8_t final_byte, std::vector<TerminalEvent>& events);
  void FinishSs3(uint8_t final_byte, std::vector<TerminalEvent>& events);
  // Leaves a sequence that turned out not to be one: its bytes after ESC
  // count as typed.
  void Abandon(std::vector<TerminalEvent>& events);

  EscapePrefix prefix_;
  State state_ = State::Ground;
  std::string sequence_;              // bytes after ESC of the sequence being read
  bool overlong_ = false;             // the CSI sequence being read is too long for a key
  int utf8_bytes_left_ = 0;           // continuation bytes still due in State::Utf8
  bool key_events_reported_ = false;  // ReportKeyEvents was called
};

// Modifiers from an xterm modifier parameter (1 + Shift 1, Alt 2, Ctrl 4).
uint8_t ModifiersFromParameter(int parameter);

}  // namespace host
