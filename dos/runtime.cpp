// The few runtime functions that the compiler and the program code call,
// compiled as 16-bit code like the programs themselves (the 32-bit libgcc
// and C library are protected-mode code and run wrongly in a real-mode
// segment).
//
// They are written plainly, byte by byte: the programs call them for short
// texts and small buffers.

#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
  unsigned char* to = static_cast<unsigned char*>(destination);
  const unsigned char* from = static_cast<const unsigned char*>(source);
  while (count-- != 0) {
    *to++ = *from++;
  }
  return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
  unsigned char* to = static_cast<unsigned char*>(destination);
  const unsigned char* from = static_cast<const unsigned char*>(source);
  if (to <= from) {
    while (count-- != 0) {
      *to++ = *from++;
    }
  } else {
    while (count-- != 0) {
      to[count] = from[count];
    }
  }
  return destination;
}

void* memset(void* destination, int value, size_t count) {
  unsigned char* to = static_cast<unsigned char*>(destination);
  while (count-- != 0) {
    *to++ = static_cast<unsigned char>(value);
  }
  return destination;
}

int memcmp(const void* left, const void* right, size_t count) {
  const unsigned char* a = static_cast<const unsigned char*>(left);
  const unsigned char* b = static_cast<const unsigned char*>(right);
  for (; count != 0; --count, ++a, ++b) {
    if (*a != *b) {
      return *a < *b ? -1 : 1;
    }
  }
  return 0;
}

void* memchr(const void* bytes, int value, size_t count) {
  const unsigned char* at = static_cast<const unsigned char*>(bytes);
  for (; count != 0; --count, ++at) {
    if (*at == static_cast<unsigned char>(value)) {
      return const_cast<unsigned char*>(at);
    }
  }
  return nullptr;
}

size_t strlen(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') {
    ++length;
  }
  return length;
}

char* strchr(const char* text, int value) {
  for (;; ++text) {
    if (*text == static_cast<char>(value)) {
      return const_cast<char*>(text);
    }
    if (*text == '\0') {
      return nullptr;
    }
  }
}

// Count of trailing zero bits of a 64-bit value (never called with 0), for
// the eight-bytes-at-a-time scans: two 32-bit halves, no 64-bit arithmetic.
int __ctzdi2(uint64_t value) {
  uint32_t low = static_cast<uint32_t>(value);
  int count = 0;
  if (low == 0) {
    low = static_cast<uint32_t>(value >> 32);
    count = 32;
  }
  while ((low & 1u) == 0) {
    low >>= 1;
    ++count;
  }
  return count;
}

}  // extern "C"
