// The keyboard kit's hardware-access interface (Hardware.h) on a real PC/AT
// under DOS, in real mode: IN and OUT, CLI and STI, far memory through a
// segment register, the program's interrupt entry and software interrupts
// (HardwareDos.S), a console that writes the text screen itself, a
// millisecond wait on the timer chip's channel 2, and the words of the
// command tail.
//
// The console cannot use the BIOS video service: the IBM AT BIOS enables
// interrupts on entry to INT 10h, and Xlattest, Ctltest and Setprobe write
// while they keep interrupts disabled so that the BIOS keyboard handler
// never takes their bytes. It writes the character cells of the active text
// page and keeps the BIOS's cursor position and the CRTC's hardware cursor up
// to date, so that DOS goes on writing where the program left off.
//
// References: IBM PC AT Technical Reference (BIOS listing: video, keyboard,
// BIOS data area; system board: 8254 timer); Intel 8254 data sheet;
// Motorola 6845 CRTC data sheet; MS-DOS Programmer's Reference (PSP).

#include "HardwareDos.h"

#include "../../dos/CommandTail.h"
#include "../../dos/RealMode.h"
#include "ByteText.h"
#include "Hardware.h"
#include "KeyboardPorts.h"

extern "C" {
// HardwareDos.S: the entry the vector points to, and the handler it calls.
void KbdInterruptEntry();
extern kbd::InterruptHandler KbdInterruptHandler;
}

