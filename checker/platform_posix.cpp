// POSIX platform layer of the comment checker: the raw operations of
// raw_platform.h on file descriptors. The text streams above them
// (text_files.cpp) give a POSIX run the same bytes as a DOS one.
//
// What a POSIX system adds to what DOS has, and how it is met:
// - A reader of standard output that goes away (`vemo big.c | head`) would
//   end the program by SIGPIPE; the signal is ignored, so the write fails
//   like any other and the listing goes nowhere while the report is
//   completed.
// - Standard descriptors closed at start would be handed to the program's
//   own files, so that the listing lands in the report; every file opened
//   here is moved above them.
// - A directory opens for reading; it is refused as an input.
// - Opening a FIFO for writing blocks until a reader comes; the report is
//   opened without blocking and refused unless it is a regular file or a
//   character device (such as /dev/null) that a user names on purpose.
// - The report is compared with the input as opened and only then emptied,
//   so no other file can be swapped in between.
//
// Left out: closing files; the system closes them when the program ends.
#include "raw_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

#include "platform.h"

namespace checker {

namespace {

constexpr int32_t stream_buffer_size = 131072;  // raw bytes gathered per read() or write()
constexpr int16_t stream_slot_count = 4;        // standard output and three files
constexpr int lowest_own_descriptor = 3;        // above standard input, output and error
constexpr mode_t created_file_mode = 0666;      // narrowed by the umask, as for any new file
static_assert(stream_buffer_size >= handle_room_most,
              "standard output cannot take a piece of a handle write");

char8_t stream_buffers[stream_slot_count][stream_buffer_size + stream_read_slack];

// `descriptor` moved above the standard descriptors where it took one of
// them, or -1 on failure.
int above_standard(int descriptor) {
  if (descriptor < 0 || descriptor >= lowest_own_descriptor) {
    return descriptor;
  }
  const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, lowest_own_descriptor);
  ::close(descriptor);
  return moved;
}

FileHandle as_handle(int descriptor) {
  // A descriptor the 16-bit handle cannot carry is as good as none.
  if (descriptor < 0 || descriptor > INT16_MAX) {
    if (descriptor >= 0) {
      ::close(descriptor);
    }
    return no_file;
  }
  return static_cast<FileHandle>(descriptor);
}

}  // namespace

void start_system() { ::signal(SIGPIPE, SIG_IGN); }

StreamBuffer stream_buffer(int16_t slot, StreamUse) {
  if (slot < 0 || slot >= stream_slot_count) {
    return StreamBuffer{nullptr, 0};
  }
  return StreamBuffer{stream_buffers[slot], stream_buffer_size};
}

FileHandle open_for_reading(const char* name) {
  const int descriptor = above_standard(::open(name, O_RDONLY | O_CLOEXEC));
  if (descriptor < 0) {
    return no_file;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(descriptor);
    return no_file;
  }
  return as_handle(descriptor);
}

FileHandle create_for_writing(const char* name, FileHandle input, const char* /*input_name*/) {
  // Without O_NONBLOCK a FIFO with no reader would hold the open for ever;
  // with it the open fails at once (ENXIO), or succeeds where a reader
  // waits and is refused by its type below. Nothing is emptied yet.
  const int descriptor =
      above_standard(::open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, created_file_mode));
  if (descriptor < 0) {
    return no_file;
  }
  struct stat report {};
  bool usable =
      ::fstat(descriptor, &report) == 0 && (S_ISREG(report.st_mode) || S_ISCHR(report.st_mode));
  if (usable && input != no_file) {
    struct stat source {};
    usable = ::fstat(input, &source) == 0 &&
             !(source.st_dev == report.st_dev && source.st_ino == report.st_ino);
  }
  if (usable && S_ISREG(report.st_mode)) {
    usable = ::ftruncate(descriptor, 0) == 0;
  }
  if (usable) {
    const int flags = ::fcntl(descriptor, F_GETFL);
    usable = flags >= 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
  }
  if (!usable) {
    ::close(descriptor);
    return no_file;
  }
  return as_handle(descriptor);
}

int32_t read_bytes(FileHandle file, char* bytes, int32_t count) {
  for (;;) {
    const ssize_t got = ::read(file, bytes, static_cast<size_t>(count));
    if (got >= 0) {
      return static_cast<int32_t>(got);
    }
    if (errno != EINTR) {
      return -1;
    }
  }
}

int32_t write_bytes(FileHandle file, const char* bytes, int32_t count) {
  while (count > 0) {
    const ssize_t written = ::write(file, bytes, static_cast<size_t>(count));
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return -1;  // a full disk gives ENOSPC here, a reader gone EPIPE
    }
    bytes += written;
    count -= static_cast<int32_t>(written);
  }
  return 0;
}

void exit_program(int32_t status) { ::_exit(static_cast<int>(status)); }

}  // namespace checker
