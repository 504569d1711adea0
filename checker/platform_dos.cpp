// DOS platform layer of the comment checker: the raw operations of
// raw_platform.h on DOS file handles through INT 21h, for VEMO.COM in the
// tiny model. The text streams above them (text_files.cpp) are the same as
// on POSIX, so a DOS run writes the same bytes and ends with the same
// status as a Linux one.
//
// The calls (MS-DOS Programmer's Reference): 3Dh open (AL 0, for reading),
// 3Ch create or truncate (CX 0, a plain file), 3Eh close, 3Fh read, 40h
// write, 42h move the file pointer (AL 0 from the start, 2 from the end:
// DX:AX the new position), 57h AL 0 date and time of a handle (CX time, DX
// date), 60h canonical name (DOS 3.0 and later); the end is the start
// code's DosExit. Each takes its arguments in registers, a name or buffer as
// an offset in DS (which is the program segment here, as CS, ES and SS are),
// and reports a failure with the carry flag.
//
// The input is never the report. DOS runs one program at a time, so nothing
// changes between the checks below and the emptying of the report; but DOS
// cannot always tell that two names are one file, so the check keeps the
// input wherever it cannot tell:
// - The canonical names of both (INT 21h 60h: drive, full path, upper case,
//   SUBST and JOIN resolved) are equal: one file, for certain.
// - They differ, yet the names may still be one file: two drive letters for
//   one folder (DOSBox's MOUNT of one host folder as C: and D:, or two
//   network shares of one folder) have canonical names of their own. So the
//   existing report is opened without emptying it, and compared with the
//   open input: size (42h to the end), date and time of the last write
//   (57h) and the first bytes (3Fh). Where all agree, the report counts as
//   the input and is not opened, which is right for one file and refuses
//   only a report that is a copy of the input with its date and time (COPY
//   keeps them): the user's files stay as they were in both cases. Where any
//   differs, they are two files. The check cannot tell apart two files that
//   agree in all of these, and it cannot see a file that is changed behind
//   DOS's back (another machine on a network) while vemo runs.
// - The input is read from its start afterwards (42h to offset 0).
//
// Left out: closing the files the checker keeps open (the end of the program
// closes them) and DOS versions before 3.0 (no canonical names: the names
// are compared as given, and the comparison of the open files still holds).
#include "raw_platform.h"

#include "platform.h"

#include "dos/RealMode.h"

