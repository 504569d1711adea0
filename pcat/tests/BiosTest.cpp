// Tests of the BIOS keyboard services on a fake system bus: INT 9 key words
// and shift state for set-1 sequences, the buffer's capacity and wrap, and
// INT 16h functions 00h, 01h, 02h, 05h, 10h and 11h on the enhanced and the
// basic BIOS.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "../Bios.h"
#include "pcat/testing/HexText.h"

namespace {

using kbd::CpuFlags::Carry;
using kbd::CpuFlags::Zero;

using pcat::test::HexText;

// Thrown by the fake bus when INT 16h waits for a key and none is left to
// arrive; the real machine ends such a run as hung.
struct NothingLeftToArrive {};

// The processor side as the BIOS sees it: the first 4 KiB of memory (vector
// table and BIOS data area), port 0x60 holding the byte the test put there,
// a text record of the port traffic, and a wait that lets the next scripted
// byte arrive through the keyboard interrupt.
class FakeBus : public pcat::SystemBus {
 public:
  // Ports other than 0x60 read as FF. The text line added here is what tests compare with the
  // expected traffic, so its format and the closing newline must stay in step with their expected
  // strings.
  uint8_t In(uint16_t port) override {
    const uint8_t value = port == 0x60 ? keyboard_data : 0xFF;
    char line[32];
    std::snprintf(line, sizeof line, "in %02X -> %02X\n", port, value);
    port_log += line;
    return value;
  }
  void Out(uint16_t port, uint8_t value) override {
    char line[32];
    std::snprintf(line, sizeof line, "out %02X %02X\n", port, value);
    port_log += line;
  }
  // An address beyond the 4 KiB fails the running test through EXPECT_LT, which lets the test go
  // on. The second check is therefore still needed, so that the array is not indexed outside its
  // bounds; such a read yields FF and such a write is lost.
  uint8_t ReadByte(uint32_t linear_address) override {
    EXPECT_LT(linear_address, memory.size());
    return linear_address < memory.size() ? memory[linear_address] : 0xFF;
  }
  void WriteByte(uint32_t linear_address, uint8_t value) override {
    EXPECT_LT(linear_address, memory.size());
    if (linear_address < memory.size()) memory[linear_address] = value;
  }
  // The reason is recorded before anything else, so a wait that ends in the exception is still
  // counted. The byte must be in keyboard_data before the interrupt runs, because the INT 9
  // handler fetches it from port 0x60. One call delivers one byte, which lets tests count waits as
  // bytes.
  void IdleWithInterruptsEnabled(const char* waiting_for) override {
    waits.push_back(waiting_for);
    // INT 16h function 00h or 10h goes on waiting until it has a key, so returning here with
    // nothing to deliver would loop for ever. The exception leaves through the BIOS call to the
    // test.
    if (arriving.empty()) throw NothingLeftToArrive{};
    keyboard_data = arriving.front();
    arriving.pop_front();
    keyboard_interrupt();
  }

  // Covers the vector table at 000-3FF and the BIOS data area from 400 up, all zero until
  // InitialiseDataArea writes to it.
  std::array<uint8_t, 0x1000> memory{};
  uint8_t keyboard_data = 0;                 // what port 0x60 returns
  std::deque<uint8_t> arriving;              // bytes delivered one per wait
  std::function<void()> keyboard_interrupt;  // the INT 9 a wait may take
  std::vector<std::string> waits;            // what each wait was for
  std::string port_log;
};

// A BIOS on the fake bus with its data area set up as POST leaves it.
class TestPc {
 public:
  // The BIOS works on the bus it is given here, so the data area must be initialised before any
  // key is stored or typed. The interrupt is connected last and closes the loop: INT 16h waits on
  // the bus, the bus calls INT 9, and INT 9 stores the key that ends the wait.
  explicit TestPc(pcat::BiosKeyboardServices services = pcat::BiosKeyboardServices::Enhanced)
      : bios(bus, services) {
    bios.InitialiseDataArea();
    bus.keyboard_interrupt = [this] { bios.KeyboardInterrupt(); };
  }
  // The interrupt lambda holds this object's address, and a copy's bus would still call the BIOS
  // of the original.
  TestPc(const TestPc&) = delete;
  TestPc& operator=(const TestPc&) = delete;