namespace kbd {

namespace {

// The BIOS data area, segment 0040h.
namespace BiosData {
constexpr uint16_t Segment = 0x0040;
constexpr uint16_t VideoMode = 0x49;   // byte: 07h monochrome text, others colour
constexpr uint16_t Columns = 0x4A;     // word: characters per row
constexpr uint16_t PageOffset = 0x4E;  // word: offset of the active page in screen memory
constexpr uint16_t CursorOfPage0 =
    0x50;  // words: cursor of pages 0 to 7, low byte column, high byte row
constexpr uint16_t ActivePage = 0x62;    // byte: the page shown
constexpr uint16_t CrtcBasePort = 0x63;  // word: 3B4h monochrome, 3D4h colour
// byte: rows on the screen less one, kept by EGA and later BIOSes; 0 where
// the BIOS keeps no such byte (the IBM AT BIOS with a CGA or MDA: 25 rows)
constexpr uint16_t LastRow = 0x84;
}  // namespace BiosData

namespace Screen {
constexpr uint16_t ColourSegment = 0xB800;
constexpr uint16_t MonochromeSegment = 0xB000;
constexpr uint8_t MonochromeMode = 0x07;
constexpr uint16_t DefaultRows = 25;
constexpr uint16_t DefaultColumns = 80;
constexpr uint16_t ColumnsMost = 132;
constexpr uint16_t CellsMost = 0x4000;  // 32 KB of screen memory from B000h or B800h
// Video modes (BIOS data area 0049h): 0-3 and 7 are the IBM BIOSes' text
// modes, 4-6 and 8-13h their graphics modes; modes above 13h are an SVGA
// BIOS's own, text or graphics, which only the VGA graphics controller's
// miscellaneous register tells (index 6, bit 0 set: graphics; IBM VGA
// Technical Reference). Its index port 3CEh is read back and restored.
constexpr uint8_t LastStandardMode = 0x13;
constexpr uint16_t GraphicsIndexPort = 0x3CE;
constexpr uint16_t GraphicsDataPort = 0x3CF;
constexpr uint8_t MiscellaneousRegister = 0x06;
constexpr uint8_t GraphicsModeBit = 0x01;
constexpr uint16_t BlankCell = 0x0720;        // a blank in light grey on black
constexpr uint8_t Attribute = 0x07;           // light grey on black, for every character written
constexpr uint8_t CursorHighRegister = 0x0E;  // CRTC: cursor address, high byte
constexpr uint8_t CursorLowRegister = 0x0F;   // CRTC: cursor address, low byte
}  // namespace Screen

// The 8254 timer, channel 2, as the wait's own stopwatch.
//
// Channel 0 cannot be the stopwatch: its mode and divisor belong to the BIOS
// and to any resident program. The IBM AT BIOS sets mode 3 (the count falls
// by two per clock), SeaBIOS (QEMU, v86) mode 2 (by one per clock), and a
// resident program may set any divisor, for instance 1193 for 1 kHz. The
// read-back command tells the mode but never the divisor, and v86 has no
// read-back at all (src/pit.js, port43_write: "Unimplemented read back").
// Channel 2 drives only the speaker, and the AT BIOS's BEEP routine writes
// its control word and divisor itself before each beep, so the wait can
// program it as it needs: mode 2, divisor 65536, the count falling by one per
// clock of 1.193182 MHz and wrapping every 54.9 ms.
//
// Its gate is port 61h bit 0; bit 1 sends its output to the speaker and stays
// off while the wait runs. The count is read by latching it, not by watching
// the output in port 61h bit 5: DOSBox 0.74 flips that bit on every read
// (src/hardware/keyboard.cpp, read_p61). DOSBox counts channel 2 only while
// its gate is high (src/hardware/timer.cpp, counter_latch); QEMU and the 8254
// restart it in mode 2 on the rising gate (hw/timer/i8254.c,
// pit_set_channel_gate); v86 counts it from the write of its divisor whatever
// the gate, and wraps it at 65535 (src/pit.js, counter_write), an error of
// one count in a period. Bits 2 to 7 of port 61h are written back as read,
// as the keyboard capture's acknowledge does, and bits 0 and 1 are put back
// as they were when the wait ends.
namespace Timer {
constexpr uint16_t Channel2Port = 0x42;
constexpr uint16_t ControlPort = 0x43;
constexpr uint8_t Channel2Mode2 = 0xB4;  // channel 2, low then high byte, mode 2, binary
constexpr uint8_t LatchChannel2 = 0x80;  // counter latch command for channel 2
constexpr uint8_t Gate2 = 0x01;          // port 61h bit 0: channel 2 counts
constexpr uint8_t SpeakerData = 0x02;    // port 61h bit 1: channel 2 drives the speaker
constexpr uint8_t Channel2Bits = Gate2 | SpeakerData;  // the bits the stopwatch sets and puts back
// One millisecond is 1193.182 counts: 1193 whole ones and 182 thousandths.
constexpr uint32_t CountsPerMillisecond = 1193;
constexpr uint32_t CountThousandthsPerMillisecond = 182;
// A channel whose count stays the same over this many reads does not count
// (a missing or stopped timer); the wait ends rather than hang. A read takes
// at least a microsecond on the ISA bus, so this is a tenth of a second.
constexpr uint32_t StalledReadsMost = 100000;
}  // namespace Timer

constexpr uint8_t KeyboardServices = 0x16;  // BIOS keyboard interrupt
constexpr uint8_t ReadKeyFunction = 0x00;
constexpr uint8_t KeyStatusFunction = 0x01;

constexpr uint8_t DosServices = 0x21;          // DOS function interrupt
constexpr uint8_t WriteStringFunction = 0x09;  // the text at DS:DX up to '$'

// The scan code of an extended key, handed out on the call after its 0.
uint8_t PendingScanCode = 0;
bool ScanCodePending = false;

// Where the console writes: the active page as the BIOS describes it,
// read at the start of each write statement.
struct ScreenPlace {
  uint16_t segment;      // screen memory
  uint16_t page_offset;  // first cell of the active page
  uint16_t rows;
  uint16_t columns;
  uint16_t cursor_word;  // offset in the BIOS data area of the page's cursor
  uint8_t column;
  uint8_t row;
};

ScreenPlace CurrentPlace() {
  ScreenPlace place;
  const uint8_t mode = dos::ReadFarByte(BiosData::Segment, BiosData::VideoMode);
  place.segment =
      mode == Screen::MonochromeMode ? Screen::MonochromeSegment : Screen::ColourSegment;
  place.page_offset = dos::ReadFarWord(BiosData::Segment, BiosData::PageOffset);
  place.columns = dos::ReadFarWord(BiosData::Segment, BiosData::Columns);
  if (place.columns == 0 || place.columns > Screen::ColumnsMost) {
    place.columns = Screen::DefaultColumns;
  }
  place.rows = static_cast<uint16_t>(dos::ReadFarByte(BiosData::Segment, BiosData::LastRow) + 1);
  if (place.rows < 2 || place.rows * place.columns > Screen::CellsMost) {
    place.rows = Screen::DefaultRows;
  }
  const uint8_t page = dos::ReadFarByte(BiosData::Segment, BiosData::ActivePage) & 0x07;
  place.cursor_word = static_cast<uint16_t>(BiosData::CursorOfPage0 + 2 * page);
  const uint16_t cursor = dos::ReadFarWord(BiosData::Segment, place.cursor_word);
  place.column = static_cast<uint8_t>(cursor & 0xFF);
  place.row = static_cast<uint8_t>(cursor >> 8);
  if (place.row >= place.rows) {
    place.row = static_cast<uint8_t>(place.rows - 1);
  }
  if (place.column >= place.columns) {
    place.column = static_cast<uint8_t>(place.columns - 1);
  }
  return place;
}

uint16_t CellOffset(const ScreenPlace& place, uint16_t row, uint16_t column) {
  return static_cast<uint16_t>(place.page_offset + 2 * (row * place.columns + column));
}

// Every row moves up by one; the bottom row becomes blank.
void ScrollUp(const ScreenPlace& place) {
  const uint16_t cells = static_cast<uint16_t>((place.rows - 1) * place.columns);
  const uint16_t first = CellOffset(place, 0, 0);
  const uint16_t step = static_cast<uint16_t>(2 * place.columns);
  for (uint16_t cell = 0; cell < cells; ++cell) {
    const uint16_t to = static_cast<uint16_t>(first + 2 * cell);
    dos::WriteFarWord(place.segment, to,
                      dos::ReadFarWord(place.segment, static_cast<uint16_t>(to + step)));
  }
  for (uint16_t column = 0; column < place.columns; ++column) {
    dos::WriteFarWord(place.segment, CellOffset(place, place.rows - 1, column), Screen::BlankCell);
  }
}

void NewLine(ScreenPlace& place) {
  if (place.row + 1 < place.rows) {
    ++place.row;
  } else {
    ScrollUp(place);
  }
}

// Teletype rules: carriage return to column 0, line feed one row down,
// scrolling at the bottom; any other byte is a character, and writing the
// last column moves the cursor to the start of the next row.
void PutCharacter(ScreenPlace& place, uint8_t byte) {
  if (byte == '\r') {
    place.column = 0;
    return;
  }
  if (byte == '\n') {
    NewLine(place);
    return;
  }
  const uint16_t cell = static_cast<uint16_t>(byte | (Screen::Attribute << 8));
  dos::WriteFarWord(place.segment, CellOffset(place, place.row, place.column), cell);
  ++place.column;
  if (place.column >= place.columns) {
    place.column = 0;
    NewLine(place);
  }
}

// The cursor where the write statement left it, for the BIOS and on the
// screen.
void SetCursor(const ScreenPlace& place) {
  dos::WriteFarWord(BiosData::Segment, place.cursor_word,
                    static_cast<uint16_t>(place.column | (place.row << 8)));
  const uint16_t crtc = dos::ReadFarWord(BiosData::Segment, BiosData::CrtcBasePort);
  const uint16_t address =
      static_cast<uint16_t>(place.page_offset / 2 + place.row * place.columns + place.column);
  outb(crtc, Screen::CursorHighRegister);
  outb(static_cast<uint16_t>(crtc + 1), static_cast<uint8_t>(address >> 8));
  outb(crtc, Screen::CursorLowRegister);
  outb(static_cast<uint16_t>(crtc + 1), static_cast<uint8_t>(address & 0xFF));
}

void WriteStatement(const char* text, bool end_line) {
  ScreenPlace place = CurrentPlace();
  for (; *text != '\0'; ++text) {
    PutCharacter(place, static_cast<uint8_t>(*text));
  }
  if (end_line) {
    PutCharacter(place, '\r');
    PutCharacter(place, '\n');
  }
  SetCursor(place);
}

// Interrupts enabled again if they were in the processor flags saved before
// a DisableInterrupts.
void RestoreInterrupts(uint16_t flags) {
  if ((flags & CpuFlags::Interrupt) != 0) {
    EnableInterrupts();
  }
}

// Channel 2's count, latched so that both bytes belong to one moment, with
// interrupts held off for the three accesses; the flag is put back as it
// was.
uint16_t StopwatchCount() {
  const uint16_t flags = dos::ProcessorFlags();
  DisableInterrupts();
  outb(Timer::ControlPort, Timer::LatchChannel2);
  const uint8_t low = inb(Timer::Channel2Port);
  const uint8_t high = inb(Timer::Channel2Port);
  RestoreInterrupts(flags);
  return static_cast<uint16_t>(low | (high << 8));
}

// The stopwatch on channel 2 between its start and its stop. One runs at a
// time: a second start reprograms the channel under the first.
struct Stopwatch {
  uint16_t flags;          // the processor flags at the start
  uint8_t system_control;  // port 61h as found, whose bits 0 and 1 the stop puts back
  uint16_t last;           // the count at the last read
  uint32_t unchanged;      // reads in a row that found the same count
};

// Programs channel 2 and starts it, with interrupts held off so that no
// handler changes port 61h between its read and the write.
Stopwatch StartStopwatch() {
  Stopwatch watch;
  watch.flags = dos::ProcessorFlags();
  DisableInterrupts();
  watch.system_control = inb(Port::SystemControl);
  outb(Port::SystemControl, static_cast<uint8_t>(watch.system_control & ~Timer::Channel2Bits));
  outb(Timer::ControlPort, Timer::Channel2Mode2);
  outb(Timer::Channel2Port, 0);  // divisor 65536: low byte 0, high byte 0
  outb(Timer::Channel2Port, 0);
  outb(Port::SystemControl,
       static_cast<uint8_t>((watch.system_control & ~Timer::SpeakerData) | Timer::Gate2));
  RestoreInterrupts(watch.flags);
  watch.last = StopwatchCount();
  watch.unchanged = 0;
  return watch;
}

// The counts (1193.182 a millisecond) since the last read. The count falls
// and wraps at 65536; a whole period (54.9 ms) passes between two reads only
// if an interrupt handler held the processor that long.
uint16_t StopwatchAdvance(Stopwatch& watch) {
  const uint16_t now = StopwatchCount();
  const uint16_t passed = static_cast<uint16_t>(watch.last - now);
  watch.unchanged = passed == 0 ? watch.unchanged + 1 : 0;
  watch.last = now;
  return passed;
}

// True once the count has stayed the same for Timer::StalledReadsMost reads.
bool StopwatchStalled(const Stopwatch& watch) { return watch.unchanged >= Timer::StalledReadsMost; }

// The counts of `duration_ms` milliseconds, at 1193.182 a millisecond.
uint32_t CountsIn(uint16_t duration_ms) {
  return duration_ms * Timer::CountsPerMillisecond +
         duration_ms * Timer::CountThousandthsPerMillisecond / 1000;
}

// Reads the stopwatch until `passed`, the counts it has run so far, reaches
// `target`, or until it has stalled.
void WaitUntil(Stopwatch& watch, uint32_t& passed, uint32_t target) {
  while (passed < target && !StopwatchStalled(watch)) {
    passed += StopwatchAdvance(watch);
  }
}

// Gate and speaker bits as they were, the others of port 61h as they are now.
void StopStopwatch(const Stopwatch& watch) {
  DisableInterrupts();
  const uint8_t now_control = inb(Port::SystemControl);
  outb(Port::SystemControl, static_cast<uint8_t>((now_control & ~Timer::Channel2Bits) |
                                                 (watch.system_control & Timer::Channel2Bits)));
  RestoreInterrupts(watch.flags);
}

// True for a video mode whose screen memory holds character cells.
bool TextMode(uint8_t mode) {
  if (mode <= 3 || mode == Screen::MonochromeMode) {
    return true;
  }
  if (mode <= Screen::LastStandardMode) {
    return false;
  }
  const uint8_t index = inb(Screen::GraphicsIndexPort);
  outb(Screen::GraphicsIndexPort, Screen::MiscellaneousRegister);
  const uint8_t miscellaneous = inb(Screen::GraphicsDataPort);
  outb(Screen::GraphicsIndexPort, index);
  return (miscellaneous & Screen::GraphicsModeBit) == 0;
}

// Writes a text ended by '$' through DOS (INT 21h 09h), which draws it in any
// video mode through the BIOS.
void DosWrite(const char* text) {
  Registers registers = {};
  registers.ax = static_cast<uint16_t>(WriteStringFunction << 8);
  registers.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(text));
  registers.ds = dos::ProgramSegment();
  CallInterrupt(DosServices, registers);
}

}  // namespace

