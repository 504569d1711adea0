// The keyboard kit's hardware-access interface (Hardware.h) on a real PC/AT
// under DOS, in real mode: IN and OUT, CLI and STI, far memory through a
// segment register, the program's interrupt entry and software interrupts
// (HardwareDos.S), a console that writes the text screen itself, a
// millisecond wait on the timer chip, and the words of the command tail.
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

#include "Hardware.h"

#include "../../dos/CommandTail.h"
#include "../../dos/RealMode.h"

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
}  // namespace BiosData

namespace Screen {
constexpr uint16_t ColourSegment = 0xB800;
constexpr uint16_t MonochromeSegment = 0xB000;
constexpr uint8_t MonochromeMode = 0x07;
constexpr uint16_t Rows = 25;
constexpr uint16_t DefaultColumns = 80;
constexpr uint16_t BlankCell = 0x0720;        // a blank in light grey on black
constexpr uint8_t Attribute = 0x07;           // light grey on black, for every character written
constexpr uint8_t CursorHighRegister = 0x0E;  // CRTC: cursor address, high byte
constexpr uint8_t CursorLowRegister = 0x0F;   // CRTC: cursor address, low byte
}  // namespace Screen

// The 8254 timer, channel 0: the BIOS runs it in mode 3 with the full
// divisor of 65536 for the 18.2 Hz clock tick.
namespace Timer {
constexpr uint16_t Channel0Port = 0x40;
constexpr uint16_t ControlPort = 0x43;
constexpr uint8_t LatchChannel0 = 0x00;  // counter latch command for channel 0
// In mode 3 the count goes down by two per input clock (1.193182 MHz), so
// one millisecond is 2386.364 counts: 2386 whole ones and 364 thousandths.
constexpr uint32_t CountsPerMillisecond = 2386;
constexpr uint32_t CountThousandthsPerMillisecond = 364;
}  // namespace Timer

constexpr uint8_t KeyboardServices = 0x16;  // BIOS keyboard interrupt
constexpr uint8_t ReadKeyFunction = 0x00;
constexpr uint8_t KeyStatusFunction = 0x01;

// The scan code of an extended key, handed out on the call after its 0.
uint8_t PendingScanCode = 0;
bool ScanCodePending = false;

// Where the console writes: the active page as the BIOS describes it,
// read at the start of each write statement.
struct ScreenPlace {
  uint16_t segment;      // screen memory
  uint16_t page_offset;  // first cell of the active page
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
  if (place.columns == 0 || place.columns > 132) {
    place.columns = Screen::DefaultColumns;
  }
  const uint8_t page = dos::ReadFarByte(BiosData::Segment, BiosData::ActivePage) & 0x07;
  place.cursor_word = static_cast<uint16_t>(BiosData::CursorOfPage0 + 2 * page);
  const uint16_t cursor = dos::ReadFarWord(BiosData::Segment, place.cursor_word);
  place.column = static_cast<uint8_t>(cursor & 0xFF);
  place.row = static_cast<uint8_t>(cursor >> 8);
  if (place.row >= Screen::Rows) {
    place.row = Screen::Rows - 1;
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
  const uint16_t cells = static_cast<uint16_t>((Screen::Rows - 1) * place.columns);
  const uint16_t first = CellOffset(place, 0, 0);
  const uint16_t step = static_cast<uint16_t>(2 * place.columns);
  for (uint16_t cell = 0; cell < cells; ++cell) {
    const uint16_t to = static_cast<uint16_t>(first + 2 * cell);
    dos::WriteFarWord(place.segment, to,
                      dos::ReadFarWord(place.segment, static_cast<uint16_t>(to + step)));
  }
  for (uint16_t column = 0; column < place.columns; ++column) {
    dos::WriteFarWord(place.segment, CellOffset(place, Screen::Rows - 1, column),
                      Screen::BlankCell);
  }
}

void NewLine(ScreenPlace& place) {
  if (place.row + 1 < Screen::Rows) {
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

// Channel 0's count, latched so that both bytes belong to one moment. An
// interrupt between the latch and the two reads could latch or read the
// counter itself, so the three accesses run with interrupts held off; the
// flag is put back as it was.
uint16_t TimerCount() {
  const uint16_t flags = dos::ProcessorFlags();
  asm volatile("cli" ::: "memory");
  outb(Timer::ControlPort, Timer::LatchChannel0);
  const uint8_t low = inb(Timer::Channel0Port);
  const uint8_t high = inb(Timer::Channel0Port);
  if ((flags & CpuFlags::Interrupt) != 0) {
    asm volatile("sti" ::: "memory");
  }
  return static_cast<uint16_t>(low | (high << 8));
}

}  // namespace

uint8_t inb(uint16_t port) {
  uint8_t value;
  asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}

void outb(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

// The controller's status port 0x64, read as the programs' loops read it.
namespace ControllerStatus {
constexpr uint16_t Port = 0x64;
}  // namespace ControllerStatus

StatusPoll PollStatus(uint8_t mask, uint8_t match, uint32_t max_reads) {
  StatusPoll poll = {0, 0};
  do {
    poll.status = inb(ControllerStatus::Port);
    ++poll.reads;
  } while ((poll.status & mask) != match && (max_reads == 0 || poll.reads != max_reads));
  return poll;
}

// One read a millisecond, between one-millisecond waits: the way SeaBIOS
// and Linux wait for the controller (src/hw/ps2port.c and
// drivers/input/serio/i8042.c: i8042_wait_read, a read and udelay(50)), in
// the only unit of time the kit's wait has.
StatusPoll PollStatusWithin(uint8_t mask, uint8_t match, uint16_t bound_ms) {
  StatusPoll poll = {0, 0};
  for (uint16_t waited_ms = 0;; ++waited_ms) {
    poll.status = inb(ControllerStatus::Port);
    ++poll.reads;
    if ((poll.status & mask) == match || waited_ms == bound_ms) {
      return poll;
    }
    WaitMilliseconds(1);
  }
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
  for (uint16_t row = 0; row < Screen::Rows; ++row) {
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
  uint32_t remaining = duration_ms * Timer::CountsPerMillisecond +
                       duration_ms * Timer::CountThousandthsPerMillisecond / 1000;
  uint16_t last = TimerCount();
  while (remaining != 0) {
    const uint16_t now = TimerCount();
    // The count falls and wraps; half a period (27 ms) passes between two
    // reads only if something held the processor that long.
    const uint16_t passed = static_cast<uint16_t>(last - now);
    last = now;
    remaining = passed >= remaining ? 0 : remaining - passed;
  }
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
