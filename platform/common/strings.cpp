// The Windows-style string operations of the status line, shared by both kits.
#include <cstring>

#include "../kit.h"

char* lstrcpyA(char* destination, const char* source) {
  std::memmove(destination, source, std::strlen(source) + 1);
  return destination;
}

char* lstrcatA(char* destination, const char* source) {
  std::memmove(destination + std::strlen(destination), source, std::strlen(source) + 1);
  return destination;
}

char* ConvertIntToText(int value, char* buffer, int radix) {
  if (radix < 2 || radix > 36) radix = 10;
  // Work in unsigned so INT_MIN has a magnitude.
  unsigned magnitude =
      value < 0 && radix == 10 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  char digits[40];
  int n = 0;
  do {
    unsigned d = magnitude % static_cast<unsigned>(radix);
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    magnitude /= static_cast<unsigned>(radix);
  } while (magnitude != 0);
  char* out = buffer;
  if (value < 0 && radix == 10) *out++ = '-';
  while (n > 0) *out++ = digits[--n];
  *out = '\0';
  return buffer;
}