bool ConsoleScreenIsText() {
  const uint8_t mode = dos::ReadFarByte(BiosData::Segment, BiosData::VideoMode);
  if (TextMode(mode)) {
    return true;
  }
  static char line[] = "Video mode ??h is a graphics mode; the program needs a text mode.\r\n$";
  line[11] = HexDigits[mode >> 4];
  line[12] = HexDigits[mode & 0x0F];
  DosWrite(line);
  return false;
}

uint8_t inb(uint16_t port) {
  uint8_t value;
  asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}

void outb(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

StatusPoll PollStatus(uint8_t mask, uint8_t match, uint32_t max_reads) {
  StatusPoll poll = {0, 0};
  do {
    poll.status = inb(Port::Status);
    ++poll.reads;
  } while ((poll.status & mask) != match && (max_reads == 0 || poll.reads != max_reads));
  return poll;
}

// One read a millisecond: the way SeaBIOS and Linux wait for the controller
// (src/hw/ps2port.c and drivers/input/serio/i8042.c: i8042_wait_read, a
// read and udelay(50)), in the only unit of time the kit's wait has. One
// stopwatch runs through the whole poll and each read waits for the next
// millisecond mark since its start, so the time spent in the reads and in
// programming the channel is not added to every millisecond: the last read
// falls bound_ms after the first. On a channel that does not count, the
// remaining reads follow one another without a wait once the stopwatch
// has given up (a tenth of a second), rather than hang.
StatusPoll PollStatusWithin(uint8_t mask, uint8_t match, uint16_t bound_ms) {
  StatusPoll poll = {0, 0};
  Stopwatch watch = StartStopwatch();
  uint32_t passed = 0;
  for (uint16_t waited_ms = 0;; ++waited_ms) {
    poll.status = inb(Port::Status);
    ++poll.reads;
    if ((poll.status & mask) == match || waited_ms == bound_ms) {
      break;
    }
    WaitUntil(watch, passed, CountsIn(waited_ms + 1));
  }
  StopStopwatch(watch);
  return poll;
}

void DisableInterrupts() { asm volatile("cli" ::: "memory"); }

void EnableInterrupts() { asm volatile("sti" ::: "memory"); }

uint16_t ReadMemoryWord(uint16_t segment, uint16_t offset) {
  return dos::ReadFarWord(segment, offset);
}

void WriteMemoryWord(uint16_t segment, uint16_t offset, uint16_t value) {
  dos::WriteFarWord(segment, offset, value);
}

// Deliberate simplification: one entry serves one handler, the last one
// asked for; the kit's programs install a single handler at a time.
FarAddress HandlerAddress(InterruptHandler handler) {
  KbdInterruptHandler = handler;
  const uint16_t entry = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&KbdInterruptEntry));
  return FarAddress{dos::ProgramSegment(), entry};
}

