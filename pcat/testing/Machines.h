// Machines for tests, each named after the one situation or fault it sets
// up; everything else is the default PC/AT (MF2 keyboard in set 2 with ID
// AB 83, command byte 0x45, enhanced BIOS, empty keyboard buffer). The rigs
// that test one chip on its own take the same configurations and use their
// chip's part.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "pcat/Machine.h"

namespace pcat::test {

constexpr Microseconds Milliseconds(int64_t count_ms) {
  return count_ms * MicrosecondsPerMillisecond;
}

inline MachineConfig DefaultMachine() { return {}; }

// ---- Keyboard ----

// Nothing on the keyboard cable.
inline MachineConfig NoKeyboard() {
  MachineConfig config;
  config.keyboard.present = false;
  return config;
}

// A keyboard that answers read-ID with FA and then these bytes.
inline MachineConfig KeyboardWithId(std::vector<uint8_t> identification) {
  MachineConfig config;
  config.keyboard.identification = std::move(identification);
  return config;
}

// A keyboard that starts in this scan-code set (outside 1-3: the default).
inline MachineConfig KeyboardInSet(int set) {
  MachineConfig config;
  config.keyboard.scan_code_set = set;
  return config;
}

// ---- Controller ----

inline MachineConfig WithCommandByte(uint8_t command_byte) {
  MachineConfig config;
  config.controller.command_byte = command_byte;
  return config;
}

// Command byte 0x05: keyboard bytes reach port 0x60 exactly as sent.
inline MachineConfig TranslationOff() { return WithCommandByte(0x05); }

// The controller takes every command but answers none.
inline MachineConfig ControllerNeverAnswers() {
  MachineConfig config;
  config.controller.silent = true;
  return config;
}

// The controller's input buffer never empties: it never takes a byte.
inline MachineConfig ControllerInputBufferStuck() {
  MachineConfig config;
  config.controller.busy = true;
  return config;
}

// The self-test fails: 0xAA gets no answer.
inline MachineConfig ControllerSelfTestFails() {
  MachineConfig config;
  config.controller.self_test_answer = std::nullopt;
  return config;
}

// ---- BIOS ----

// A BIOS without the enhanced keyboard functions 05h, 10h and 11h.
inline MachineConfig BasicBios() {
  MachineConfig config;
  config.bios = BiosKeyboardServices::Basic;
  return config;
}

// Key words already waiting in the BIOS buffer when the program starts.
inline MachineConfig WithTypeahead(std::vector<uint16_t> key_words,
                                   BiosKeyboardServices bios = BiosKeyboardServices::Enhanced) {
  MachineConfig config;
  config.bios = bios;
  config.typeahead = std::move(key_words);
  return config;
}

// ---- Runs ----

// The same machine, declaring a hang after 0.5 s without any change: still
// far above the 65.5 ms of a bounded status poll, and fewer simulated
// status reads in a test that expects the hang.
inline MachineConfig WithQuickHangDetection(MachineConfig config) {
  config.quiet_time_before_hang_us = Milliseconds(500);
  return config;
}

// The same machine, stopping the run after time_limit_us of virtual time.
inline MachineConfig WithTimeLimit(MachineConfig config, Microseconds time_limit_us) {
  config.time_limit_us = time_limit_us;
  return config;
}

}  // namespace pcat::test