  // Each byte arrives in port 0x60 and is taken by INT 9.
  void Type(const std::vector<uint8_t>& codes) {
    for (uint8_t code : codes) {
      bus.keyboard_data = code;
      bios.KeyboardInterrupt();
    }
  }
  // Runs INT 16h on a record that is zero except for the given values and returns it as the BIOS
  // left it. Flags start at 0 by default, so a Zero flag found afterwards was set by the BIOS.
  kbd::Registers Call(uint16_t ax, uint16_t cx = 0, uint16_t flags = 0) {
    kbd::Registers registers{};
    registers.ax = ax;
    registers.cx = cx;
    registers.flags = flags;
    bios.KeyboardService(registers);
    return registers;
  }
  // Segment 40h begins at linear address 0x400, so offset 0x17 here is the byte the tests call
  // 40:17.
  uint8_t DataByte(uint16_t offset) const { return bus.memory[0x400 + offset]; }
  uint16_t DataWord(uint16_t offset) const {
    // Words are stored low byte first: 1E at offset 1A and 00 at 1B give 0x001E.
    return static_cast<uint16_t>(DataByte(offset) | DataByte(offset + 1) << 8);
  }
  void StoreKeys(const std::vector<uint16_t>& keys) {
    for (uint16_t key : keys) {
      // A failed ASSERT returns from this helper only and the calling test runs on, so the key is
      // printed to show where storing stopped.
      ASSERT_TRUE(bios.StoreKey(key)) << HexText(key, 4);
    }
  }

