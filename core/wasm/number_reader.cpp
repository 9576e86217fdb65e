// strtod for the WebAssembly build. The C library's own reads through 128-bit long doubles,
// which WebAssembly only has in software: reading the lane graph's or the coastline's numbers
// took most of a second. fast_float reads the same correctly rounded doubles, directly.
// The C library's contract is kept: leading white space, a sign, decimal digits with an
// optional exponent, "inf", "infinity" and "nan" in any case; ERANGE for a value too large or
// too small for a double; nothing read (end = the text, EINVAL) when no number begins there.
// Hexadecimal floats are not read: the readers here never take them.
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fast_float/fast_float.h>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Whether the digits before an exponent hold anything but zeros (a value read as 0 then
// underflowed).
bool nonZeroDigits(const char* first, const char* last) {
  for (const char* p = first; p < last; ++p) {
    if (*p == 'e' || *p == 'E') break;
    if (*p >= '1' && *p <= '9') return true;
  }
  return false;
}

}  // namespace

extern "C" double strtod(const char* text, char** end) {
  const char* p = text;
  while (isSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // fast_float takes no '+', and a second sign is not a number.
  if (*p == '+' || *p == '-') {
    if (end != nullptr) *end = const_cast<char*>(text);
    errno = EINVAL;
    return 0;
  }
  double value = 0;
  const char* last = p + std::strlen(p);
  const fast_float::from_chars_result r = fast_float::from_chars(p, last, value);
  if (r.ec != std::errc()) {
    if (end != nullptr) *end = const_cast<char*>(text);
    errno = EINVAL;
    return 0;
  }
  const bool named = (*p | 0x20) == 'i' || (*p | 0x20) == 'n';
  if (!named && (std::isinf(value) || (value == 0 && nonZeroDigits(p, r.ptr)))) errno = ERANGE;
  if (end != nullptr) *end = const_cast<char*>(r.ptr);
  return negative ? -value : value;
}

// The C library keeps its float and long double readers in the same unit as strtod: they are
// given here too, so that unit is never linked beside this one. Nothing here reads numbers
// beyond a double's range or precision.
extern "C" float strtof(const char* text, char** end) { return static_cast<float>(strtod(text, end)); }
extern "C" long double strtold(const char* text, char** end) { return strtod(text, end); }
extern "C" double strtod_l(const char* text, char** end, struct __locale_struct*) { return strtod(text, end); }
extern "C" float strtof_l(const char* text, char** end, struct __locale_struct*) { return strtof(text, end); }
extern "C" long double strtold_l(const char* text, char** end, struct __locale_struct*) { return strtold(text, end); }