void ConsoleWrite(const char* text) { WriteStatement(text, false); }

void ConsoleWriteLine(const char* text) { WriteStatement(text, true); }

void ConsoleClearScreen() {
  ScreenPlace place = CurrentPlace();
  for (uint16_t row = 0; row < place.rows; ++row) {
    for (uint16_t column = 0; column < place.columns; ++column) {
      dos::WriteFarWord(place.segment, CellOffset(place, row, column), Screen::BlankCell);
    }
  }
  place.row = 0;
  place.column = 0;
  SetCursor(place);
}

bool ConsoleKeyWaiting() {
  if (ScanCodePending) {
    return true;
  }
  Registers registers = {};
  registers.ax = static_cast<uint16_t>(KeyStatusFunction << 8);
  CallInterrupt(KeyboardServices, registers);
  return (registers.flags & CpuFlags::Zero) == 0;
}

uint8_t ConsoleReadKey() {
  if (ScanCodePending) {
    ScanCodePending = false;
    return PendingScanCode;
  }
  Registers registers = {};
  registers.ax = static_cast<uint16_t>(ReadKeyFunction << 8);
  CallInterrupt(KeyboardServices, registers);
  const uint8_t character = static_cast<uint8_t>(registers.ax & 0xFF);
  if (character == 0) {
    PendingScanCode = static_cast<uint8_t>(registers.ax >> 8);
    ScanCodePending = true;
  }
  return character;
}

void WaitMilliseconds(uint16_t duration_ms) {
  Stopwatch watch = StartStopwatch();
  uint32_t passed = 0;
  WaitUntil(watch, passed, CountsIn(duration_ms));
  StopStopwatch(watch);
}

const char* CommandLineWord(int n) {
  char** words = nullptr;
  const int count = dos::CommandWords(words);
  if (n < 1 || n >= count) {
    return "";
  }
  return words[n];
}

}  // namespace kbd
