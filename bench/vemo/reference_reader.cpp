// Reference reader for the vemo benchmark: reads a file as a text stream
// with fgets into a 200-byte buffer, as vemo reads its input, and does
// nothing with the lines but count them. Prints the count of reads and of
// line feeds.
#include <cstdio>
#include <cstring>

int main(int argument_count, char** arguments) {
  if (argument_count < 2) {
    std::fprintf(stderr, "usage: vemo_reference_reader FILE\n");
    return 2;
  }
  std::FILE* file = std::fopen(arguments[1], "r");
  if (file == nullptr) {
    std::perror(arguments[1]);
    return 2;
  }
  constexpr int line_buffer_size = 200;
  char line[line_buffer_size];
  long reads = 0;
  long line_feeds = 0;
  while (std::fgets(line, line_buffer_size, file) != nullptr) {
    ++reads;
    const size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') {
      ++line_feeds;
    }
  }
  std::printf("%ld reads, %ld lines\n", reads, line_feeds);
  return 0;
}