  // Must be declared before bios: members are built in this order, and the BIOS is constructed on
  // the bus.
  FakeBus bus;
  pcat::Bios bios;
};

// Distinct key words in rising order, so that a lost, doubled or misplaced key shows up.
// Numbered(3) gives 1001, 1002, 1003, and Numbered(0) gives an empty list.
std::vector<uint16_t> Numbered(int count) {
  std::vector<uint16_t> keys;
  for (int i = 1; i <= count; ++i) keys.push_back(static_cast<uint16_t>(0x1000 + i));
  return keys;
}

// ---- Data area -------------------------------------------------------------

TEST(BiosDataArea, StartsAsPostLeavesIt) {
  TestPc pc;
  // Head (1A) and tail (1C) are equal, which means an empty buffer. The buffer runs from 1E up to
  // but not including 3E, which is 0x20 bytes or sixteen words.
  EXPECT_EQ(pc.DataWord(0x1A), 0x001E);
  EXPECT_EQ(pc.DataWord(0x1C), 0x001E);
  EXPECT_EQ(pc.DataWord(0x80), 0x001E);
  EXPECT_EQ(pc.DataWord(0x82), 0x003E);
  EXPECT_EQ(pc.DataByte(0x17), 0x00);
  EXPECT_EQ(pc.DataByte(0x18), 0x00);
  EXPECT_EQ(pc.DataByte(0x96), 0x10);
  EXPECT_TRUE(pc.bios.WaitingKeys().empty());
  // Setting up the data area must not touch a port, otherwise the traffic expected by the INT 9
  // tests would begin with extra lines.
  EXPECT_EQ(pc.bus.port_log, "");
}

// The locks POST turned on with the keyboard's indicators: 40:17 from bit 4
// (Scroll, Num, Caps), 40:97 in the ED argument's bits; Num Lock on makes
// the keypad type digits.
TEST(BiosDataArea, StartsWithTheLocksOfTheIndicators) {
  struct Case {
    uint8_t indicators;
    uint8_t shift_flags;
    uint8_t leds;
  };
  // The shift flags are the low three indicator bits moved up by four: 02 becomes 20, 07 becomes
  // 70. FA shows that higher bits are ignored, since FA & 07 is 02.
  const Case cases[] = {
      {0x00, 0x00, 0x00}, {0x01, 0x10, 0x01}, {0x02, 0x20, 0x02},
      {0x04, 0x40, 0x04}, {0x07, 0x70, 0x07}, {0xFA, 0x20, 0x02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(HexText(c.indicators));
    TestPc pc;
    // The constructor has already initialised the area without an argument; this second run on the
    // same memory must put the locks in place.
    pc.bios.InitialiseDataArea(c.indicators);
    EXPECT_EQ(HexText(pc.DataByte(0x17)), HexText(c.shift_flags));
    EXPECT_EQ(HexText(pc.DataByte(0x97)), HexText(c.leds));
  }
  TestPc pc;
  pc.bios.InitialiseDataArea(0x02);
  pc.Type({0x47, 0xC7});  // keypad 7
  // The high byte is the scan code 47 and the low byte the character 37, the digit 7. Without Num
  // Lock the same key would store a cursor key with a zero low byte.
  EXPECT_EQ(HexText(pc.bios.WaitingKeys()), "4737");
}

// ---- INT 9 ---------------------------------------------------------------

TEST(BiosKeyboardInterrupt, ReadsThePortOnceAndSendsEndOfInterrupt) {
  struct Case {
    const char* name;
    uint8_t code;
  };
  // One byte from each group that INT 9 treats differently. Whatever it does with the byte, it
  // must read port 0x60 once and then write 20 to port 0x20, the end of interrupt without which
  // the interrupt controller holds back further keyboard interrupts.
  const Case cases[] = {
      {"make code", 0x1E}, {"break code", 0x9E},  {"E0 prefix", 0xE0},
      {"E1 prefix", 0xE1}, {"acknowledge", 0xFA}, {"overrun", 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each case, because E0 and E1 leave a prefix pending that would change the
    // meaning of the next byte.
    TestPc pc;
    pc.Type({c.code});
    char expected[64];
    std::snprintf(expected, sizeof expected, "in 60 -> %02X\nout 20 20\n", c.code);
    // Comparing the whole log checks the order as well, and that no other port was touched.
    EXPECT_EQ(pc.bus.port_log, expected);
  }
}

// Feeds set-1 bytes through INT 9 and checks the words it leaves in the buffer, scan code in the
// high byte and character in the low byte: 1E for the key "a" gives 1E61. A break code is the make
// code plus 80 and stores nothing.
TEST(BiosKeyboardInterrupt, StoresKeyWordsForSetOneSequences) {
  struct Case {
    const char* name;
    std::vector<uint8_t> codes;
    std::vector<uint16_t> keys;
  };
  // The sequences cover state carried between bytes. In "grey Up with fake shifts", 2A presses the
  // real Shift; E0 AA and E0 2A must leave it alone, so the later 1E still gives 1E41. In "Pause
  // then a", the 1D and 45 after E1 must not count as Ctrl and Num Lock. Repeats of Caps Lock
  // before its break code toggle it only once.
  const Case cases[] = {
      {"a", {0x1E, 0x9E}, {0x1E61}},
      {"Shift a", {0x2A, 0x1E, 0x9E, 0xAA}, {0x1E41}},
      {"right Shift 1", {0x36, 0x02, 0x82, 0xB6}, {0x0221}},
      {"Shift released before a", {0x2A, 0xAA, 0x1E}, {0x1E61}},
      {"Caps Lock a", {0x3A, 0xBA, 0x1E}, {0x1E41}},
      {"Caps Lock Shift a", {0x3A, 0xBA, 0x2A, 0x1E}, {0x1E61}},
      {"Caps Lock 1", {0x3A, 0xBA, 0x02}, {0x0231}},
      {"Caps Lock twice a", {0x3A, 0xBA, 0x3A, 0xBA, 0x1E}, {0x1E61}},
      {"Caps Lock typematic a", {0x3A, 0x3A, 0xBA, 0x1E}, {0x1E41}},
      {"Shift punctuation",
       {0x2A, 0x0C, 0x27, 0x33, 0x35, 0x29, 0x2B},
       {0x0C5F, 0x273A, 0x333C, 0x353F, 0x297E, 0x2B7C}},
      {"Enter Esc Backspace Tab Space",
       {0x1C, 0x01, 0x0E, 0x0F, 0x39},
       {0x1C0D, 0x011B, 0x0E08, 0x0F09, 0x3920}},
      {"F1 F10", {0x3B, 0x44}, {0x3B00, 0x4400}},
      {"Shift F1", {0x2A, 0x3B}, {0x5400}},
      {"F11 F12", {0x57, 0xD7, 0x58, 0xD8}, {0x8500, 0x8600}},
      {"Alt F12", {0x38, 0x58}, {0x8C00}},
      {"grey Up", {0xE0, 0x48, 0xE0, 0xC8}, {0x48E0}},
      {"grey Delete", {0xE0, 0x53}, {0x53E0}},
      {"grey Up with fake shifts",
       {0x2A, 0xE0, 0xAA, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x2A, 0x1E},
       {0x48E0, 0x1E41}},
      {"fake shift alone", {0xE0, 0x2A, 0x1E}, {0x1E61}},
      {"keypad Up without Num Lock", {0x48}, {0x4800}},
      {"keypad 8 with Num Lock", {0x45, 0xC5, 0x48}, {0x4838}},
      {"keypad with Num Lock and Shift", {0x45, 0xC5, 0x2A, 0x48}, {0x4800}},
      {"keypad minus plus star", {0x4A, 0x4E, 0x37}, {0x4A2D, 0x4E2B, 0x372A}},
      {"keypad Enter", {0xE0, 0x1C}, {0xE00D}},
      {"keypad slash", {0xE0, 0x35}, {0xE02F}},
      {"Ctrl c", {0x1D, 0x2E, 0xAE, 0x9D}, {0x2E03}},
      {"right Ctrl c", {0xE0, 0x1D, 0x2E}, {0x2E03}},
      {"Ctrl released before c", {0x1D, 0x9D, 0x2E}, {0x2E63}},
      {"Ctrl Enter", {0x1D, 0x1C}, {0x1C0A}},
      {"Ctrl 1 stores nothing", {0x1D, 0x02}, {}},
      {"Ctrl grey Home", {0x1D, 0xE0, 0x47}, {0x77E0}},
      {"Alt x", {0x38, 0x2D}, {0x2D00}},
      {"right Alt 1", {0xE0, 0x38, 0x02}, {0x7800}},
      {"Alt grey Up", {0x38, 0xE0, 0x48}, {0x9800}},
      {"Alt keypad digit stores nothing", {0x45, 0xC5, 0x38, 0x4F}, {}},
      {"break codes only", {0x9E, 0x81, 0xE0, 0xC8}, {}},
      {"Pause then a", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E}, {0x1E61}},
      {"Print Screen stores nothing", {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}, {}},
      {"unknown make code", {0x5A}, {}},
      {"keyboard replies", {0xFA, 0xFE, 0xFF, 0x00}, {}},
      {"typematic a", {0x1E, 0x1E, 0x1E, 0x9E}, {0x1E61, 0x1E61, 0x1E61}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPc pc;
    pc.Type(c.codes);
    // Comparing as hexadecimal text makes a failure print the key words; an empty list becomes an
    // empty string.
    EXPECT_EQ(HexText(pc.bios.WaitingKeys()), HexText(c.keys));
  }
}

TEST(BiosKeyboardInterrupt, KeepsShiftStateInTheDataArea) {
  struct Case {
    const char* name;
    std::vector<uint8_t> codes;
    uint8_t shift_flags;  // 40:17
    uint8_t keys_down;    // 40:18
    uint8_t mode;         // 40:96
  };
  // In 40:17 the low four bits are right Shift, left Shift, Ctrl and Alt, and the high four the
  // states of Scroll Lock, Num Lock, Caps Lock and Insert. 40:18 tells what is held: left Ctrl 01,
  // left Alt 02, Caps Lock 40, Insert 80. 40:96 keeps bit 4 set throughout and adds right Ctrl 04,
  // right Alt 08, a pending E0 02 and a pending E1 01. With both Ctrl keys down, releasing the
  // left one must keep 04 in 40:17, as the right one is still held.
  const Case cases[] = {
      {"left Shift", {0x2A}, 0x02, 0x00, 0x10},
      {"left Shift released", {0x2A, 0xAA}, 0x00, 0x00, 0x10},
      {"right Shift", {0x36}, 0x01, 0x00, 0x10},
      {"left Ctrl", {0x1D}, 0x04, 0x01, 0x10},
      {"right Ctrl", {0xE0, 0x1D}, 0x04, 0x00, 0x14},
      {"both Ctrl, left released", {0x1D, 0xE0, 0x1D, 0x9D}, 0x04, 0x00, 0x14},
      {"left Alt", {0x38}, 0x08, 0x02, 0x10},
      {"right Alt", {0xE0, 0x38}, 0x08, 0x00, 0x18},
      {"right Alt released", {0xE0, 0x38, 0xE0, 0xB8}, 0x00, 0x00, 0x10},
      {"Caps Lock held", {0x3A}, 0x40, 0x40, 0x10},
      {"Caps Lock tapped", {0x3A, 0xBA}, 0x40, 0x00, 0x10},
      {"Caps Lock tapped twice", {0x3A, 0xBA, 0x3A, 0xBA}, 0x00, 0x00, 0x10},
      {"Num Lock tapped", {0x45, 0xC5}, 0x20, 0x00, 0x10},
      {"Scroll Lock tapped", {0x46, 0xC6}, 0x10, 0x00, 0x10},
      {"Insert tapped", {0x52, 0xD2}, 0x80, 0x00, 0x10},
      {"Caps Lock held with repeats", {0x3A, 0x3A}, 0x40, 0x40, 0x10},
      {"Insert held with repeats", {0x52, 0x52}, 0x80, 0x80, 0x10},
      {"grey Insert tapped twice",
       {0xE0, 0x52, 0xE0, 0xD2, 0xE0, 0x52, 0xE0, 0xD2},
       0x00,
       0x00,
       0x10},
      {"keypad 0 with Num Lock", {0x45, 0xC5, 0x52, 0xD2}, 0x20, 0x00, 0x10},
      {"fake shift", {0xE0, 0x2A}, 0x00, 0x00, 0x10},
      {"E0 prefix pending", {0xE0}, 0x00, 0x00, 0x12},
      {"E1 prefix pending", {0xE1}, 0x00, 0x00, 0x11},
      {"inside Pause", {0xE1, 0x1D}, 0x00, 0x00, 0x11},
      {"Pause complete", {0xE1, 0x1D, 0x45}, 0x00, 0x00, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPc pc;
    pc.Type(c.codes);
    EXPECT_EQ(pc.DataByte(0x17), c.shift_flags);
    EXPECT_EQ(pc.DataByte(0x18), c.keys_down);
    EXPECT_EQ(pc.DataByte(0x96), c.mode);
  }
}

// Both bytes go to the same machine because the flags add up: FA sets 10 in 40:97, and FE then
// adds 20, giving 30.
TEST(BiosKeyboardInterrupt, RecordsKeyboardAcknowledgeAndResend) {
  TestPc pc;
  pc.Type({0xFA});
  EXPECT_EQ(pc.DataByte(0x97), 0x10);
  pc.Type({0xFE});
  EXPECT_EQ(pc.DataByte(0x97), 0x30);
}

TEST(BiosKeyboardInterrupt, FullBufferDropsTheKeyAndStillEndsTheInterrupt) {
  TestPc pc;
  // Fifteen keys fill the buffer, so the "a" that follows has no place.
  pc.StoreKeys(Numbered(15));
  pc.Type({0x1E});
  EXPECT_EQ(HexText(pc.bios.WaitingKeys()), HexText(Numbered(15)));
  // The end of interrupt has to be sent on this path too, or a full buffer would stop the keyboard
  // for good.
  EXPECT_EQ(pc.bus.port_log, "in 60 -> 1E\nout 20 20\n");
}

// ---- Buffer ------------------------------------------------------------------

TEST(BiosBuffer, HoldsFifteenKeys) {
  TestPc pc;
  for (uint16_t key : Numbered(15)) {
    EXPECT_TRUE(pc.bios.StoreKey(key)) << HexText(key, 4);
  }
  // The buffer has sixteen words but holds fifteen keys: a sixteenth would bring the tail round to
  // the head, and equal pointers mean empty.
  EXPECT_FALSE(pc.bios.StoreKey(0x2000));
  EXPECT_EQ(HexText(pc.bios.WaitingKeys()), HexText(Numbered(15)));
  EXPECT_EQ(pc.DataWord(0x1A), 0x001E);
  // Fifteen words are 0x1E bytes, so the tail stands at 1E + 1E = 3C, the last word, which stays
  // free.
  EXPECT_EQ(pc.DataWord(0x1C), 0x003C);
}

TEST(BiosBuffer, WrapsAtTheEndOfItsSixteenWords) {
  TestPc pc;
  pc.StoreKeys(Numbered(10));
  // Reading ten keys moves the head by 0x14 bytes, from 1E to 32, where the tail already stands.
  // The buffer is then empty but starts in the middle.
  for (int i = 0; i < 10; ++i) pc.Call(0x1000);
  pc.StoreKeys(Numbered(15));
  EXPECT_FALSE(pc.bios.StoreKey(0x2000));
  EXPECT_EQ(pc.DataWord(0x1A), 0x0032);  // head after ten keys
  // From 32, six keys fill the words up to 3C, the tail returns to 1E, and the other nine keys
  // take it to 1E + 12 = 30.
  EXPECT_EQ(pc.DataWord(0x1C), 0x0030);  // tail wrapped round, just behind it
  EXPECT_EQ(HexText(pc.bios.WaitingKeys()), HexText(Numbered(15)));
  std::vector<uint16_t> read;
  for (int i = 0; i < 15; ++i) read.push_back(pc.Call(0x1000).ax);
  EXPECT_EQ(HexText(read), HexText(Numbered(15)));
  EXPECT_EQ(pc.DataWord(0x1A), pc.DataWord(0x1C));
}

// ---- INT 16h -------------------------------------------------------------

TEST(BiosKeyboardService, StoreKeyAnswersZeroStoredOrOneFull) {
  struct Case {
    int keys_waiting;
    uint16_t ax_after;
    int keys_after;
  };
  // 14 is the last count at which a key still fits and 15 the first at which it does not. AL
  // carries the answer and AH keeps the function number 05.
  const Case cases[] = {{0, 0x0500, 1}, {14, 0x0500, 15}, {15, 0x0501, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keys_waiting << " keys waiting");
    TestPc pc;
    pc.StoreKeys(Numbered(c.keys_waiting));
    // The key word to store is passed in CX.
    const kbd::Registers after = pc.Call(0x0500, 0xFFFF);
    EXPECT_EQ(HexText(after.ax, 4), HexText(c.ax_after, 4));
    const std::vector<uint16_t> waiting = pc.bios.WaitingKeys();
    // Must be an ASSERT, since back() below needs a vector that is not empty.
    ASSERT_EQ(static_cast<int>(waiting.size()), c.keys_after);
    if (c.keys_waiting < 15) {
      EXPECT_EQ(waiting.back(), 0xFFFF);
    }
  }
}

TEST(BiosKeyboardService, KeyStatusSetsZeroFlagAndLeavesTheKey) {
  struct Case {
    const char* name;
    uint16_t ax;                   // function in AH
    std::vector<uint16_t> stored;  // buffer before
    uint16_t flags_before;
    uint16_t flags_after;
    uint16_t ax_after;
  };
  // The Zero flag is set when no key waits and cleared when one does, whatever it was before,
  // while Carry must come back unchanged. With an empty buffer AX also keeps its value, so 0100
  // stays 0100.
  const Case cases[] = {
      {"01h empty, ZF was clear", 0x0100, {}, 0, Zero, 0x0100},
      {"01h empty, ZF and CF were set", 0x0100, {}, Zero | Carry, Zero | Carry, 0x0100},
      {"01h key, ZF was set", 0x0100, {0x1E61}, Zero, 0, 0x1E61},
      {"01h key, CF kept", 0x0100, {0x1E61}, Zero | Carry, Carry, 0x1E61},
      {"11h empty", 0x1100, {}, 0, Zero, 0x1100},
      {"11h key, ZF was set", 0x1100, {0x1E61, 0x3062}, Zero, 0, 0x1E61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPc pc;
    pc.StoreKeys(c.stored);
    const kbd::Registers after = pc.Call(c.ax, 0, c.flags_before);
    EXPECT_EQ(HexText(after.flags, 4), HexText(c.flags_after, 4));
    EXPECT_EQ(HexText(after.ax, 4), HexText(c.ax_after, 4));
    // Asking for the status takes nothing out: with two keys stored, both are still there.
    EXPECT_EQ(HexText(pc.bios.WaitingKeys()), HexText(c.stored));
  }
}

// Each stored word is followed by Space (3920), which 00h and 01h reach when
// they drop the first.
TEST(BiosKeyboardService, BasicFunctionsTranslateOrDropWhatExtendedFunctionsKeep) {
  constexpr uint16_t Space = 0x3920;
  struct Case {
    const char* name;
    uint16_t stored;
    uint16_t compatible;  // AX from 00h/01h; Space when dropped
    uint16_t extended;    // AX from 10h/11h
  };
  // Functions 00h and 01h turn a low byte of E0 into 00 and give keypad Enter and slash the scan
  // codes of the main keys, so E00D becomes 1C0D. Words with a scan code above 84 are dropped, and
  // so is a low byte of F0, which 10h and 11h return as 00. The low bytes F0 and E0 count as plain
  // characters when the high byte is 0.
  const Case cases[] = {
      {"letter", 0x1E61, 0x1E61, 0x1E61},
      {"grey Up", 0x48E0, 0x4800, 0x48E0},
      {"Ctrl grey PgUp (84h)", 0x84E0, 0x8400, 0x84E0},
      {"keypad Enter", 0xE00D, 0x1C0D, 0xE00D},
      {"Ctrl keypad Enter", 0xE00A, 0x1C0A, 0xE00A},
      {"keypad slash", 0xE02F, 0x352F, 0xE02F},
      {"F11", 0x8500, Space, 0x8500},
      {"F12", 0x8600, Space, 0x8600},
      {"Alt grey Up", 0x9800, Space, 0x9800},
      {"enhanced-only marker", 0x1AF0, Space, 0x1A00},
      {"character F0 from the keypad", 0x00F0, 0x00F0, 0x00F0},
      {"character E0 from the keypad", 0x00E0, 0x00E0, 0x00E0},
      {"test keystroke FFFF", 0xFFFF, Space, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool dropped = c.compatible == Space;
    {
      TestPc pc;
      pc.StoreKeys({c.stored, Space});
      EXPECT_EQ(HexText(pc.Call(0x0100).ax, 4), HexText(c.compatible, 4)) << "01h";
      // Function 01h removes a word it cannot report, so only Space is left of the two. A word it
      // can report stays, and both remain until 00h takes the first.
      EXPECT_EQ(pc.bios.WaitingKeys().size(), dropped ? 1u : 2u) << "01h";
      EXPECT_EQ(HexText(pc.Call(0x0000).ax, 4), HexText(c.compatible, 4)) << "00h";
      EXPECT_EQ(pc.bios.WaitingKeys().size(), dropped ? 0u : 1u) << "00h";
    }
    {
      // A second machine, because the calls above have already taken words out of the first.
      TestPc pc;
      pc.StoreKeys({c.stored, Space});
      EXPECT_EQ(HexText(pc.Call(0x1100).ax, 4), HexText(c.extended, 4)) << "11h";
      EXPECT_EQ(HexText(pc.Call(0x1000).ax, 4), HexText(c.extended, 4)) << "10h";
      // 11h left the word in place and 10h returned the same one and removed it, so Space alone
      // remains.
      EXPECT_EQ(HexText(pc.bios.WaitingKeys()), HexText(std::vector<uint16_t>{Space})) << "10h";
    }
  }
}

TEST(BiosKeyboardService, KeyStatusReportsEmptyWhenOnlyEnhancedKeysWait) {
  TestPc pc;
  pc.StoreKeys({0x8500, 0xFFFF});
  const kbd::Registers after = pc.Call(0x0100);
  EXPECT_EQ(after.flags & Zero, Zero);
  // Looking for a key it can report, 01h has dropped both F11 and FFFF, which 11h would have
  // shown.
  EXPECT_TRUE(pc.bios.WaitingKeys().empty());
}

TEST(BiosKeyboardService, ReadKeyWaitsWithInterruptsEnabledForAKey) {
  struct Case {
    const char* name;
    uint16_t ax;
    std::vector<uint8_t> arriving;
    uint16_t ax_after;
    size_t waits;
  };
  // One wait brings one byte, so the count shows how often INT 16h went back to waiting. Grey Up
  // needs two, as the E0 prefix stores no key. F11 under 00h also needs two: its word 8500 is
  // stored, dropped, and the wait begins again for the "a".
  const Case cases[] = {
      {"00h, a", 0x0000, {0x1E}, 0x1E61, 1},
      {"00h, F11 dropped then a", 0x0000, {0x57, 0x1E}, 0x1E61, 2},
      {"00h, grey Up", 0x0000, {0xE0, 0x48}, 0x4800, 2},
      {"10h, grey Up", 0x1000, {0xE0, 0x48}, 0x48E0, 2},
      {"10h, F11", 0x1000, {0x57}, 0x8500, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPc pc;
    pc.bus.arriving.assign(c.arriving.begin(), c.arriving.end());
    EXPECT_EQ(HexText(pc.Call(c.ax).ax, 4), HexText(c.ax_after, 4));
    // Stops the test before waits[0] is read from a list that may be empty.
    ASSERT_EQ(pc.bus.waits.size(), c.waits);
    const std::string function = c.ax == 0 ? "00h" : "10h";
    EXPECT_EQ(pc.bus.waits[0], "INT 16h function " + function + ": a key in the BIOS buffer");
    EXPECT_TRUE(pc.bios.WaitingKeys().empty());
  }
}

TEST(BiosKeyboardService, ReadKeyDoesNotWaitWhenAKeyIsWaiting) {
  TestPc pc;
  pc.StoreKeys({0x1E61});
  EXPECT_EQ(pc.Call(0x0000).ax, 0x1E61);
  EXPECT_TRUE(pc.bus.waits.empty());
}

TEST(BiosKeyboardService, ReadKeyWaitsOnWhileNothingCanArrive) {
  TestPc pc;
  EXPECT_THROW(pc.Call(0x0000), NothingLeftToArrive);
  // The bus notes the reason before it throws, so the wait that was broken off counts as one.
  EXPECT_EQ(pc.bus.waits.size(), 1u);
}

TEST(BiosKeyboardService, ShiftStatusReturnsFlagsInAlAndKeepsAh) {
  TestPc pc;
  pc.Type({0x2A, 0x3A, 0xBA});
  // Left Shift is still held (02) and Caps Lock is on (40), which makes AL 42; AH keeps the
  // function number 02.
  EXPECT_EQ(HexText(pc.Call(0x0200).ax, 4), "0242");
}

TEST(BiosKeyboardService, OtherFunctionsChangeNothing) {
  for (uint16_t ax : {0x0300, 0x0900, 0x1200, 0x9200, 0xFF00}) {
    SCOPED_TRACE(HexText(ax, 4));
    TestPc pc;
    pc.StoreKeys({0x1E61});
    // The registers get different values, so a change to one of them or an exchange of two shows
    // in the comparison below. The key stored above lets the test see whether an unsupported
    // function takes anything from the buffer.
    kbd::Registers before{ax, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888, Zero};
    kbd::Registers after = before;
    pc.bios.KeyboardService(after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(HexText(pc.bios.WaitingKeys()), "1E61");
  }
}

TEST(BasicBiosKeyboardService, IgnoresEnhancedFunctions) {
  struct Case {
    uint16_t ax;
    uint16_t flags;
    std::vector<uint16_t> stored;
  };
  // The cases run with the Zero flag both clear and set, because a program can take an untouched
  // flag for an answer. The 10h cases have a key stored, and it must still be there afterwards.
  const Case cases[] = {
      {0x0500, 0, {}},       {0x0500, Zero, {0x1E61}},
      {0x1000, 0, {0x1E61}}, {0x1000, Zero, {0x1E61}},
      {0x1100, 0, {}},       {0x1100, Zero, {}},
      {0x1100, 0, {0x1E61}}, {0x1100, Zero | Carry, {0x1E61}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "AX=" << HexText(c.ax) << " flags=" << HexText(c.flags)
                                    << " buffer=" << HexText(c.stored));
    TestPc pc(pcat::BiosKeyboardServices::Basic);
    pc.StoreKeys(c.stored);
    kbd::Registers before{c.ax,   0x1111, 0xFFFF, 0x3333, 0x4444,
                          0x5555, 0x6666, 0x7777, 0x8888, c.flags};
    kbd::Registers after = before;
    pc.bios.KeyboardService(after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(HexText(pc.bios.WaitingKeys()), HexText(c.stored));
    // Function 10h must return at once on this BIOS instead of waiting for a key.
    EXPECT_TRUE(pc.bus.waits.empty());
  }
}

TEST(BasicBiosKeyboardService, KeepsBasicFunctions) {
  TestPc pc(pcat::BiosKeyboardServices::Basic);
  // Stores grey Up and then "a". 01h and 00h must report grey Up as 4800, just as on the enhanced
  // BIOS, and the last call finds the buffer empty.
  pc.Type({0xE0, 0x48, 0x1E});
  EXPECT_EQ(pc.Call(0x0100).ax, 0x4800);
  EXPECT_EQ(pc.Call(0x0000).ax, 0x4800);
  EXPECT_EQ(pc.Call(0x0000).ax, 0x1E61);
  EXPECT_EQ(pc.Call(0x0100, 0, 0).flags & Zero, Zero);
}

// The probe a program makes to tell whether the enhanced services exist:
// 05h with FFFF, 11h, 10h when 11h saw a key, then one key dropped through
// 01h/00h if one waits. The caller's record starts all zero.
bool ProbeEnhancedServices(TestPc& pc) {
  kbd::Registers registers{};
  registers.ax = 0x0500;
  registers.cx = 0xFFFF;
  pc.bios.KeyboardService(registers);
  // The same record is used again, so the flags carry over from call to call. A basic BIOS leaves
  // them at their initial zero, which reads as "a key waits" and leads on to 10h.
  registers.ax = 0x1100;
  pc.bios.KeyboardService(registers);
  bool present = false;
  if ((registers.flags & Zero) == 0) {
    registers.ax = 0x1000;
    pc.bios.KeyboardService(registers);
    // On a basic BIOS AX comes back as the 1000 just put in, not FFFF. On an enhanced one it is
    // FFFF only if the probe's own key was first in the buffer; after typeahead 1E61 the answer is
    // false.
    present = registers.ax == 0xFFFF;
  }
  kbd::Registers console{};
  console.ax = 0x0100;
  pc.bios.KeyboardService(console);
  // 00h is called only after 01h has found a key, so this step cannot wait.
  if ((console.flags & Zero) == 0) {
    console.ax = 0x0000;
    pc.bios.KeyboardService(console);
  }
  return present;
}

TEST(BiosKeyboardService, EnhancedServicesProbe) {
  struct Case {
    const char* name;
    pcat::BiosKeyboardServices services;
    std::vector<uint16_t> typeahead;
    bool present;
    std::vector<uint16_t> left;
  };
  using enum pcat::BiosKeyboardServices;
  // With two keys typed ahead the buffer holds 1E61, 3062, FFFF: 10h takes the first, 00h the
  // second, and FFFF stays behind. With one, 01h itself drops FFFF, so nothing is left. A full
  // buffer refuses FFFF, and 10h and 00h take 1001 and 1002, leaving thirteen keys.
  const Case cases[] = {
      {"enhanced, empty buffer", Enhanced, {}, true, {}},
      {"enhanced, one key typed ahead", Enhanced, {0x1E61}, false, {}},
      {"enhanced, two keys typed ahead", Enhanced, {0x1E61, 0x3062}, false, {0xFFFF}},
      {"enhanced, full buffer",
       Enhanced,
       Numbered(15),
       false,
       {0x1003, 0x1004, 0x1005, 0x1006, 0x1007, 0x1008, 0x1009, 0x100A, 0x100B, 0x100C, 0x100D,
        0x100E, 0x100F}},
      {"basic, empty buffer", Basic, {}, false, {}},
      {"basic, one key typed ahead", Basic, {0x1E61}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPc pc(c.services);
    pc.StoreKeys(c.typeahead);
    EXPECT_EQ(ProbeEnhancedServices(pc), c.present);
    EXPECT_EQ(HexText(pc.bios.WaitingKeys()), HexText(c.left));
    // A probe must never stop for the user; a wait here would also end in the bus's exception, as
    // no bytes are due to arrive.
    EXPECT_TRUE(pc.bus.waits.empty());
  }
}

}  // namespace