namespace checker {

namespace {

// Small buffers: code, data and stack share the 64 KB of the program
// segment. Standard output holds a piece of a handle write; the two files the
// checker opens read and write 2 KB a call, which costs DOS little.
constexpr int32_t stream_buffer_size = 2048;
constexpr int16_t stream_slot_count = 3;  // standard output, the input and the report
static_assert(stream_buffer_size >= handle_room_most,
              "standard output cannot take a piece of a handle write");

constexpr int32_t canonical_name_size = 128;  // what INT 21h 60h may write
constexpr int32_t compared_bytes = 128;       // the first bytes of two files compared
constexpr uint32_t low_word = 0xFFFFu;        // DOS sets the 16-bit registers only

namespace function {
constexpr uint32_t create = 0x3C00u;            // AH 3Ch: create or truncate
constexpr uint32_t open_for_reading = 0x3D00u;  // AH 3Dh, AL 0: open, reading only
constexpr uint32_t read = 0x3F00u;              // AH 3Fh
constexpr uint32_t write = 0x4000u;             // AH 40h
constexpr uint32_t close = 0x3E00u;             // AH 3Eh
constexpr uint32_t seek_from_start = 0x4200u;   // AH 42h, AL 0
constexpr uint32_t seek_from_end = 0x4202u;     // AH 42h, AL 2
constexpr uint32_t get_date_time = 0x5700u;     // AH 57h, AL 0
constexpr uint32_t canonical_name = 0x6000u;    // AH 60h
}  // namespace function

constexpr uint32_t plain_file_attributes = 0;  // CX for 3Ch: not read-only, hidden or system

char8_t stream_buffers[stream_slot_count][stream_buffer_size + stream_read_slack];

// The registers an INT 21h call takes and gives, 32 bits wide as the
// compiler's code holds them; DOS reads and writes their low 16 bits.
struct DosRegisters {
  uint32_t ax = 0;
  uint32_t bx = 0;
  uint32_t cx = 0;
  uint32_t dx = 0;
  uint32_t si = 0;
  uint32_t di = 0;
};

// Calls INT 21h; gives true when DOS reports a failure (carry set), with
// the error code in AX.
bool call_dos(DosRegisters& registers) {
  bool failed;
  asm volatile("int $0x21"
               : "=@ccc"(failed), "+a"(registers.ax), "+b"(registers.bx), "+c"(registers.cx),
                 "+d"(registers.dx), "+S"(registers.si), "+D"(registers.di)
               :
               : "memory");
  return failed;
}

// A near pointer's value is its offset in the program segment.
uint32_t offset_of(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// The canonical form of `name` (drive, full path, upper case) into `buffer`;
// false where DOS cannot give one.
bool canonical_name(const char* name, char (&buffer)[canonical_name_size]) {
  DosRegisters registers;
  registers.ax = function::canonical_name;
  registers.si = offset_of(name);
  registers.di = offset_of(buffer);
  buffer[0] = '\0';
  return !call_dos(registers);
}

char upper_case(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

// DOS names do not tell upper from lower case.
bool same_name(const char* first, const char* second) {
  for (;; ++first, ++second) {
    if (upper_case(*first) != upper_case(*second)) {
      return false;
    }
    if (*first == '\0') {
      return true;
    }
  }
}

// True when `report_name` names the file that `input_name` opened.
bool names_same_file(const char* report_name, const char* input_name) {
  char report[canonical_name_size];
  char input[canonical_name_size];
  if (canonical_name(report_name, report) && canonical_name(input_name, input)) {
    return same_name(report, input);
  }
  return same_name(report_name, input_name);
}

FileHandle as_handle(uint32_t ax) {
  const auto handle = static_cast<FileHandle>(ax & low_word);
  return handle >= 0 ? handle : no_file;
}

// Calls `function` on the open `file` (BX) and gives the two words DOS
// returns as one number, DX the high half and AX (CX where `low_in_cx`) the
// low half; -1 where DOS refuses.
int32_t call_on_handle(uint32_t function, FileHandle file, bool low_in_cx = false) {
  DosRegisters registers;
  registers.ax = function;
  registers.bx = static_cast<uint32_t>(file);
  if (call_dos(registers)) {
    return -1;
  }
  const uint32_t low = low_in_cx ? registers.cx : registers.ax;
  return static_cast<int32_t>((low & low_word) | ((registers.dx & low_word) << 16));
}

// Moves the file pointer to the start (from_end false) or the end, and gives
// the new position (DX:AX); -1 where DOS refuses.
int32_t seek(FileHandle file, bool from_end) {
  return call_on_handle(from_end ? function::seek_from_end : function::seek_from_start, file);
}

// The date and time of the file's last write (DX:CX), date in the high half;
// -1 where DOS gives none.
int32_t date_time(FileHandle file) { return call_on_handle(function::get_date_time, file, true); }

void close_file(FileHandle file) { call_on_handle(function::close, file); }

// The first bytes of the file from its start, as many as there are up to
// compared_bytes; -1 on a read error.
int32_t first_bytes(FileHandle file, char (&bytes)[compared_bytes]) {
  if (seek(file, false) != 0) {
    return -1;
  }
  return read_bytes(file, bytes, compared_bytes);
}

// True when the existing file `report_name`, opened for reading, agrees with
// the open `input` in size, date and time and first bytes (see the top of
// this file); false when it does not exist or differs. Leaves the input's
// file pointer at its start.
bool looks_like_input(const char* report_name, FileHandle input) {
  const FileHandle report = open_for_reading(report_name);
  if (report == no_file) {
    return false;  // no such file, or one that cannot be read: nothing to compare
  }
  char report_bytes[compared_bytes];
  char input_bytes[compared_bytes];
  const int32_t size = seek(report, true);
  bool same = size >= 0 && size == seek(input, true) && date_time(report) == date_time(input);
  if (same) {
    const int32_t count = first_bytes(report, report_bytes);
    same = count >= 0 && count == first_bytes(input, input_bytes);
    for (int32_t n = 0; same && n < count; ++n) {
      same = report_bytes[n] == input_bytes[n];
    }
  }
  close_file(report);
  seek(input, false);
  return same;
}

}  // namespace

void start_system() {}

StreamBuffer stream_buffer(int16_t slot, StreamUse) {
  if (slot < 0 || slot >= stream_slot_count) {
    return StreamBuffer{nullptr, 0};
  }
  return StreamBuffer{stream_buffers[slot], stream_buffer_size};
}

FileHandle open_for_reading(const char* name) {
  DosRegisters registers;
  registers.ax = function::open_for_reading;
  registers.dx = offset_of(name);
  if (call_dos(registers)) {
    return no_file;
  }
  return as_handle(registers.ax);
}

FileHandle create_for_writing(const char* name, FileHandle input, const char* input_name) {
  if (input != no_file && input_name != nullptr &&
      (names_same_file(name, input_name) || looks_like_input(name, input))) {
    return no_file;
  }
  DosRegisters registers;
  registers.ax = function::create;
  registers.cx = plain_file_attributes;
  registers.dx = offset_of(name);
  if (call_dos(registers)) {
    return no_file;
  }
  return as_handle(registers.ax);
}

int32_t read_bytes(FileHandle file, char* bytes, int32_t count) {
  DosRegisters registers;
  registers.ax = function::read;
  registers.bx = static_cast<uint32_t>(file);
  registers.cx = static_cast<uint32_t>(count);
  registers.dx = offset_of(bytes);
  if (call_dos(registers)) {
    return -1;
  }
  return static_cast<int32_t>(registers.ax & low_word);
}

int32_t write_bytes(FileHandle file, const char* bytes, int32_t count) {
  // A write of no bytes would cut the file off where it stands.
  if (count <= 0) {
    return 0;
  }
  DosRegisters registers;
  registers.ax = function::write;
  registers.bx = static_cast<uint32_t>(file);
  registers.cx = static_cast<uint32_t>(count);
  registers.dx = offset_of(bytes);
  if (call_dos(registers)) {
    return -1;
  }
  // Fewer bytes written than asked: the disk is full.
  return static_cast<int32_t>(registers.ax & low_word) == count ? 0 : -1;
}

// The start code's end (start.S), with the status's low byte.
void exit_program(int32_t status) { dos::DosExit(static_cast<uint8_t>(status & 0xFF)); }

}  // namespace checker
